# Shared by the scripts: paths, the Wine environment, and each run's own
# folder, Wine prefix, wineserver and display. Reading this file changes
# nothing; sb_begin makes the run's folder.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/spriteblend"
# The prepared prefix every run copies its own from (scripts/setup makes it).
# Nothing runs in it, so no run can disturb another through it.
TEMPLATE="$CACHE/wineprefix-template"
# scripts/wine-fix's private Wine tree (its X11 driver mends faults of the
# system's Wine) goes first in PATH whether or not it exists yet: scripts/setup
# makes it after this file is read, and from then on every "wine" found
# through PATH, the test processes' too, is the tree's.
case ":$PATH:" in
  *":$CACHE/wine-tree/bin:"*) ;;
  *) export PATH="$CACHE/wine-tree/bin:$PATH" ;;
esac
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# No Mesa shader disk cache: with it, a program now and then hung in exit(),
# Mesa's exit handler waiting in pthread_join (seen: 5 of 225 runs of the
# example, arrow keys then Escape, until the wineserver killed them; 0 of 222
# with the cache off). It would only fill ~/.cache/mesa_shader_cache anyway.
export MESA_SHADER_CACHE_DISABLE=true

SB_NAME="${SB_NAME:-$(basename "$0")}"
RUN=""
LOGS=""
SB_XVFB_PID=""
SB_WINESERVER=""
# How many finished runs of one script keep their folders (their logs).
SB_RUNS_KEPT=3

# Stops with an error naming the script and the variable when the cache
# folder cannot be made or written.
sb_check_cache() {
  if ! mkdir -p "$CACHE" 2>/dev/null || [ ! -w "$CACHE" ]; then
    echo "$SB_NAME: error: cannot use the cache folder $CACHE (XDG_CACHE_HOME=${XDG_CACHE_HOME-(unset)}, HOME=$HOME); set XDG_CACHE_HOME to a writable folder" >&2
    exit 1
  fi
}

# The start time of process $1 (clock ticks after boot), which tells it from
# a later process given the same number.
sb_started() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  # shellcheck disable=SC2086  # the fields after the name, split on purpose
  set -- $stat
  echo "${20}"
}

# sb_begin NAME: this run's folder, RUN=$ROOT/build/runs/NAME.PID, which
# holds its logs (LOGS) and, once start_wine has run, its Wine prefix; its
# .owner names the script's start time, so a folder whose script has ended
# is known. (Not a lock: Wine's helper processes inherit every descriptor and
# may outlive the run.) Of the finished runs of NAME, the newest few keep
# their logs; a prefix left by one that was killed goes.
sb_begin() {
  SB_NAME="$1"
  sb_check_cache
  local runs="$ROOT/build/runs" old started xvfb_pid xvfb_started n=0
  RUN="$runs/$1.$$"
  mkdir -p "$RUN" || { echo "$SB_NAME: error: cannot make the run folder $RUN" >&2; exit 1; }
  LOGS="$RUN"
  sb_started $$ >"$RUN/.owner.new" && mv "$RUN/.owner.new" "$RUN/.owner"
  while IFS= read -r old; do
    [ "$old" != "$RUN" ] || continue
    # Finished: its process is gone, or the number is another process's now.
    started="$(sb_started "${old##*.}")" || started=""
    [ -z "$started" ] || { [ -f "$old/.owner" ] && [ "$started" != "$(cat "$old/.owner")" ]; } || continue
    n=$((n + 1))
    # What a killed run left: its X server, its prefix (whose wineserver, if
    # it outlived the run, ends first).
    if [ -f "$old/xvfb" ]; then
      read -r xvfb_pid xvfb_started <"$old/xvfb" || true
      [ "$(sb_started "$xvfb_pid")" != "$xvfb_started" ] || kill "$xvfb_pid" 2>/dev/null || true
      rm -f "$old/xvfb"
    fi
    if [ -d "$old/prefix" ]; then
      WINEPREFIX="$old/prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
      rm -rf "$old/prefix"
    fi
    [ $n -le $SB_RUNS_KEPT ] || rm -rf "$old"
  done < <(ls -1dt "$runs/$1".* 2>/dev/null)
}

# sb_build_lock DIR: waits (saying so) while another run builds in DIR, then
# holds DIR's lock until sb_build_unlock. Two runs in one clone share its
# build folders; only their builds take turns.
SB_BUILD_LOCK=""
sb_build_lock() {
  mkdir -p "$1"
  exec {SB_BUILD_LOCK}>"$1/.build-lock"
  if ! flock -n "$SB_BUILD_LOCK"; then
    echo "$SB_NAME: another run is building in $1; waiting for it to finish"
    flock "$SB_BUILD_LOCK"
  fi
}
sb_build_unlock() {
  [ -z "$SB_BUILD_LOCK" ] || exec {SB_BUILD_LOCK}>&-
  SB_BUILD_LOCK=""
}

# build_preset PRESET DIR [cmake --build arguments]: configures PRESET into
# DIR and builds it under DIR's lock, the output in $LOGS/build-PRESET.log; a
# line every 30 s tells how far the build is, and a failure prints the log's
# end.
build_preset() {
  local preset="$1" dir="$2" log="$LOGS/build-$1.log" rc=0 beat
  shift 2
  sb_build_lock "$dir"
  echo "$SB_NAME: building $preset in $dir (log: $log)"
  (
    s=0
    while sleep 30 >/dev/null 2>&1 </dev/null; do
      s=$((s + 30))
      echo "$SB_NAME: still building $preset after $s s: $(grep -o '^\[[0-9]*/[0-9]*\]' "$log" 2>/dev/null | tail -n 1)"
    done
  ) {SB_BUILD_LOCK}>&- &  # the lock is not the heartbeat's to hold
  beat=$!
  { cmake --preset "$preset" -B "$dir" && cmake --build "$dir" "$@"; } >"$log" 2>&1 </dev/null || rc=$?
  kill "$beat" 2>/dev/null
  wait "$beat" 2>/dev/null
  sb_build_unlock
  if [ $rc -ne 0 ]; then
    tail -n 60 "$log"
    echo "$SB_NAME: the $preset build failed (log: $log)" >&2
  fi
  return $rc
}

# start_xvfb [DEPTH]: an X server of our own on a free display number
# (1280x1024, 24 bits unless DEPTH is given); exports DISPLAY.
start_xvfb() {
  local depth="${1:-24}" n log=/dev/null
  [ -z "$LOGS" ] || log="$LOGS/xvfb.log"
  for n in $(seq 90 400); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    Xvfb ":$n" -screen 0 "1280x1024x$depth" -nolisten tcp -noreset >>"$log" 2>&1 </dev/null &
    SB_XVFB_PID=$!
    for _ in $(seq 1 100); do
      # The display is ours only when the lock names our server: two callers
      # may pick the same number at once, and the loser's socket check would
      # otherwise find the winner's.
      if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$SB_XVFB_PID" ]; then
        export DISPLAY=":$n"
        [ -z "$RUN" ] || echo "$SB_XVFB_PID $(sb_started "$SB_XVFB_PID")" >"$RUN/xvfb"
        return 0
      fi
      kill -0 "$SB_XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill "$SB_XVFB_PID" 2>/dev/null || true
    wait "$SB_XVFB_PID" 2>/dev/null || true
    SB_XVFB_PID=""
  done
  echo "$SB_NAME: no free display for Xvfb" >&2
  return 1
}

# start_wineserver LOG [-pN]: a wineserver for WINEPREFIX (persistent unless
# -pN: it ends N seconds after its last program), started before any program
# so that its output (at its end it lists the objects it still holds) goes to
# LOG, never to a program's stderr or to a pipe someone reads. Does nothing
# when one already runs there.
start_wineserver() {
  wineserver "${2:--p}" >>"$1" 2>&1 </dev/null || true
}

# start_wine: this run's own Wine prefix, a copy of the template in
# $RUN/prefix, and its own persistent wineserver; stop_services ends that
# server only and removes the prefix.
start_wine() {
  if [ ! -f "$TEMPLATE/.spriteblend-ready" ]; then
    echo "$SB_NAME: error: no prepared Wine prefix in $TEMPLATE; run scripts/setup" >&2
    return 1
  fi
  rm -rf "$RUN/prefix"
  cp -a "$TEMPLATE" "$RUN/prefix" || { echo "$SB_NAME: error: cannot copy $TEMPLATE to $RUN/prefix" >&2; return 1; }
  export WINEPREFIX="$RUN/prefix"
  start_wineserver "$LOGS/wineserver.log"
  SB_WINESERVER=1
}

# use_build_prefix: for Wine programs that a caller starts without a prefix
# of its own (ctest run by hand): WINEPREFIX when set, else the build
# folder's prefix in $SB_BUILD_PREFIX (CTest sets it), copied from the
# template the first time.
use_build_prefix() {
  [ -z "${WINEPREFIX:-}" ] || return 0
  if [ -z "${SB_BUILD_PREFIX:-}" ]; then
    echo "$SB_NAME: error: neither WINEPREFIX nor SB_BUILD_PREFIX is set" >&2
    return 1
  fi
  if [ ! -f "$SB_BUILD_PREFIX/.spriteblend-ready" ]; then
    (
      flock 9
      [ -f "$SB_BUILD_PREFIX/.spriteblend-ready" ] && exit 0
      [ -f "$TEMPLATE/.spriteblend-ready" ] || { echo "$SB_NAME: error: no prepared Wine prefix in $TEMPLATE; run scripts/setup" >&2; exit 1; }
      rm -rf "$SB_BUILD_PREFIX"
      cp -a "$TEMPLATE" "$SB_BUILD_PREFIX.new" && mv "$SB_BUILD_PREFIX.new" "$SB_BUILD_PREFIX"
    ) 9>"$SB_BUILD_PREFIX.lock" || return 1
  fi
  export WINEPREFIX="$SB_BUILD_PREFIX"
}

stop_services() {
  if [ -n "$SB_WINESERVER" ]; then
    # Named, not taken from the environment: only this run's own server and
    # programs end, whatever WINEPREFIX says by now.
    WINEPREFIX="$RUN/prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
    WINEPREFIX="$RUN/prefix" wineserver -w >/dev/null 2>&1 </dev/null || true
    rm -rf "$RUN/prefix"
    SB_WINESERVER=""
  fi
  if [ -n "$SB_XVFB_PID" ]; then
    kill "$SB_XVFB_PID" 2>/dev/null || true
    wait "$SB_XVFB_PID" 2>/dev/null || true
    SB_XVFB_PID=""
    [ -z "$RUN" ] || rm -f "$RUN/xvfb"
  fi
}
