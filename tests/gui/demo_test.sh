#!/usr/bin/env bash
# The demo end to end on the test display: its window appears with the title,
# and a click on the close box ends it with exit code 0. Usage: demo_test.sh path/to/spriteblend.exe
set -u
exe="$1"
title='Sprite3DBlendingMode()'
out="${TMPDIR:-/tmp}/gui-demo.$$.log"
fail() {
  echo "demo_test: $*"
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  tail -n 20 "$out"
  rm -f "$out"
  exit 1
}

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

# The close box: the top-right corner of the caption Wine draws itself. One
# click once the pointer is over the window; the program then ends, which
# takes Wine a second or more on a busy machine.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH - 12)) $((Y + 12))
for _ in $(seq 1 20); do
  under=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
  [ "$under" = "$win" ] && break
  sleep 0.1
done
[ "$under" = "$win" ] || fail "the pointer is over window ${under:-none}, not the program's $win"
clicked=$(date +%s%N)
xdotool click 1
for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  xdotool search --onlyvisible --name "^${title//[()]/.}\$" >/dev/null 2>&1 &&
    fail "the click on the close box left the window open"
  fail "the program did not end within 20 s of closing its window"
fi
wait "$pid"
rc=$?
ended_ms=$((($(date +%s%N) - clicked) / 1000000))
[ "$rc" -eq 0 ] || fail "exit code $rc, $ended_ms ms after the click"
rm -f "$out"
echo "demo_test: closed by one click on the close box, exit code 0, ended after $ended_ms ms"
