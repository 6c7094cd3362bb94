# Helpers shared by every folder's CMakeLists.

# A static, position-independent layer library built from every .cpp of its
# folder. Each deliverable links its own copy (hidden visibility). Includes
# name their folder from the project root ("framework/Baseobject.h") or from
# platform/ ("rtl/Stringlist.h"): those two are the only include roots.
# Subfolders are not taken: a folder's rules/ build apart (velkor_add_rules).
function(velkor_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# The Qt-free half of a folder of windows: every .cpp of its rules/
# subfolder as a static library that links no Qt, so that a Qt header in
# them does not compile. The folder's Qt library (velkor_add_layer) takes
# only the folder itself, so a rules file cannot slip into it.
function(velkor_add_rules name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/rules/*.cpp)
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# A plug-in deliverable: a shared library in Lib/<kind>/ exporting only its
# extern "C" entry points; -fno-gnu-unique lets dlclose really unload it.
function(velkor_add_plugin name kind)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  set_target_properties(${name} PROPERTIES PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${VELKOR_PLUGIN_ROOT}/${kind})
endfunction()

# One GoogleTest executable for a test folder: every .cpp in it.
function(velkor_add_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  # The two include roots, and the header-only helpers every test may use
  # (temporary folders, message recorder).
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform
    ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    VELKOR_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata"
    VELKOR_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # Every test runs offscreen and with a home folder of the build tree: what
  # Qt keeps in the user's home (the file dialog's QtProject.conf) lands
  # there, never in the real one. Set by a file CTest reads after the
  # discovered list, since the discovery cannot pass a list-valued property.
  set(home ${CMAKE_BINARY_DIR}/tests/home)
  file(MAKE_DIRECTORY ${home})
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake CONTENT [=[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;HOME=@home@;XDG_CONFIG_HOME=@home@/.config")
endif()
]=] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
endfunction()
