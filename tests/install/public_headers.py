"""The public headers as installed: each includes (with quotes) only public
headers, only the platform layer (core/platform*) compiles conditionally, and
none names an internal type or switch (the screen's state and waiting
drawings, the recording's records, the row kernels' test switch).

Usage: public_headers.py <include root> <header relative to it>..."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
CONDITIONAL = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b")
INTERNAL = re.compile(
    r"\b(GdiRecordedOperation|GdiRecordingContext|GdiRecordingDrawing|GdiRecordingTarget|kGdiRecorded\w*"
    r"|ScreenState|ScreenStateGet|ScreenRegionsState|ScreenRegionTarget|ScreenGate|PixelRowsLimit)\b")


def faults(root, headers):
    public = set(headers)
    found = []
    for header in headers:
        platform = header.startswith("core/platform")
        for number, line in enumerate((root / header).read_text().splitlines(), 1):
            include = INCLUDE.match(line)
            if include and include.group(1) not in public:
                found.append(f"{header}:{number}: includes {include.group(1)}, which is not a public header")
            if CONDITIONAL.match(line) and not platform:
                found.append(f"{header}:{number}: {line.strip()} outside the platform layer")
            internal = INTERNAL.search(line)
            if internal:
                found.append(f"{header}:{number}: names {internal.group(1)}, which is internal")
    return found


def main():
    root, headers = pathlib.Path(sys.argv[1]), sys.argv[2:]
    missing = [h for h in headers if not (root / h).is_file()]
    if missing or not headers:
        print(f"FAIL: no public headers at {root}: {missing or 'none named'}")
        return 1
    found = faults(root, headers)
    for fault in found:
        print(f"FAIL: {fault}")
    if not found:
        print(f"public_headers: {len(headers)} headers include only public ones, no conditionals outside the platform "
              "layer, no internal names")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
