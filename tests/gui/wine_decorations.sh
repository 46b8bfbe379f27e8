#!/usr/bin/env bash
# Test fixture: with no window manager on the test display, Wine must draw
# captions and close boxes itself (X11 driver: Managed=N, Decorated=N).
# Programs started afterwards in the prefix see the keys.
set -u
log="${TMPDIR:-/tmp}/gui-wine-decorations.$$.log"
key='HKCU\Software\Wine\X11 Driver'
wine reg add "$key" /v Managed /t REG_SZ /d N /f >"$log" 2>&1 </dev/null &&
  wine reg add "$key" /v Decorated /t REG_SZ /d N /f >>"$log" 2>&1 </dev/null
rc=$?
[ $rc -eq 0 ] || cat "$log"
rm -f "$log"
exit $rc
