#!/usr/bin/env bash
# Starts the program on a virtual display, checks that its main window
# appears, asks it to end and checks that it ends cleanly.
#
#   bash tools/check-start.sh           the README's command (tools/run.sh,
#                                       which builds first, then starts it)
#   bash tools/check-start.sh PROGRAM   an already built program, e.g.
#                                       build-test/bin/Velkor (sanitizers)
#
# The main window is the top-level window titled "Tesk Data Analyser", looked
# up with xwininfo when it is installed; without it the program must still be
# running a few seconds after it started. Then the script sends SIGTERM, as a
# session does at logout: the program closes its main window the way File >
# Exit does (configuration written, everything freed in order) and must end
# with status 0 and nothing on its error output but Qt's notes. File > Exit
# itself is driven through the real menu by the test
# MainForm.FileExitClosesTheWindow.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

title="Tesk Data Analyser"
build_timeout=${VELKOR_BUILD_TIMEOUT:-3600}

if [ "${1:-}" != "--on-display" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "check-start: xvfb-run is missing (bash tools/install-deps.sh installs xvfb and xauth)" >&2
    exit 1
  fi
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --on-display "$@"
fi
shift

if [ $# -gt 0 ]; then
  launch=("$(cd "$(dirname "$1")" && pwd)/$(basename "$1")")
else
  launch=(bash tools/run.sh)
fi

log=$(mktemp)
suppressions=$(mktemp)
# The program keeps its registry (the window's placement on this virtual
# display) in the configuration folder, fontconfig its cache in the cache
# folder, and the session bus library, with no session bus to talk to, a
# file under ~/.dbus: the check's own home, never the user's.
home=$(mktemp -d)
trap 'rm -f "$log" "$suppressions"; rm -rf "$home"' EXIT
if [ $# -gt 0 ]; then
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
else
  # tools/run.sh builds with the user's folders and starts the program with these.
  export VELKOR_RUN_HOME=$home
fi
# A program built with the sanitizers reports leaks at exit. The session bus
# library keeps a buffer for the life of the process that the program cannot
# free, and Qt's bus thread (the accessibility bridge, which the program
# never calls) now and then still holds a message when a program that lived
# a second ends. Those allocations are known by the bus libraries on their
# stacks, whole stacks only (the fast unwinder stops in Qt's frames); every
# leak of our own code still fails the check.
printf 'leak:libdbus-1.so\nleak:libQt6DBus.so\n' >"$suppressions"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$suppressions:print_suppressions=0}
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0
fail() {
  echo "check-start: $*" >&2
  echo "--- program output ---" >&2
  tail -n 60 "$log" >&2
  [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null || true
  exit 1
}

"${launch[@]}" >"$log" 2>&1 &
pid=$!

# tools/run.sh builds first and then replaces itself by the program.
deadline=$((SECONDS + build_timeout))
until [ "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null || true)")" = "Velkor" ]; do
  kill -0 "$pid" 2>/dev/null || fail "ended before the program started"
  [ $SECONDS -lt $deadline ] || fail "the program did not start within ${build_timeout} s"
  sleep 1
done
# What the build wrote before is not the program's.
program_output_from=$(($(stat -c %s "$log") + 1))

deadline=$((SECONDS + 60))
if command -v xwininfo >/dev/null; then
  until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its main window appeared"
    [ $SECONDS -lt $deadline ] || fail "no window \"$title\" appeared within 60 s"
    sleep 0.5
  done
  echo "check-start: the main window \"$title\" is shown"
else
  sleep 5
  echo "check-start: xwininfo is not installed; the program is running after 5 s"
fi
kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"

kill -TERM "$pid"
status=0
deadline=$((SECONDS + 60))
while kill -0 "$pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "the program did not end within 60 s of SIGTERM"
  sleep 0.2
done
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
# Qt's notes about the virtual display are expected; anything else is not.
if tail -c "+$program_output_from" "$log" | grep -v -e "^QStandardPaths:" -e "propagateSizeHints" -e "^qt\.qpa\." |
  grep -q .; then
  fail "the program wrote to its error output"
fi
echo "check-start: the program ended cleanly"
