#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev)
# The GUI: Qt 6 Widgets (its CMake package also needs the OpenGL headers) and
# QCustomPlot built for Qt 6; a font so that offscreen pictures carry text;
# Xvfb and xauth to run the whole program on a virtual display, with a
# window manager (openbox) as a user's display has one, and x11-utils
# (xwininfo, xprop) to see what the X server holds of the windows.
packages+=(qt6-base-dev libgl-dev libqcustomplot-dev fonts-dejavu-core xvfb xauth openbox x11-utils)
# Qt's CMake package looks for the keyboard library's headers on every
# configure and prints "Could NOT find XKB" without them.
packages+=(libxkbcommon-dev)
# The layer checks of the test command are Python scripts; binutils gives them
# nm and c++filt for the compiled objects; clang-format checks the layout of
# the sources.
packages+=(python3 binutils clang-format)
# One query for every package: a start with nothing to install stays quick.
# dpkg-query fails when it knows a package not at all, which only means missing.
installed=$({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk '/ install ok installed$/ { print $1 }')
missing=()
for p in "${packages[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # sudo starts its command with a clean environment, so the variable that
  # keeps a package's questions from opening a dialog mid-install goes to
  # apt through env, on the far side of sudo.
  as_root=(env)
  if [ "$(id -u)" -ne 0 ]; then
    # Without root and without sudo nothing can be installed here: name what
    # is missing and how to install it, instead of sudo's "command not found".
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "Install them as root (sudo is not available):" >&2
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo env)
  fi
  "${as_root[@]}" apt-get update
  "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
