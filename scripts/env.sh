# Shared by the scripts: paths, the Wine environment, and each run's own
# folder, Wine prefix, wineserver and display. Reading this file changes
# nothing; sb_begin makes the run's folder.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/spriteblend"
# The prepared prefix every run copies its own from (scripts/setup makes it).
# Nothing runs in it, so no run can disturb another through it. Its
# .spriteblend-ready holds SB_TEMPLATE_VERSION, which changes with what
# scripts/setup puts into it: a template or build folder prefix with another
# is made anew (2: the crash reports below).
TEMPLATE="$CACHE/wineprefix-template"
SB_TEMPLATE_VERSION=2
# A program that crashes (an unhandled exception) starts the template's AeDebug
# debugger: Wine's winedbg --auto, through cmd.exe so that its report (the
# exception, registers, backtrace, modules, threads) is appended to
# C:\spriteblend\crashes.log of the prefix between two marker lines rather
# than to the program's stdout. Wine's crash dialog is off, so winedbg writes
# the report, detaches and ends, and the program ends at once (with the
# dialog it waited, on a display nobody watches, until it was closed).
SB_CRASH_DEBUGGER='C:\windows\system32\cmd.exe /c echo ==== crash report begins>>C:\spriteblend\crashes.log& C:\windows\system32\winedbg.exe --auto %ld %ld >>C:\spriteblend\crashes.log 2>&1& echo ==== crash report ends>>C:\spriteblend\crashes.log'
# What scripts/run and cmake/wine-run exit with when their program crashed;
# they keep it for that alone (see sb_run_program). 70 is EX_SOFTWARE of
# sysexits.h, below 126 so that no shell reports it for a signal.
SB_CRASH_CODE=70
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
  # For cmake/wine-run under scripts/test: where a test's crash report goes.
  export SB_LOGS="$LOGS"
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

# sb_template_ready: whether the template is there and of this clone's
# version, saying what to do when not.
sb_template_ready() {
  if [ ! -f "$TEMPLATE/.spriteblend-ready" ]; then
    echo "$SB_NAME: error: no prepared Wine prefix in $TEMPLATE; run scripts/setup" >&2
    return 1
  fi
  if [ "$(cat "$TEMPLATE/.spriteblend-ready")" != "$SB_TEMPLATE_VERSION" ]; then
    echo "$SB_NAME: error: the Wine prefix in $TEMPLATE is from an older scripts/setup (a crash would wait for its dialog); run scripts/setup" >&2
    return 1
  fi
}

# start_wine: this run's own Wine prefix, a copy of the template in
# $RUN/prefix, and its own persistent wineserver; stop_services ends that
# server only and removes the prefix (what a crash report no wrapper took
# says goes to $LOGS/crash.log first).
start_wine() {
  sb_template_ready || return 1
  rm -rf "$RUN/prefix"
  cp -a "$TEMPLATE" "$RUN/prefix" || { echo "$SB_NAME: error: cannot copy $TEMPLATE to $RUN/prefix" >&2; return 1; }
  export WINEPREFIX="$RUN/prefix"
  start_wineserver "$LOGS/wineserver.log"
  SB_WINESERVER=1
}

# use_build_prefix: for Wine programs that a caller starts without a prefix
# of its own (ctest run by hand): WINEPREFIX when set, else the build
# folder's prefix in $SB_BUILD_PREFIX (CTest sets it), copied from the
# template the first time and again when the template's version changes
# (its wineserver, if one still runs there, ends first).
use_build_prefix() {
  [ -z "${WINEPREFIX:-}" ] || return 0
  if [ -z "${SB_BUILD_PREFIX:-}" ]; then
    echo "$SB_NAME: error: neither WINEPREFIX nor SB_BUILD_PREFIX is set" >&2
    return 1
  fi
  if [ "$(cat "$SB_BUILD_PREFIX/.spriteblend-ready" 2>/dev/null)" != "$SB_TEMPLATE_VERSION" ]; then
    (
      flock 9
      [ "$(cat "$SB_BUILD_PREFIX/.spriteblend-ready" 2>/dev/null)" != "$SB_TEMPLATE_VERSION" ] || exit 0
      sb_template_ready || exit 1
      if [ -d "$SB_BUILD_PREFIX" ]; then
        WINEPREFIX="$SB_BUILD_PREFIX" wineserver -k >/dev/null 2>&1 </dev/null || true
        WINEPREFIX="$SB_BUILD_PREFIX" wineserver -w >/dev/null 2>&1 </dev/null || true
      fi
      rm -rf "$SB_BUILD_PREFIX"
      cp -a "$TEMPLATE" "$SB_BUILD_PREFIX.new" && mv "$SB_BUILD_PREFIX.new" "$SB_BUILD_PREFIX"
    ) 9>"$SB_BUILD_PREFIX.lock" || return 1
  fi
  export WINEPREFIX="$SB_BUILD_PREFIX"
}

# sb_exception_code DESCRIPTION STATUS: the code of the exception winedbg
# names so ("page fault on write access to 0x00000000": 0xc0000005), of the
# ones it may mean the one whose low byte is STATUS (a crashed program's exit
# status under Wine; "divide by zero" is the integer or the float one); else
# the first, or nothing for a name it does not know.
sb_exception_code() {
  local codes code
  case "$1" in
    "page fault"*) codes="0xc0000005" ;;
    "divide by zero"*) codes="0xc0000094 0xc000008e" ;;
    "stack overflow"*) codes="0xc00000fd" ;;
    "overflow"*) codes="0xc0000095" ;;
    "array bounds"*) codes="0xc000008c" ;;
    "illegal instruction"*) codes="0xc000001d" ;;
    "privileged instruction"*) codes="0xc0000096" ;;
    "breakpoint"*) codes="0x80000003" ;;
    "single step"*) codes="0x80000004" ;;
    "Alignment"*) codes="0x80000002" ;;
    "wait failed on critical section"*) codes="0xc0000194" ;;
    "unimplemented function"*) codes="0x80000100" ;;
    "assertion failed"*) codes="0x80000101" ;;
    "denormal float operand"*) codes="0xc000008d" ;;
    "inexact float result"*) codes="0xc000008f" ;;
    "invalid float operation"*) codes="0xc0000090" ;;
    "floating point overflow"*) codes="0xc0000091" ;;
    "floating point underflow"*) codes="0xc0000093" ;;
    "floating point stack check"*) codes="0xc0000092" ;;
    "C++ exception"*) codes="0xe06d7363" ;;
    0x[0-9a-fA-F]*) codes="$(printf '0x%08x' "0x${1:2:8}")" ;;
    *) return 0 ;;
  esac
  for code in $codes; do
    [ $((code & 0xff)) -ne "$2" ] || { echo "$code"; return 0; }
  done
  echo "${codes%% *}"
}

# sb_untaken [BASE]: the lines of a prefix's crash reports on stdin (from
# its byte BASE on, 0 by default) but those that a wrapper took, which it
# marked with a line "==== crash reports taken from byte N by NAME" after
# them: a wine-run or scripts/run inside this run (a test's) takes its own
# program's.
sb_untaken() {
  LC_ALL=C awk -v at="${1:-0}" '
    { len = length($0) + 1 }
    /^==== crash reports taken from byte [0-9]+ / { while (n > 0 && start[n] >= $7 + 0) n--; at += len; next }
    { n++; start[n] = at; text[n] = $0; sub(/\r$/, "", text[n]); at += len }
    END { for (i = 1; i <= n; i++) print text[i] }'
}

# sb_keep_reports REPORTS: the crash reports in the prefix's REPORTS that no
# wrapper took (a crash of a program that a script started with plain wine)
# go to $LOGS/crash.log before the prefix goes, and stderr says so.
sb_keep_reports() {
  local report what
  [ -s "$1" ] || return 0
  report="$(sb_untaken <"$1")"
  [ -n "$report" ] || return 0
  printf '%s\n' "$report" >>"$LOGS/crash.log"
  what="$(grep -m 1 '^Unhandled exception: ' <<<"$report" | cut -c 22- | sed 's/ in [0-9]*-bit code.*//')"
  echo "$SB_NAME: note: a Wine program of this run crashed (${what:-no exception named}); Wine's report is in $LOGS/crash.log" >&2
}

# sb_crash_check PROGRAM STATUS REPORTS FROM LOG: after PROGRAM ended with
# STATUS, the crash reports that winedbg appended to the prefix's REPORTS
# past its first FROM bytes go to LOG. When one is PROGRAM's (the exception's
# code ends in the byte STATUS, which is what Wine ends a crashed program
# with), stderr gets one line naming the exception and LOG, and the result is
# SB_CRASH_CODE; a report of another process of the run is only noted. A
# program that itself ended with SB_CRASH_CODE gives 1, and says so: that
# code means a crash alone. With PROGRAM empty (a host command that starts
# Wine programs) every report is only noted and STATUS is the result.
sb_crash_check() {
  local program="$1" status="$2" reports="$3" from="$4" log="$5" report="" line what code address i
  if [ "$(stat -c %s "$reports" 2>/dev/null || echo 0)" -gt "$from" ]; then
    # The process goes on once winedbg has detached; winedbg's cmd.exe writes
    # the closing marker a moment later.
    for i in $(seq 1 100); do
      report="$(tail -c +$((from + 1)) "$reports")"
      [ "$(grep -c '^==== crash report begins' <<<"$report")" -gt "$(grep -c '^==== crash report ends' <<<"$report")" ] ||
        break
      sleep 0.1
    done
    report="$(tail -c +$((from + 1)) "$reports" | sb_untaken "$from")"
  fi
  if [ -n "$report" ]; then
    mkdir -p "$(dirname "$log")"
    printf '%s\n' "$report" >>"$log"
    echo "==== crash reports taken from byte $from by $SB_NAME" >>"$reports"
    while IFS= read -r line; do
      what="${line#Unhandled exception: }"
      address=""
      [[ ! "$what" =~ \ in\ [0-9]+-bit\ code\ \((0x[0-9a-fA-F]+)\)\.?$ ]] || address=" at ${BASH_REMATCH[1]}"
      what="${what%% in [0-9]*-bit code (*}"
      what="${what%% in vm86 code (*}"
      what="${what%% in 16-bit code (*}"
      what="${what%% in segmented 32-bit code (*}"
      what="${what%.}"
      code="$(sb_exception_code "$what" "$status")"
      if [ -n "$program" ] && [ -n "$code" ] && [ $((code & 0xff)) -eq "$status" ]; then
        echo "$SB_NAME: $program crashed: exception $code ($what)$address; Wine's backtrace is in $log" >&2
        return "$SB_CRASH_CODE"
      fi
      echo "$SB_NAME: note: a Wine process of this run crashed: exception ${code:-of unknown code} ($what)$address; Wine's backtrace is in $log" >&2
    done < <(grep '^Unhandled exception: ' <<<"$report")
  fi
  if [ -n "$program" ] && [ "$status" -eq "$SB_CRASH_CODE" ]; then
    echo "$SB_NAME: $program ended with its own exit code $status, which $SB_NAME keeps for a crash; ending with 1 instead" >&2
    return 1
  fi
  return "$status"
}

# sb_run_program LOG PROGRAM.exe [ARGS]: runs the program under wine in
# WINEPREFIX. The result is its exit code, except that a crash gives
# SB_CRASH_CODE, with Wine's report in LOG and a line on stderr that names
# the exception and LOG, and its own SB_CRASH_CODE gives 1 (sb_crash_check).
sb_run_program() {
  local log="$1" reports="$WINEPREFIX/drive_c/spriteblend/crashes.log" from status=0
  shift
  from="$(stat -c %s "$reports" 2>/dev/null)" || from=0
  wine "$@" || status=$?
  sb_crash_check "$1" "$status" "$reports" "$from" "$log"
}

stop_services() {
  if [ -n "$SB_WINESERVER" ]; then
    # Named, not taken from the environment: only this run's own server and
    # programs end, whatever WINEPREFIX says by now.
    WINEPREFIX="$RUN/prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
    WINEPREFIX="$RUN/prefix" wineserver -w >/dev/null 2>&1 </dev/null || true
    sb_keep_reports "$RUN/prefix/drive_c/spriteblend/crashes.log"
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
