#!/usr/bin/env bash
# Runs the memory-edge scenario (tests/app/memoryedge: the real main window
# driven from the import of an anisotropy measurement to its sliding
# analysis, every box clicked away) under address-space limits, several
# programs at once, and prints what became of them.
#
#   bash tools/memory-edge.sh [BUILD_DIR [LIMIT_KIB ...]]
#
# BUILD_DIR (default: build) is a build with the tests on, best a Release
# one (the sanitizers cannot run under an address-space limit):
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-rel --target velkor_memoryedge
# which builds the driver (BUILD_DIR/tests/velkor_memoryedge) and the
# plug-ins of BUILD_DIR/Lib/ it loads, as bin/Velkor does. The limits are in
# KiB, as `ulimit -v` takes them ("unlimited" runs without one); by default
# 280000 300000 620000 640000 660000 670000 680000 700000.
#
# Settings from the environment:
#   VELKOR_EDGE_ROUNDS    rounds per limit (default 3)
#   VELKOR_EDGE_PROGRAMS  programs started at once in a round (default 4)
#   VELKOR_EDGE_TIMEOUT   seconds a run may take before it counts as a hang
#                         (default 600; a run without a limit takes seconds)
#   VELKOR_EDGE_OUT       where the runs are kept (default
#                         BUILD_DIR/memory-edge/<date-time>)
#   VELKOR_EDGE_MEASUREMENT  the photon file (default
#                         ../shared/testdata/spc/spc132_smfret.spc)
#   VELKOR_EDGE_SCENARIO  anisotropy (default), autocorrelation or decays:
#                         the kind generated and its sliding steps (the
#                         driver's own comment)
#   VELKOR_EDGE_ARENA_MAX MALLOC_ARENA_MAX for the runs (default: none)
#
# The programs run as a user's do: on an X server of 1366 x 768 (Xvfb) with
# a window manager (openbox), a session bus and the accessibility bus (as a
# screen reader's desktop has them: at-spi-bus-launcher, Qt's bridge always
# on), each with its own home and configuration, and `ulimit -v LIMIT`. The
# allocator's heaps are as the program limits them itself, as every user
# runs it; VELKOR_EDGE_ARENA_MAX sets MALLOC_ARENA_MAX for the runs instead.
# Needs the Debian packages xvfb, openbox, x11-utils,
# dbus and at-spi2-core; gdb, when installed, takes the stacks of a program
# that hangs.
#
# Each run keeps, in OUT/<limit>/r<round>p<program>/, its records (what the
# driver saw, one a line: steps, progress lines, box texts, outcomes,
# address space; on a fatal signal the stack), its error output and its
# exit status; one that hung also "hang" and the stacks of its threads
# ("hang-stacks"). tools/memory-edge-table.py prints the table from them (also
# again later: python3 tools/memory-edge-table.py OUT).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--in-session" ]; then
  missing=()
  for tool in Xvfb openbox xprop dbus-run-session /usr/libexec/at-spi-bus-launcher python3; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "memory-edge: missing ${missing[*]} (Debian: xvfb openbox x11-utils dbus at-spi2-core)" >&2
    exit 1
  fi
  # A session bus of its own, ended with the script.
  exec dbus-run-session -- bash "$0" --in-session "$@"
fi
shift

build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
limits=("$@")
[ ${#limits[@]} -gt 0 ] || limits=(280000 300000 620000 640000 660000 670000 680000 700000)
rounds=${VELKOR_EDGE_ROUNDS:-3}
programs=${VELKOR_EDGE_PROGRAMS:-4}
run_timeout=${VELKOR_EDGE_TIMEOUT:-600}
out=${VELKOR_EDGE_OUT:-$build/memory-edge/$(date +%Y%m%d-%H%M%S)}
measurement=${VELKOR_EDGE_MEASUREMENT:-$root/../shared/testdata/spc/spc132_smfret.spc}
driver=$build/tests/velkor_memoryedge

[ -x "$driver" ] || {
  echo "memory-edge: no $driver (cmake --build $build --target velkor_memoryedge)" >&2
  exit 1
}
[ -f "$measurement" ] || {
  echo "memory-edge: no measurement $measurement" >&2
  exit 1
}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The desktop: the X server, its window manager and the accessibility bus.
desktop=$out/desktop
mkdir -p "$desktop/home"
helpers=()
trap 'for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
exec 3>"$desktop/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$desktop/xvfb.log" 2>&1 &
helpers+=($!)
exec 3>&-
deadline=$((SECONDS + 30))
until [ -s "$desktop/display" ]; do
  [ $SECONDS -lt $deadline ] || {
    echo "memory-edge: Xvfb did not start" >&2
    exit 1
  }
  sleep 0.2
done
export DISPLAY=:$(head -n 1 "$desktop/display")
# openbox and the bus launcher keep their files in the desktop's own home.
HOME=$desktop/home XDG_CONFIG_HOME=$desktop/home/.config XDG_CACHE_HOME=$desktop/home/.cache \
  openbox --sm-disable >"$desktop/openbox.log" 2>&1 &
helpers+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  [ $SECONDS -lt $deadline ] || {
    echo "memory-edge: openbox did not start" >&2
    exit 1
  }
  sleep 0.2
done
HOME=$desktop/home XDG_CONFIG_HOME=$desktop/home/.config XDG_CACHE_HOME=$desktop/home/.cache \
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$desktop/at-spi.log" 2>&1 &
helpers+=($!)

# One program under the limit; its status is the driver's or 128 + the
# signal that ended it. One that has not ended within the time given hangs:
# the stacks of its threads are taken (gdb, when installed) and it is
# killed.
run_one() {
  local limit=$1 dir=$2
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/runtime"
  env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache" \
    XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    ${VELKOR_EDGE_ARENA_MAX:+MALLOC_ARENA_MAX=$VELKOR_EDGE_ARENA_MAX} \
    bash -c 'ulimit -v "$1" && shift && exec "$@"' limit "$limit" \
    "$driver" "$measurement" "$dir/home/Velkor.ini" >"$dir/records" 2>"$dir/stderr" &
  local pid=$! status=0 deadline=$((SECONDS + run_timeout))
  # The shell's own notice of a program ended by a signal is left out: the
  # status says it, and the table.
  {
    while kill -0 "$pid" && [ $SECONDS -lt $deadline ]; do
      sleep 1
    done
    if kill -0 "$pid"; then
      touch "$dir/hang"
      if command -v gdb >/dev/null; then
        timeout 120 gdb -p "$pid" -batch -ex "thread apply all bt" >"$dir/hang-stacks" 2>&1 || true
      fi
      kill -KILL "$pid" || true
    fi
    wait "$pid" || status=$?
  } 2>/dev/null
  echo "$status" >"$dir/status"
}

echo "memory-edge: $driver, limits ${limits[*]} KiB, $rounds rounds of $programs programs; runs in $out"
for limit in "${limits[@]}"; do
  for round in $(seq 1 "$rounds"); do
    pids=()
    for program in $(seq 1 "$programs"); do
      run_one "$limit" "$out/$limit/r${round}p$program" &
      pids+=($!)
    done
    wait "${pids[@]}"
    echo "memory-edge: $limit KiB, round $round done"
  done
done

python3 "$root/tools/memory-edge-table.py" "$out" | tee "$out/table.txt"
