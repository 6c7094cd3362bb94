#!/usr/bin/env bash
# Installs what is missing, builds the program and its plug-ins, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF
cmake --build build -j "$(nproc)"
exec build/bin/Velkor "$@"
