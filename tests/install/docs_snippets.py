"""The getting-started page quotes the example's code as it stands: each
fenced block after a line "<!-- quoted from FILE [NAME] -->" is the code
between the two "// [NAME]" lines of examples/FILE, dedented, and every part
the example marks is quoted. The page so reads right as plain Markdown (a
repository browser shows it) and in the reference alike.

Usage: docs_snippets.py <page.md> <examples folder>"""
import pathlib
import re
import sys
import textwrap

QUOTE = re.compile(r"^<!-- quoted from (\S+) \[([\w-]+)\] -->$")
MARK = re.compile(r"^\s*// \[([\w-]+)\]\s*$")


def marked_parts(source):
    parts, open_name, lines = {}, None, []
    for line in source.read_text().splitlines():
        mark = MARK.match(line)
        if mark and open_name is None:
            open_name, lines = mark.group(1), []
        elif mark and mark.group(1) == open_name:
            parts[open_name] = textwrap.dedent("\n".join(lines)).strip("\n")
            open_name = None
        elif open_name is not None:
            lines.append(line)
    return parts


def faults(page, examples):
    found, quoted, sources = [], set(), {}
    lines = page.read_text().splitlines()
    if any(line.lstrip().startswith("\\snippet") for line in lines):
        found.append("the page still has \\snippet lines, which plain Markdown shows as they are")
    for number, line in enumerate(lines):
        quote = QUOTE.match(line)
        if not quote:
            continue
        file, name = quote.groups()
        if file not in sources:
            sources[file] = marked_parts(examples / file)
        if number + 1 >= len(lines) or not lines[number + 1].startswith("```"):
            found.append(f"line {number + 1}: the quote of {file} [{name}] is not followed by a fenced block")
            continue
        end = next((i for i in range(number + 2, len(lines)) if lines[i].startswith("```")), None)
        if end is None:
            found.append(f"line {number + 2}: the block is not closed")
            continue
        block = "\n".join(lines[number + 2:end]).strip("\n")
        if name not in sources[file]:
            found.append(f"line {number + 1}: {file} marks no part [{name}]")
        elif block != sources[file][name]:
            found.append(f"line {number + 1}: the quote of {file} [{name}] is not the example's code")
        quoted.add((file, name))
    for file, parts in sources.items():
        for name in parts:
            if (file, name) not in quoted:
                found.append(f"{file} marks [{name}], which the page does not quote")
    return found


def main():
    page, examples = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    found = faults(page, examples)
    for fault in found:
        print(f"FAIL: {fault}")
    if not found:
        print(f"docs_snippets: every quote in {page.name} is the example's code")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
