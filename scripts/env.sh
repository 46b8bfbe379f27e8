# Shared by the scripts: paths, the Wine environment, and each run's own
# folder, Wine prefix, wineserver and display. Reading this file changes
# nothing; sb_begin makes the run's folder. Every function and variable it
# defines is named sb_... or SB_....
SB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SB_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/spriteblend"
# The prepared prefix every run copies its own from (scripts/setup makes it).
# Nothing runs in it, so no run can disturb another through it. Its
# .spriteblend-ready holds SB_TEMPLATE_VERSION, which changes with what
# scripts/setup puts into it: a template or build folder prefix with another
# is made anew (2: the crash reports below).
SB_TEMPLATE="$SB_CACHE/wineprefix-template"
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
  *":$SB_CACHE/wine-tree/bin:"*) ;;
  *) export PATH="$SB_CACHE/wine-tree/bin:$PATH" ;;
esac
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# No Mesa shader disk cache: with it, a program now and then hung in exit(),
# Mesa's exit handler waiting in pthread_join (seen: 5 of 225 runs of the
# example, arrow keys then Escape, until the wineserver killed them; 0 of 222
# with the cache off). It would only fill ~/.cache/mesa_shader_cache anyway.
export MESA_SHADER_CACHE_DISABLE=true

SB_NAME="${SB_NAME:-$(basename "$0")}"
SB_RUN=""
SB_XVFB_PID=""
SB_WINESERVER=""
# How many finished runs of one script keep their folders (their logs).
SB_RUNS_KEPT=3

# Stops with an error naming the script and the variable when the cache
# folder cannot be made or written.
sb_check_cache() {
  if ! mkdir -p "$SB_CACHE" 2>/dev/null || [ ! -w "$SB_CACHE" ]; then
    echo "$SB_NAME: error: cannot use the cache folder $SB_CACHE (XDG_CACHE_HOME=${XDG_CACHE_HOME-(unset)}, HOME=$HOME); set XDG_CACHE_HOME to a writable folder" >&2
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

# sb_prefix_in_use PREFIX: whether a process (a wineserver, a program, an
# orphan of a killed run) still runs in the Wine prefix: one whose
# environment names it. Only reads /proc; nothing is signalled.
sb_prefix_in_use() {
  # Environments are 0-separated; a process that ends meanwhile is no error.
  grep -qzxF "WINEPREFIX=$1" /proc/[0-9]*/environ 2>/dev/null
}

# sb_begin NAME: this run's folder, SB_RUN=$SB_ROOT/build/runs/NAME.PID,
# which holds its logs and, once sb_start_wine has run, its Wine prefix; its
# .owner names the script's start time, so a folder whose script has ended
# is known. (Not a lock: Wine's helper processes inherit every descriptor and
# may outlive the run.) Of the finished runs of NAME, the newest few keep
# their logs; what one that was killed left (its X server, its prefix) goes
# once nothing runs in its prefix any more. Nothing of another run is ended:
# while a killed run's wineserver or programs (its orphans) live on, its
# folder stays as it is, for a later run to clear.
sb_begin() {
  SB_NAME="$1"
  sb_check_cache
  local runs="$SB_ROOT/build/runs" old started xvfb_pid xvfb_started n=0
  SB_RUN="$runs/$1.$$"
  mkdir -p "$SB_RUN" || { echo "$SB_NAME: error: cannot make the run folder $SB_RUN" >&2; exit 1; }
  # For cmake/wine-run under scripts/test: where a test's crash report goes.
  # (Not SB_RUN itself, which every reader of this file starts empty.)
  export SB_CRASH_LOGS="$SB_RUN"
  sb_started $$ >"$SB_RUN/.owner.new" && mv "$SB_RUN/.owner.new" "$SB_RUN/.owner"
  while IFS= read -r old; do
    [ "$old" != "$SB_RUN" ] || continue
    # Finished: its process is gone, or the number is another process's now.
    started="$(sb_started "${old##*.}")" || started=""
    [ -z "$started" ] || { [ -f "$old/.owner" ] && [ "$started" != "$(cat "$old/.owner")" ]; } || continue
    n=$((n + 1))
    if [ -d "$old/prefix" ] && sb_prefix_in_use "$old/prefix"; then
      continue
    fi
    # What a killed run left and nothing uses: its X server (the process it
    # recorded, by start time), its prefix.
    if [ -f "$old/xvfb" ]; then
      read -r xvfb_pid xvfb_started <"$old/xvfb" || true
      [ "$(sb_started "$xvfb_pid")" != "$xvfb_started" ] || kill "$xvfb_pid" 2>/dev/null || true
      rm -f "$old/xvfb"
    fi
    rm -rf "$old/prefix"
    [ $n -le $SB_RUNS_KEPT ] || rm -rf "$old"
  done < <(ls -1dt "$runs/$1".* 2>/dev/null)
}

# sb_start_run NAME: sb_begin NAME for a run that starts services: whatever
# ends it, sb_stop_services ends what it started; INT and TERM end it with
# 130 and 143.
sb_start_run() {
  sb_begin "$1"
  trap sb_stop_services EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# sb_setup: scripts/setup, then on with the programs it installed ("wine" is
# the private tree's once setup has made it).
sb_setup() {
  bash "$SB_ROOT/scripts/setup" || return
  hash -r
}

# sb_setup_lock WHAT [ARGS]: unless this process holds it already, runs the
# script again with ARGS under the cache's lock, which scripts/setup and
# scripts/wine-fix hold while they run, saying "WHAT is running" while
# another holds it. The lock is held by flock alone: Wine's helper processes
# inherit every descriptor and may outlive the run.
sb_setup_lock() {
  [ -z "${SB_SETUP_LOCKED:-}" ] || return 0
  local what="$1"
  shift
  flock -n "$SB_CACHE/setup.lock" true ||
    echo "$SB_NAME: $what is running for $SB_CACHE; waiting for it to finish"
  SB_SETUP_LOCKED=1 exec flock -o "$SB_CACHE/setup.lock" bash "$0" "$@"
}

# sb_usage: the script's usage, its leading comment block (the lines after
# "#!" up to the first that is not a comment) without the "# ".
sb_usage() {
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
}

# sb_only_help [ARGS]: for a script whose only argument is --help (or -h):
# its usage and exit 0 for that, for any other an error naming it and exit 2.
sb_only_help() {
  local arg
  for arg in "$@"; do
    case "$arg" in
      -h | --help) sb_usage; exit 0 ;;
      *) echo "$SB_NAME: unknown argument $arg (see --help)" >&2; exit 2 ;;
    esac
  done
}

# sb_wine_decorations Y|N [PROGRAM.exe]: whether the window manager (Y) or
# Wine itself (N, for a display without one) draws the windows' captions and
# close boxes: Wine's X11 driver keys Managed and Decorated, for every
# program in WINEPREFIX or for PROGRAM.exe alone.
sb_wine_decorations() {
  local key='HKCU\Software\Wine\X11 Driver'
  [ -z "${2:-}" ] || key='HKCU\Software\Wine\AppDefaults\'"$2"'\X11 Driver'
  wine reg add "$key" /v Managed /t REG_SZ /d "$1" /f && wine reg add "$key" /v Decorated /t REG_SZ /d "$1" /f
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

# sb_heartbeat SECONDS COMMAND [ARGS]: in the background, every SECONDS,
# COMMAND ARGS with the seconds since the start added, until
# sb_heartbeat_stop. The beat holds no build lock of the caller's.
SB_HEARTBEAT=""
sb_heartbeat() {
  local period="$1"
  shift
  (
    [ -z "$SB_BUILD_LOCK" ] || exec {SB_BUILD_LOCK}>&-
    s=0
    while sleep "$period" >/dev/null 2>&1 </dev/null; do
      s=$((s + period))
      "$@" "$s"
    done
  ) &
  SB_HEARTBEAT=$!
}
sb_heartbeat_stop() {
  [ -n "$SB_HEARTBEAT" ] || return 0
  kill "$SB_HEARTBEAT" 2>/dev/null || true
  wait "$SB_HEARTBEAT" 2>/dev/null || true
  SB_HEARTBEAT=""
}

# sb_build_beat PRESET LOG SECONDS: how far the build is, as far as its log
# tells.
sb_build_beat() {
  echo "$SB_NAME: still building $1 after $3 s: $(grep -o '^\[[0-9]*/[0-9]*\]' "$2" 2>/dev/null | tail -n 1)"
}

# sb_build_preset PRESET DIR [cmake --build arguments]: configures PRESET into
# DIR and builds it under DIR's lock, the output in $SB_RUN/build-PRESET.log; a
# line every 30 s tells how far the build is, and a failure prints the log's
# end.
sb_build_preset() {
  local preset="$1" dir="$2" log="$SB_RUN/build-$1.log" rc=0
  shift 2
  sb_build_lock "$dir"
  echo "$SB_NAME: building $preset in $dir (log: $log)"
  sb_heartbeat 30 sb_build_beat "$preset" "$log"
  { cmake --preset "$preset" -B "$dir" && cmake --build "$dir" "$@"; } >"$log" 2>&1 </dev/null || rc=$?
  sb_heartbeat_stop
  sb_build_unlock
  if [ $rc -ne 0 ]; then
    tail -n 60 "$log"
    echo "$SB_NAME: the $preset build failed (log: $log)" >&2
  fi
  return $rc
}

# sb_start_xvfb [DEPTH]: an X server of our own on a free display number
# (1280x1024, 24 bits unless DEPTH is given); exports DISPLAY.
sb_start_xvfb() {
  local depth="${1:-24}" n log=/dev/null
  [ -z "$SB_RUN" ] || log="$SB_RUN/xvfb.log"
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
        [ -z "$SB_RUN" ] || echo "$SB_XVFB_PID $(sb_started "$SB_XVFB_PID")" >"$SB_RUN/xvfb"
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

# sb_start_wineserver LOG [-pN]: a wineserver for WINEPREFIX (persistent unless
# -pN: it ends N seconds after its last program), started before any program
# so that its output (at its end it lists the objects it still holds) goes to
# LOG, never to a program's stderr or to a pipe someone reads. Does nothing
# when one already runs there.
sb_start_wineserver() {
  wineserver "${2:--p}" >>"$1" 2>&1 </dev/null || true
}

# sb_template_ready: whether the template is there and of this clone's
# version, saying what to do when not.
sb_template_ready() {
  if [ ! -f "$SB_TEMPLATE/.spriteblend-ready" ]; then
    echo "$SB_NAME: error: no prepared Wine prefix in $SB_TEMPLATE; run scripts/setup" >&2
    return 1
  fi
  if [ "$(cat "$SB_TEMPLATE/.spriteblend-ready")" != "$SB_TEMPLATE_VERSION" ]; then
    echo "$SB_NAME: error: the Wine prefix in $SB_TEMPLATE is from an older scripts/setup (a crash would wait for its dialog); run scripts/setup" >&2
    return 1
  fi
}

# sb_start_wine: this run's own Wine prefix, a copy of the template in
# $SB_RUN/prefix, and its own persistent wineserver; sb_stop_services ends that
# server only and removes the prefix (what a crash report no wrapper took
# says goes to $SB_RUN/crash.log first).
sb_start_wine() {
  sb_template_ready || return 1
  rm -rf "$SB_RUN/prefix"
  cp -a "$SB_TEMPLATE" "$SB_RUN/prefix" || { echo "$SB_NAME: error: cannot copy $SB_TEMPLATE to $SB_RUN/prefix" >&2; return 1; }
  export WINEPREFIX="$SB_RUN/prefix"
  sb_start_wineserver "$SB_RUN/wineserver.log"
  SB_WINESERVER=1
}

# sb_use_build_prefix: for Wine programs that a caller starts without a prefix
# of its own (ctest run by hand): WINEPREFIX when set, else the build
# folder's prefix for this template version, $SB_BUILD_PREFIX-v<version>
# (CTest sets SB_BUILD_PREFIX), copied from the template the first time.
# Every ctest run by hand in the build folder shares it, so a new template
# version gets a prefix of its own instead of ending another run's server
# in the old one; an older one goes once nothing runs in it.
sb_use_build_prefix() {
  [ -z "${WINEPREFIX:-}" ] || return 0
  if [ -z "${SB_BUILD_PREFIX:-}" ]; then
    echo "$SB_NAME: error: neither WINEPREFIX nor SB_BUILD_PREFIX is set" >&2
    return 1
  fi
  local prefix="$SB_BUILD_PREFIX-v$SB_TEMPLATE_VERSION" old
  if [ ! -f "$prefix/.spriteblend-ready" ]; then
    (
      flock 9
      [ ! -f "$prefix/.spriteblend-ready" ] || exit 0
      sb_template_ready || exit 1
      rm -rf "$prefix.new"
      cp -a "$SB_TEMPLATE" "$prefix.new" && mv "$prefix.new" "$prefix"
      for old in "$SB_BUILD_PREFIX" "$SB_BUILD_PREFIX"-v*; do
        [ "$old" != "$prefix" ] && [ -d "$old" ] && [ "${old%.new}" = "$old" ] || continue
        sb_prefix_in_use "$old" || rm -rf "$old"
      done
    ) 9>"$SB_BUILD_PREFIX.lock" || return 1
  fi
  export WINEPREFIX="$prefix"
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
# go to $SB_RUN/crash.log before the prefix goes, and stderr says so.
sb_keep_reports() {
  local report what
  [ -s "$1" ] || return 0
  report="$(sb_untaken <"$1")"
  [ -n "$report" ] || return 0
  printf '%s\n' "$report" >>"$SB_RUN/crash.log"
  what="$(grep -m 1 '^Unhandled exception: ' <<<"$report" | cut -c 22- | sed 's/ in [0-9]*-bit code.*//')"
  echo "$SB_NAME: note: a Wine program of this run crashed (${what:-no exception named}); Wine's report is in $SB_RUN/crash.log" >&2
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

sb_stop_services() {
  if [ -n "$SB_WINESERVER" ]; then
    # Named, not taken from the environment: only this run's own server and
    # programs end, whatever WINEPREFIX says by now.
    WINEPREFIX="$SB_RUN/prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
    WINEPREFIX="$SB_RUN/prefix" wineserver -w >/dev/null 2>&1 </dev/null || true
    sb_keep_reports "$SB_RUN/prefix/drive_c/spriteblend/crashes.log"
    rm -rf "$SB_RUN/prefix"
    SB_WINESERVER=""
  fi
  if [ -n "$SB_XVFB_PID" ]; then
    kill "$SB_XVFB_PID" 2>/dev/null || true
    wait "$SB_XVFB_PID" 2>/dev/null || true
    SB_XVFB_PID=""
    [ -z "$SB_RUN" ] || rm -f "$SB_RUN/xvfb"
  fi
}
