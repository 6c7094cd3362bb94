#!/usr/bin/env bash
# Installs what is missing, builds the program and its plug-ins, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
# Configure once: afterwards the build itself runs CMake again when a build
# file changed, so a start with nothing changed does no configuring.
if [ ! -f build/build.ninja ] || [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF
fi
# VELKOR_JOBS compilers at once, as in tools/test.sh (default: the processors).
cmake --build build -j "${VELKOR_JOBS:-$(nproc)}"
# Without a display Qt ends the program with a note about its platform
# plug-in that suggests reinstalling; say what is missing instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: build/bin/Velkor is built, but there is no display to show it on (DISPLAY is not set)." >&2
  echo "run.sh: start it from a desktop session, or check it on a virtual display: bash tools/check-start.sh" >&2
  exit 1
fi
# tools/check-start.sh gives the program a home folder of the check
# (VELKOR_RUN_HOME) so that the window placement of its virtual display, the
# font cache and what the session bus library keeps do not land in the
# user's; the build above keeps the user's folders (ccache keeps its
# settings and cache there).
if [ -n "${VELKOR_RUN_HOME:-}" ]; then
  export HOME=$VELKOR_RUN_HOME XDG_CONFIG_HOME=$VELKOR_RUN_HOME/.config XDG_CACHE_HOME=$VELKOR_RUN_HOME/.cache
fi
exec build/bin/Velkor "$@"
