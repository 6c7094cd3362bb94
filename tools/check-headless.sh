#!/usr/bin/env bash
# Fails when a program of the headless path links a Qt library: the
# benchmarks of the import, generation and export passes and the session
# layer's tests run without any window system.
#
# Usage: tools/check-headless.sh <program>...
set -euo pipefail
status=0
for program in "$@"; do
  if [ ! -x "$program" ]; then
    echo "check-headless: $program was not built" >&2
    status=1
    continue
  fi
  qt=$(ldd "$program" | awk '$1 ~ /^libQt/ {print $1}')
  if [ -n "$qt" ]; then
    echo "check-headless: $program links $(echo $qt | tr '\n' ' ')" >&2
    status=1
  fi
done
exit $status
