# Small plug-ins built only for the tests, in a library tree of their own:
# tests/plugins/Lib/<kind>/<name>.so in the build tree. This folder has no
# CMakeLists.txt of its own so that it is not added as a test folder; the
# test folders that use the plug-ins include this file. Each reports its creations and frees to the test program.
include_guard(GLOBAL)

set(VELKOR_PROBE_SOURCES ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(VELKOR_PROBE_ROOT ${CMAKE_BINARY_DIR}/tests/plugins/Lib CACHE INTERNAL "")

function(velkor_add_probe_plugin name kind source)
  cmake_parse_arguments(ARG "" "" "DEFINES;DEPENDS" ${ARGN})
  set(target probe_${kind}_${name})
  add_library(${target} MODULE ${VELKOR_PROBE_SOURCES}/${source})
  target_include_directories(${target} PRIVATE ${VELKOR_PROBE_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} ${CMAKE_DL_LIBS})
  target_compile_definitions(${target} PRIVATE PROBE_LIBRARY="${name}" ${ARG_DEFINES})
  target_compile_options(${target} PRIVATE -fno-gnu-unique)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${VELKOR_PROBE_ROOT}/${kind})
  set_property(GLOBAL APPEND PROPERTY VELKOR_PROBE_PLUGINS ${target})
endfunction()

# Kinds: 1 fluorescence, 2 anisotropy, 4 autocorrelation, 8 IATD, 16 FCS.
velkor_add_probe_plugin(Alpha Models Probemodel.cpp DEPENDS Experiment
  DEFINES PROBE_TYPE="Alpha" PROBE_KINDS=1 PROBE_CODE=11)
velkor_add_probe_plugin(Beta Models Probemodel.cpp DEPENDS Experiment
  DEFINES PROBE_TYPE="Beta" PROBE_KINDS=2 PROBE_CODE=12)
velkor_add_probe_plugin(Gamma Models Probemodel.cpp DEPENDS Experiment
  DEFINES PROBE_TYPE="Gamma" PROBE_KINDS=28 PROBE_CODE=13)
# Only the create entry: not a plug-in.
velkor_add_probe_plugin(Half Models Probemodel.cpp DEPENDS Experiment
  DEFINES PROBE_TYPE="Half" PROBE_KINDS=1 PROBE_CODE=14 PROBE_NO_FREE)
# Offers a type name Alpha.so already registered (letter case differs).
velkor_add_probe_plugin(Zalpha Models Probemodel.cpp DEPENDS Experiment
  DEFINES PROBE_TYPE="ALPHA" PROBE_KINDS=1 PROBE_CODE=15)
# A complete plug-in in a hidden file: not offered.
velkor_add_probe_plugin(.Hidden Models Probemodel.cpp DEPENDS Experiment
  DEFINES PROBE_TYPE="Hidden" PROBE_KINDS=1 PROBE_CODE=16)

# A criterion's constructor and residual pass live in the experiment layer.
velkor_add_probe_plugin(Probe Criter Probecriterion.cpp DEPENDS Experiment Framework
  DEFINES PROBE_TYPE="ProbeCriterion")
velkor_add_probe_plugin(Lonely Criter Probecriterion.cpp DEPENDS Experiment Framework
  DEFINES PROBE_TYPE="Lonely" PROBE_NO_FREE)

velkor_add_probe_plugin(Bound Constraints Probeconstraint.cpp DEPENDS Framework
  DEFINES PROBE_TYPE="ProbeRatio")

velkor_add_probe_plugin(Serving Methods Probemethod.cpp DEPENDS Experiment
  DEFINES PROBE_TYPE="Serving" PROBE_SERVES="Other,kestrin")
velkor_add_probe_plugin(Foreign Methods Probemethod.cpp DEPENDS Experiment
  DEFINES PROBE_TYPE="Foreign" PROBE_SERVES="Other")

# The test program exports the probe-event sink the plug-ins look up.
function(velkor_use_probe_plugins test)
  if(NOT TARGET ${test})
    return()
  endif()
  target_sources(${test} PRIVATE ${VELKOR_PROBE_SOURCES}/Probeevents.cpp)
  target_include_directories(${test} PRIVATE ${VELKOR_PROBE_SOURCES})
  target_compile_definitions(${test} PRIVATE VELKOR_PROBE_ROOT="${VELKOR_PROBE_ROOT}/")
  set_target_properties(${test} PROPERTIES ENABLE_EXPORTS ON)
  get_property(plugins GLOBAL PROPERTY VELKOR_PROBE_PLUGINS)
  add_dependencies(${test} ${plugins})
endfunction()
