#!/usr/bin/env bash
# Installs what is missing; builds the benchmarks in Release and runs each once
# on a small input so that they cannot rot; starts the program as the README
# says on a virtual display and ends it; runs the code that uses threads
# under ThreadSanitizer; then builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, starts and ends that
# program too, runs the main window on a laptop-sized display with a window
# manager, and runs every test.
#
# VELKOR_JOBS: how many compilers and tests run at once (every build and
# ctest -j below); the number of processors when unset.
# VELKOR_TESTDATA: the folder of the sample photon files, when not
# ../shared/testdata beside the checkout (an empty folder: a run without them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${VELKOR_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "VELKOR_JOBS must be a number of jobs above 0, not '$jobs'" >&2
  exit 2
fi
bash tools/install-deps.sh

# No include reaches upward in the layers (the order is in the script).
bash tools/check-layers.sh
# Every source reads as .clang-format writes it.
bash tools/check-format.sh

# The Release tree is the README's own (tools/run.sh builds the program
# there with the same flags): with the benchmarks in it, the start below
# finds the program built instead of compiling it a second time.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_BENCH=ON
cmake --build build -j "$jobs"
# Everything from here on that writes a temporary file (the benchmarks'
# inputs, the tests' folders, Xvfb's authority file, Qt's runtime folder)
# writes it into this run's own folder, removed at the end: the shared
# temporary folder is left as it was, and no file of another user's run is
# met there.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
# A smoke run's output (the machine's CPU details, the benchmark library's
# note about its own build, the figures) says nothing unless the run fails.
log=$scratch/smoke.log
# Like the tests, the smoke runs get a home folder of their own: what a
# benchmark's windows keep (the registry) never lands in the user's.
home=$scratch/home
# The test results (ctest's and the display checks'), for the count of the
# skipped tests at the end.
results=$scratch/results
mkdir "$home" "$results"
for b in build/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  case $(basename "$b") in
    # Not a Google Benchmark program: how many units to export, and into
    # which file.
    Exportmemory_bench) args=(20 "$scratch/export-memory.txt") ;;
    *) args=(--benchmark_min_time=0.01) ;;
  esac
  status=0
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache VELKOR_BENCH_SMOKE=1 \
    "$b" "${args[@]}" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 77 ]; then
    # Skipped, as a test is, without the sample photon files.
    echo "Benchmark smoke run skipped: $b: $(tail -n 1 "$log")"
  elif [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "Benchmark smoke run failed: $b" >&2
    exit 1
  fi
done
rm -f "$scratch/export-memory.txt"
echo "benchmarks built and smoke-run"
# The headless passes link no Qt.
bash tools/check-headless.sh build/bench/{Readingloop,Generation,Export}_bench
# No compiled object of a layer calls what only a higher layer defines
# (the Release objects, where the optimiser inlines and devirtualises most).
bash tools/check-objects.sh build

# The code that shares a pass out among threads (the crew, the calculator's
# dispatch onto it, the correlator) and the disposal that frees on a helper
# thread under ThreadSanitizer: a small build of those libraries and their
# tests alone, no Qt; the first race fails the run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_TSAN=ON -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
cmake --build build-tsan -j "$jobs" --target test_rtl test_flow test_characteristics test_correlator_allocation
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# Run with the check's own home folder, as the ctest runs are.
tsan_run() { HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache "$@"; }
tsan_run build-tsan/tests/test_rtl --gtest_filter='Crew.*:Disposal.*' --gtest_brief=1
tsan_run build-tsan/tests/test_flow --gtest_filter='FlowCalculator.*' --gtest_brief=1
tsan_run build-tsan/tests/test_characteristics --gtest_brief=1
# Correlations on a crew's helpers that run out of memory, then run again.
tsan_run build-tsan/tests/test_correlator_allocation --gtest_filter='CorrelatorAllocation.AHelper*' --gtest_brief=1
unset TSAN_OPTIONS

# The whole program on a virtual display, started as the README says: it
# shows its main window and ends cleanly.
bash tools/check-start.sh

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
cmake --build build-test -j "$jobs"
# The same with the sanitizers: no leak or fault from start to exit.
bash tools/check-start.sh build-test/bin/Velkor
bash tools/check-headless.sh build-test/tests/test_session{,_export,_generation}
# The main window on a laptop's display (Xvfb 1366 x 768 with openbox, the
# xcb platform): through a sliding analysis it stays on the screen and its
# charts keep their scales. Among the ctest tests below the same test skips,
# on the offscreen platform; here it must run.
# Each run writes its results, whose skips the last line counts.
display_run=0
display() {
  display_run=$((display_run + 1))
  VELKOR_REQUIRE_DISPLAY=1 bash tools/check-display.sh "$1" --gtest_output="xml:$results/display-$display_run.xml"
}
display build-test/tests/test_app
# The same on the smaller laptop screens: the window and the analysis-info
# window fit 1280 and 1024 pixels too.
VELKOR_DISPLAY_SCREEN=1280x768 display build-test/tests/test_app
VELKOR_DISPLAY_SCREEN=1024x768 display build-test/tests/test_app
# The edits a window refuses, with the program's own modal boxes closed by a
# click as a user closes them: the analysis-info window's grids and the
# options dialog's step and width edits, the frame's and burst form's bin time edits.
display build-test/tests/test_dcview
display build-test/tests/test_dialogs_options
display build-test/tests/test_views_frame
display build-test/tests/test_views_bursts
(cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --output-junit "$results/ctest.xml")
# The tests that read the sample photon files skip without them; say in
# one line how many did, and how many skipped for other reasons, in the
# display checks and in ctest. .ci/run sets VELKOR_REQUIRE_TESTDATA=1, so
# that CI fails instead.
python3 tools/count-skips.py "${VELKOR_TESTDATA:-../shared/testdata}" "$results"/*.xml
