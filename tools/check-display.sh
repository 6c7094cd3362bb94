#!/usr/bin/env bash
# Runs the real-display tests (RealDisplay.*) of a test program on the display a
# laptop user has: an X server of 1366 x 768 (or the size VELKOR_DISPLAY_SCREEN
# names, e.g. 1024x768) with a window manager (openbox)
# that frames, maximises and places the windows, the xcb platform and the
# display's own fonts. The offscreen platform of the other tests has no
# window manager, and its fonts are not a display's.
#
#   bash tools/check-display.sh TEST_PROGRAM   e.g. build/tests/test_app
#
# Exits 77 (skipped, for CTest) when Xvfb or openbox is missing and
# VELKOR_REQUIRE_DISPLAY is not set; tools/test.sh installs both and sets it.
# The tests save their pictures of the screen under <build>/tests/pictures.
set -euo pipefail

screen=${VELKOR_DISPLAY_SCREEN:-1366x768}

if [ "${1:-}" != "--on-display" ]; then
  [ $# -ge 1 ] || {
    echo "usage: check-display.sh TEST_PROGRAM" >&2
    exit 2
  }
  for tool in xvfb-run openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
      echo "check-display: $tool is missing (bash tools/install-deps.sh installs xvfb, openbox and x11-utils)" >&2
      [ -n "${VELKOR_REQUIRE_DISPLAY:-}" ] && exit 1
      exit 77
    fi
  done
  exec xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" --on-display "$@"
fi
shift
program=$1
shift

log=$(mktemp)
suppressions=$(mktemp)
# openbox keeps its log in the cache folder, and what Qt keeps in the home
# folder (the file dialog's QtProject.conf) lands there too: this run's own
# home, as the ctest runs have theirs, never the user's.
home=$(mktemp -d)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
openbox --sm-disable >"$log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; rm -f "$log" "$suppressions"; rm -rf "$home"' EXIT
# A test program built with the sanitizers reports leaks at exit: the
# session bus library keeps a buffer for the life of the process (as in
# tools/check-start.sh); every leak of our own code still fails.
printf 'leak:libdbus-1.so\n' >"$suppressions"
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$suppressions:print_suppressions=0}
# The window manager is ready once it has announced itself on the root
# window; a window shown before would be neither framed nor maximised.
deadline=$((SECONDS + 30))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "check-display: openbox ended at start" >&2
    cat "$log" >&2
    exit 1
  fi
  if [ $SECONDS -ge $deadline ]; then
    echo "check-display: openbox did not start within 30 s" >&2
    exit 1
  fi
  sleep 0.2
done

QT_QPA_PLATFORM=xcb VELKOR_DISPLAY_SCREEN="$screen" "$program" --gtest_filter='RealDisplay.*' "$@"
