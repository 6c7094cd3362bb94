#!/usr/bin/env bash
# Starts the program headless (the offscreen platform) under address-space
# limits near its start size, several times at each, and tells how each
# start ended. A start either shows its window and ends on SIGTERM with
# status 0, or ends by itself within 10 s with a non-zero status and a line
# about memory on its error output; none may hang or die by a signal.
#
#   bash tools/start-under-limits.sh [PROGRAM [FROM_MB TO_MB STEP_MB RUNS]]
#
# PROGRAM defaults to build/bin/Velkor (the Release build); the limits to
# 90..120 MB in steps of 2 MB, four starts at each. Exits non-zero when any
# start hung or died by a signal.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/bin/Velkor}
from=${2:-90}
to=${3:-120}
step=${4:-2}
runs=${5:-4}
[ -x "$program" ] || {
  echo "start-under-limits: no program at $program" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME=$work XDG_CONFIG_HOME=$work/.config XDG_CACHE_HOME=$work/.cache
unset DBUS_SESSION_BUS_ADDRESS

# Whether the program started last ended within 10 s.
ends_within_10s() {
  for _ in $(seq 1 50); do
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || return 0
  done
  return 1
}

bad=0
printf '%-8s %-5s %s\n' "limit MB" "run" "end"
for ((mb = from; mb <= to; mb += step)); do
  for ((run = 1; run <= runs; run++)); do
    log=$work/log
    (ulimit -v $((mb * 1024)) && exec "$program") >"$log" 2>&1 &
    pid=$!
    ended=""
    if ends_within_10s; then
      ended=self
    else
      kill -TERM "$pid" 2>/dev/null
      ends_within_10s && ended=term
    fi
    if [ -z "$ended" ]; then
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      result="HUNG"
      bad=1
    else
      wait "$pid"
      status=$?
      if [ $status -gt 128 ]; then
        result="DIED by signal $((status - 128))"
        bad=1
      elif [ "$ended" = term ]; then
        [ $status -eq 0 ] && result="shown, ended on SIGTERM with 0" || {
          result="ended on SIGTERM with $status"
          bad=1
        }
      elif [ $status -ne 0 ] && grep -qi "memory" "$log"; then
        result="ended by itself with $status: $(grep -i -m1 memory "$log" | cut -c1-100)"
      else
        result="ended by itself with $status, no line about memory"
        bad=1
      fi
    fi
    printf '%-8s %-5s %s\n' "$mb" "$run" "$result"
  done
done
exit $bad
