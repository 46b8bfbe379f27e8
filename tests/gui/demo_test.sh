#!/usr/bin/env bash
# The demo end to end on the test display: its window appears with the title,
# and a click on the close box ends it with exit code 0. Usage: demo_test.sh path/to/spriteblend.exe
set -u
exe="$1"
title='Sprite3DBlendingMode()'
out="${TMPDIR:-/tmp}/gui-demo.$$.log"
fail() { echo "demo_test: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

# Wine's helper processes start first, with their output on /dev/null.
wine cmd.exe /c exit 0 >/dev/null 2>&1 </dev/null
wine "$exe" >"$out" 2>&1 </dev/null &
pid=$!

# The window, once it is mapped.
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --name "^${title//[()]/.}\$" 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.2
done
[ -n "$win" ] || fail "no window titled $title"

# The close box: the top-right corner of the caption Wine draws itself.
eval "$(xdotool getwindowgeometry --shell "$win")"
for attempt in $(seq 1 10); do
  xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
  for _ in $(seq 1 10); do
    kill -0 "$pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the close box did not end the program"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "demo_test: closed by the close box after $attempt click(s), exit code 0"
