#!/usr/bin/env bash
# Runs a Windows test executable on a private Xvfb of 16 bits per pixel,
# through the project's Wine runner; its exit code is the test's.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"
exe="$1"
shift
pid=""
for n in $(seq 251 400); do
  { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
  Xvfb ":$n" -screen 0 1024x768x16 -nolisten tcp -noreset >/dev/null 2>&1 </dev/null &
  pid=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null && break
  kill "$pid" 2>/dev/null
  pid=""
done
[ -n "$pid" ] || { echo "depth16: no free display for Xvfb" >&2; exit 1; }
DISPLAY=":$n" "$ROOT/cmake/wine-run" "$exe" "$@"
rc=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $rc
