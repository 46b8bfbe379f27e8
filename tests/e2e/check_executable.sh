#!/usr/bin/env bash
# usage: check_executable.sh program.exe objdump compile_commands.json source-dir
set -u
exe="$1"
objdump="$2"
commands="$3"
source_dir="$4"
fail() { echo "FAIL: $*"; exit 1; }

file "$exe" | grep -q 'PE32 executable (GUI) Intel 80386' || fail "not a 32-bit GUI PE: $(file "$exe")"

# Only system DLLs may be imported.
allowed='^(KERNEL32|USER32|GDI32|COMCTL32|OLE32|OLEAUT32|ADVAPI32|SHELL32|msvcrt|MSIMG32|WINMM|IMM32)\.dll$'
while read -r dll; do
  echo "$dll" | grep -qiE "$allowed" || fail "imports a non-system DLL: $dll"
done < <("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')

# Exactly one resource: type 24 (manifest), number 1.
rsrc="$("$objdump" -p "$exe" | sed -n '/The .rsrc Resource Directory section/,/Resources start/p')"
[ "$(echo "$rsrc" | grep -c 'Type Table')" -eq 1 ] || fail "no resource directory"
echo "$rsrc" | grep -q 'Type Table:.*IDs: 1$' || fail "more than one resource type"
echo "$rsrc" | grep -q 'Entry: ID: 0x000018' || fail "no manifest resource (type 24)"
echo "$rsrc" | grep -q 'Name Table:.*IDs: 1$' || fail "more than one manifest"
echo "$rsrc" | grep -q 'Entry: ID: 0x000001,' || fail "the manifest is not number 1"

# The manifest names the application and asks for common controls 6.
strings -e l "$exe" >/dev/null
grep -aq 'CompanyName.ProductName.YourApp' "$exe" || fail "manifest identity missing"
grep -aq 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$exe" || fail "common controls dependency missing"

# Shipped as a release: no debug sections, and every object of the program
# and its runtime compiled with optimisation (-O2, -O3 or -Os as the last -O
# option), as the build's compile database records the commands.
sections="$("$objdump" -h "$exe")" || fail "objdump -h failed"
debug="$(echo "$sections" | awk '$2 ~ /^\.debug/ {print $2}' | tr '\n' ' ')"
[ -z "$debug" ] || fail "debug sections: $debug"
python3 - "$commands" "$source_dir" <<'PY' || fail "not optimised"
import json, shlex, sys
entries = json.load(open(sys.argv[1]))
ours = [e for e in entries if e["file"].startswith((sys.argv[2] + "/app/", sys.argv[2] + "/runtime/"))
        and e["file"].endswith((".c", ".cpp"))]
levels = {}
for e in ours:
    flags = [a for a in e.get("arguments") or shlex.split(e["command"]) if a.startswith("-O")]
    levels.setdefault(flags[-1] if flags else "no -O", []).append(e["file"])
slow = {level: files for level, files in levels.items() if level not in ("-O2", "-O3", "-Os")}
if not any(e["file"].endswith("/app/main.cpp") for e in ours) or slow:
    print({level: files[:3] for level, files in slow.items()} or "app/main.cpp is not in the compile database")
    sys.exit(1)
PY
echo "ok: $exe"
