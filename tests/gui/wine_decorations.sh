#!/usr/bin/env bash
# Test fixture: with no window manager on the test display, Wine must draw
# captions and close boxes itself (X11 driver: Managed=N, Decorated=N).
# Programs started afterwards in the prefix see the keys.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"
log="${TMPDIR:-/tmp}/gui-wine-decorations.$$.log"
sb_wine_decorations N >"$log" 2>&1 </dev/null
rc=$?
[ $rc -eq 0 ] || cat "$log"
rm -f "$log"
exit $rc
