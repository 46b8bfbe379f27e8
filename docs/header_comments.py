#!/usr/bin/env python3
"""Doxygen's input filter for the runtime's headers: their plain // contract
comments become Doxygen comments: the header's opening block the file's
description, a comment above a declaration its description, and a comment
after a member on the same line that member's. Everything else, and the line
count, stays as it is, so Doxygen's line numbers are the header's."""
import re
import sys

TRAILING = re.compile(r"^(\s*[^/\s].*?[;,{])(\s*)//(?!/)\s?(.*)$")


def convert(lines):
    out, depth, opening = [], 0, True
    for line in lines:
        stripped = line.strip()
        if opening and stripped.startswith("//"):
            # The opening block, before the first line of code; \file at the
            # end of its first line, with no name, makes it this file's.
            text = stripped[2:].lstrip("/")
            out.append("//!" + text + (" \\file" if not out else ""))
            continue
        if stripped:
            opening = False
        if depth == 0 and stripped.startswith("//") and not stripped.startswith("///"):
            out.append(line.replace("//", "///", 1))
        else:
            trailing = TRAILING.match(line) if depth <= 1 else None
            out.append(f"{trailing.group(1)}{trailing.group(2)}///< {trailing.group(3)}" if trailing else line)
        code = line.split("//", 1)[0]
        depth += code.count("{") - code.count("}")
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        lines = source.read().splitlines()
    sys.stdout.write("\n".join(convert(lines)) + "\n")


if __name__ == "__main__":
    main()
