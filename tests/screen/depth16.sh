#!/usr/bin/env bash
# Runs a Windows test executable on a private Xvfb of 16 bits per pixel,
# through the project's Wine runner; its exit code is the test's.
set -u
SB_NAME=depth16
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"
exe="$1"
shift
trap sb_stop_services EXIT
sb_start_xvfb 16 || exit 1
"$SB_ROOT/cmake/wine-run" "$exe" "$@"
