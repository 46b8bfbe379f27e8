# Shared by the scripts: paths, the Wine environment and a private display.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/spriteblend"
# scripts/wine-fix's private Wine tree (its X11 driver mends faults of the
# system's Wine) goes first in PATH whether or not it exists yet: scripts/setup
# makes it after this file is read, and from then on every "wine" found
# through PATH, the test processes' too, is the tree's.
case ":$PATH:" in
  *":$CACHE/wine-tree/bin:"*) ;;
  *) export PATH="$CACHE/wine-tree/bin:$PATH" ;;
esac
export WINEPREFIX="${WINEPREFIX:-$CACHE/wineprefix}" WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# No Mesa shader disk cache: with it, a program now and then hung in exit(),
# Mesa's exit handler waiting in pthread_join (seen: 5 of 225 runs of the
# example, arrow keys then Escape, until the wineserver killed them; 0 of 222
# with the cache off). It would only fill ~/.cache/mesa_shader_cache anyway.
export MESA_SHADER_CACHE_DISABLE=true

# Configures a preset, with more cmake arguments if given (e.g. -B dir), its
# output in "$CACHE/configure-<preset>.log"; prints the log when it fails.
configure_preset() {
  local preset="$1" log="$CACHE/configure-$1.log"
  shift
  cmake --preset "$preset" "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
}

# Builds a preset, with more arguments for cmake --build if given, its output
# in "$CACHE/build-<preset>.log"; prints the log's end when it fails.
build_preset() {
  local preset="$1" log="$CACHE/build-$1.log"
  shift
  cmake --build --preset "$preset" "$@" >"$log" 2>&1 || { tail -n 60 "$log"; return 1; }
}

SB_XVFB_PID=""
SB_WINESERVER=""

# Starts Xvfb on a free display number and exports DISPLAY.
start_xvfb() {
  local n
  for n in $(seq 90 250); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$CACHE/xvfb.log" 2>&1 &
    SB_XVFB_PID=$!
    local i
    for i in $(seq 1 100); do
      # The display is ours only when the lock names our server: two callers
      # may pick the same number at once, and the loser's socket check would
      # otherwise find the winner's.
      if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$SB_XVFB_PID" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$SB_XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill "$SB_XVFB_PID" 2>/dev/null || true
    SB_XVFB_PID=""
  done
  echo "no free display for Xvfb" >&2
  return 1
}

# A persistent wineserver for this prefix; its output never goes to a pipe.
start_wineserver() {
  wineserver -p >/dev/null 2>&1 </dev/null || true
  SB_WINESERVER=1
}

stop_services() {
  if [ -n "$SB_WINESERVER" ]; then
    wineserver -k >/dev/null 2>&1 </dev/null || true
    SB_WINESERVER=""
  fi
  if [ -n "$SB_XVFB_PID" ]; then
    kill "$SB_XVFB_PID" 2>/dev/null || true
    wait "$SB_XVFB_PID" 2>/dev/null || true
    SB_XVFB_PID=""
  fi
}
