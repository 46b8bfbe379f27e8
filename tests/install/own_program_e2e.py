"""A program of one's own against a fresh install: installs a build into a new
prefix, builds examples/own_program against nothing but that prefix and runs
it under Wine.

Saving its first frame, its PNG file must hold the picture it loaded at its
place pixel for pixel, the ellipse, the rounded box and the turned text in
their colours and shapes on the clear colour. Run by hand, S saves the screen
once per press however long it is held, and Escape ends it with exit code 0.
Its failure mode must name the cause of each load that fails: a missing file,
an empty file, text named .png and a truncated PNG file; no libpng message
may reach stderr.

Usage: own_program_e2e.py <build dir> <own-program dir>"""
import math
import pathlib
import re
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import demo_view  # noqa: E402
from demo_view import WORK, fail, run  # noqa: E402
from example_e2e import install_and_build  # noqa: E402

# What examples/own_program/main.cpp draws on its 640 x 480 screen.
SCREEN = (640, 480)
BACKGROUND = (24, 32, 64)
PICTURE_AT = (32, 24)
ELLIPSE, ELLIPSE_COLOR = (460, 120, 120, 70), (40, 200, 80)  # centre, radii
BOX, BOX_RADIUS, BOX_COLOR = (48, 280, 240, 150), 32, (230, 180, 30)  # corner, size
TEXT_AT, TEXT_COLOR = (380, 440), (120, 200, 255)  # "Your own program" turned 30 degrees anticlockwise
TEXT_AREA = (370, 340, 180, 115)  # x, y, width, height that the turned text lies in
PICTURE_SIZE = (160, 120)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def png_bytes(width, height, rows):
    """An 8-bit RGB PNG file of rows of (r, g, b), unfiltered."""
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                + struct.pack(">I", zlib.crc32(kind + data)))
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_pixels(path):
    """Rows of (r, g, b) of an 8-bit RGB or RGBA PNG file, not interlaced (alpha dropped)."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is no PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color_type, _, _, interlace = header
    if depth != 8 or color_type not in (2, 6) or interlace:
        fail(f"{path}: bit depth {depth}, colour type {color_type}, interlace {interlace}: not 8-bit RGB(A)")
    channels = 3 if color_type == 2 else 4
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                estimate = left + up - corner
                nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up),
                              (abs(estimate - corner), 2, corner))[2]
                line[i] = (line[i] + nearest) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def picture_rows():
    """The loaded picture: every pixel of it differs from its neighbours."""
    w, h = PICTURE_SIZE
    return [[(x * 255 // (w - 1), y * 255 // (h - 1), (x * 37 + y * 101) % 256) for x in range(w)] for y in range(h)]


def start(exe, *args, name):
    """exe under Wine, its stdout and stderr in WORK/<name>.out and .err."""
    # Wine's helpers must not inherit a pipe: the output goes to files.
    subprocess.run(["wine", "cmd.exe", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    with open(WORK / f"{name}.out", "wb") as out, open(WORK / f"{name}.err", "wb") as err:
        return subprocess.Popen(["wine", str(exe), *args], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                cwd=exe.parent)


def finish(process, name, what, seconds=60):
    """Exit code, stdout and stderr of the process start() made under name."""
    try:
        code = process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        fail(f"{what}: the program did not end in {seconds} s")
    return code, (WORK / f"{name}.out").read_text(errors="replace"), (WORK / f"{name}.err").read_text(errors="replace")


def screen_faults(shot, picture):
    """Where the saved screen differs from what the program drew."""
    if (len(shot[0]), len(shot)) != SCREEN:
        return [f"the saved screen is {len(shot[0])} x {len(shot)}, not {SCREEN[0]} x {SCREEN[1]}"]
    found = []
    px, py = PICTURE_AT
    wrong = [(x, y) for y, row in enumerate(picture) for x, p in enumerate(row) if shot[py + y][px + x] != p]
    if wrong:
        x, y = wrong[0]
        found.append(f"{len(wrong)} pixels of the picture differ, first its ({x}, {y}): "
                     f"{shot[py + y][px + x]} instead of {picture[y][x]}")

    cx, cy, rx, ry = ELLIPSE
    bx, by, bw, bh = BOX
    r = BOX_RADIUS
    samples = [  # (x, y, colour, what)
        (cx, cy, ELLIPSE_COLOR, "the ellipse's centre"),
        *[(cx + dx * rx * 8 // 10, cy + dy * ry * 8 // 10, ELLIPSE_COLOR, "inside the ellipse")
          for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))],
        *[(cx + dx * (rx + 3), cy + dy * (ry + 3), BACKGROUND, "just outside the ellipse")
          for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))],
        *[(cx + dx * rx * 9 // 10, cy + dy * ry * 9 // 10, BACKGROUND, "a corner of the ellipse's bounds")
          for dx in (1, -1) for dy in (1, -1)],
        (bx + bw // 2, by + bh // 2, BOX_COLOR, "the box's middle"),
        *[(x, y, BOX_COLOR, "inside a corner of the box") for x in (bx + r, bx + bw - 1 - r)
          for y in (by + r, by + bh - 1 - r)],
        *[(x, y, BOX_COLOR, "the box's straight edge") for x, y in
          ((bx + bw // 2, by), (bx + bw // 2, by + bh - 1), (bx, by + bh // 2), (bx + bw - 1, by + bh // 2))],
        # Corners of radius 32 leave out (6, 6) from the box's corner and
        # hold (13, 13), on the diagonal: a radius of half or twice that does not.
        *[(x, y, BACKGROUND, "the box's rounded-off corner") for x in (bx, bx + 6, bx + bw - 7, bx + bw - 1)
          for y in (by, by + 6, by + bh - 7, by + bh - 1) if (x - bx in (0, bw - 1)) == (y - by in (0, bh - 1))],
        *[(x, y, BOX_COLOR, "the box's rounded corner") for x in (bx + 13, bx + bw - 14)
          for y in (by + 13, by + bh - 14)],
        *[(x, y, BACKGROUND, "just outside the box") for x, y in
          ((bx - 2, by + bh // 2), (bx + bw + 1, by + bh // 2), (bx + bw // 2, by - 2), (bx + bw // 2, by + bh + 1))],
        *[(x, y, BACKGROUND, "the clear colour") for x, y in ((0, 0), (SCREEN[0] - 1, 0), (0, SCREEN[1] - 1),
                                                             (SCREEN[0] - 1, SCREEN[1] - 1), (320, 240),
                                                             (px - 1, py), (px, py - 1))],
    ]
    for x, y, color, what in samples:
        if shot[y][x] != color:
            found.append(f"{what} ({x}, {y}) is {shot[y][x]}, not {color}")

    # The areas, as a drawing of the right shape gives them within a pixel of
    # the edge: a box of the ellipse's bounds, or corners of another radius,
    # miss them by more.
    count = lambda color: sum(p == color for row in shot for p in row)
    for what, color, area, perimeter in (
            ("ellipse", ELLIPSE_COLOR, math.pi * rx * ry, math.pi * (rx + ry) * 2),
            ("rounded box", BOX_COLOR, bw * bh - (4 - math.pi) * r * r, 2 * (bw + bh))):
        n = count(color)
        if abs(n - area) > perimeter:
            found.append(f"the {what} has {n} pixels of its colour, not {area:.0f} within {perimeter:.0f}")

    text = [(x, y) for y, row in enumerate(shot) for x, p in enumerate(row) if p == TEXT_COLOR]
    ax, ay, aw, ah = TEXT_AREA
    outside = [(x, y) for x, y in text if not (ax <= x < ax + aw and ay <= y < ay + ah)]
    if len(text) < 150:
        found.append(f"the text has {len(text)} pixels of its colour")
    elif outside:
        found.append(f"{len(outside)} pixels of the text's colour lie outside {TEXT_AREA}, first {outside[0]}")
    else:
        # Turned anticlockwise about its start, the text climbs to the right.
        xs = sorted(x for x, _ in text)
        third = (xs[-1] - xs[0]) // 3
        left = [y for x, y in text if x < xs[0] + third]
        right = [y for x, y in text if x > xs[-1] - third]
        height = max(y for _, y in text) - min(y for _, y in text)
        if height < 50 or sum(left) / len(left) < sum(right) / len(right) + 30:
            found.append(f"the text is not turned 30 degrees anticlockwise: {height} pixels high, its left third "
                         f"at y {sum(left) / len(left):.0f}, its right third at {sum(right) / len(right):.0f}")
        if min(xs) < TEXT_AT[0] - 12 or max(y for _, y in text) > TEXT_AT[1] + 12:
            found.append(f"the text does not start at {TEXT_AT}")
    return found


def check_screen(path, picture, what):
    found = screen_faults(png_pixels(path), picture)
    if found:
        fail(f"{what}: " + "; ".join(found) + f" (file {path})")


def saved(path):
    """The saved screen once the file is whole, or None."""
    try:
        return png_pixels(path) if path.stat().st_size else None
    except (OSError, zlib.error, struct.error, TypeError, IndexError):
        return None


def wait_saved(path, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        shot = saved(path)
        if shot:
            return shot
        time.sleep(0.2)
    fail(what)


class Program(demo_view.Demo):
    """The program under Wine with its arguments, with the demo's focus and Escape."""

    def __init__(self, exe, *args):
        self.process = start(exe, *args, name="keys")
        demo_view.STARTED.append(self)
        for _ in range(300):
            found = run("xdotool", "search", "--onlyvisible", "--name", "^own program$").split()
            if found:
                self.window = found[0]
                return
            if self.process.poll() is not None:
                fail(f"the program ended before its window appeared (exit code {self.process.returncode})")
            time.sleep(0.1)
        fail("no window named 'own program'")


def check_keys(exe, picture_file, picture):
    """S saves once per press, held or not; Escape ends the program."""
    output = WORK / "keys.png"
    program = Program(exe, windows_path(picture_file), windows_path(output))
    time.sleep(1)
    if output.exists():
        fail("the program saved the screen before S was pressed")
    program.focus()
    run("xdotool", "keydown", "s")
    try:
        first = wait_saved(output, "S held down saved no screen")
        output.unlink()
        time.sleep(1.5)  # many frames with S still down
    finally:
        run("xdotool", "keyup", "s")
    found = screen_faults(first, picture)
    if found:
        fail("the screen S saved: " + "; ".join(found))
    if output.exists():
        fail("S held down saved the screen again: a press must save once")
    time.sleep(0.5)
    program.focus()
    run("xdotool", "keydown", "s")
    try:
        wait_saved(output, "a second press of S saved no screen")
    finally:
        run("xdotool", "keyup", "s")
    code = program.end_with_escape()
    if code != 0:
        fail(f"Escape ended the program with exit code {code}")


def check_failures(exe, picture_file, picture_bytes):
    """Each failed load names its cause; the four texts differ."""
    files = {"missing": WORK / "missing.png", "empty": WORK / "empty.png", "text": WORK / "text.png",
             "truncated": WORK / "truncated.png"}
    files["empty"].write_bytes(b"")
    files["text"].write_text("This is a text file, not a picture.\n")
    files["truncated"].write_bytes(picture_bytes[:len(picture_bytes) // 2])  # cut in the middle of IDAT
    names = {kind: windows_path(path) for kind, path in files.items()}
    expected = {  # what each text must contain besides the file's name
        "missing": r"cannot open .* for reading: .*(not found|No such file)",
        "empty": r"\bempty\b",
        "text": r"not a picture",
        "truncated": r"\btruncated\b",
    }
    order = ["missing", "empty", "text", "truncated"]
    code, out, err = finish(start(exe, "--failures", windows_path(picture_file), *(names[k] for k in order),
                                  name="failures"), "failures", "the failure mode")
    lines = out.splitlines()
    if code != 0 or len(lines) != 1 + len(order):
        fail(f"the failure mode ended with exit code {code} and printed {lines}")
    if lines[0] != "loaded":
        fail(f"the good picture did not load: {lines[0]}")
    texts = dict(zip(order, lines[1:]))
    for kind in order:
        print(f"{kind}: {texts[kind]}")
        if names[kind] not in texts[kind]:
            fail(f"the {kind} file's failure does not name it ({names[kind]}): {texts[kind]!r}")
        if not re.search(expected[kind], texts[kind], re.IGNORECASE):
            fail(f"the {kind} file's failure does not say /{expected[kind]}/: {texts[kind]!r}")
    if len(set(texts.values())) != len(texts):
        fail(f"two failures read the same: {texts}")
    # libpng's own handlers print "libpng error: ..." and "libpng warning: ...".
    leaked = [line for line in err.splitlines() if "png" in line.lower()]
    if leaked:
        fail(f"the loads wrote to stderr: {leaked[:4]}")


def main():
    build, project = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    exe = install_and_build(build, project, "own_program")
    picture = picture_rows()
    picture_file = WORK / "picture.png"
    picture_bytes = png_bytes(*PICTURE_SIZE, picture)
    picture_file.write_bytes(picture_bytes)

    output = WORK / "once.png"
    code, out, err = finish(start(exe, "--once", windows_path(picture_file), windows_path(output), name="once"),
                            "once", "the saving run")
    if code != 0 or not output.exists():
        fail(f"the saving run ended with exit code {code}, {'a' if output.exists() else 'no'} file, "
             f"stdout {out!r}, stderr {err[-2000:]!r}")
    check_screen(output, picture, "the saved first frame")

    check_keys(exe, picture_file, picture)
    check_failures(exe, picture_file, picture_bytes)
    print("own_program_e2e: built against the prefix alone; the saved screen holds the picture and the shapes; "
          "S saves once per press; each failed load names its cause")


if __name__ == "__main__":
    main()
