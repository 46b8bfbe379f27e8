#!/usr/bin/env bash
# usage: check_executable.sh program.exe objdump
set -u
exe="$1"
objdump="$2"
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
echo "ok: $exe"
