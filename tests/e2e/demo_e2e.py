"""The demo from outside, as a person meets it: started under Wine on the test
display, looked at through screenshots, driven with xdotool.

usage: demo_e2e.py <program.exe> <test>   (tests: window, escape, close, file)
"""
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TITLE = "Sprite3DBlendingMode()"
WORK = pathlib.Path(tempfile.mkdtemp(prefix="demo-e2e-"))


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def run(*args):
    """A short X tool; its output is ours to read (no Wine process is started)."""
    return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout


class Demo:
    def __init__(self, exe):
        # Wine's helpers must not inherit a pipe: the output goes to a file.
        log = open(WORK / "demo.log", "wb")
        subprocess.run(["wine", "cmd.exe", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.process = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.window = None
        for _ in range(300):
            found = run("xdotool", "search", "--onlyvisible", "--name", r"^Sprite3DBlendingMode\(\)$").split()
            if found:
                self.window = found[0]
                break
            if self.process.poll() is not None:
                fail(f"the program ended before its window appeared (exit code {self.process.returncode})")
            time.sleep(0.1)
        if not self.window:
            self.kill()
            fail("no window titled " + TITLE)
        self.wait_for_frames()

    def geometry(self):
        info = run("xwininfo", "-id", self.window)
        value = lambda key: int(info.split(key)[1].split()[0])
        return (value("Absolute upper-left X:"), value("Absolute upper-left Y:"),
                value("Width:"), value("Height:"))

    def screenshot(self, name):
        """The window's pixels as rows of (r, g, b)."""
        x, y, w, h = self.geometry()
        path = WORK / f"{name}.ppm"
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", str(path)],
                       check=True, timeout=60)
        data = path.read_bytes()
        header, pos = [], 0
        while len(header) < 4:  # P6 width height maxval, 8 bits per channel
            end = data.index(b"\n", pos)
            if data[pos:pos + 1] != b"#":
                header.extend(data[pos:end].split())
            pos = end + 1
        width, height = int(header[1]), int(header[2])
        pixels = data[pos:]
        return [[tuple(pixels[(r * width + c) * 3:(r * width + c) * 3 + 3]) for c in range(width)]
                for r in range(height)]

    def wait_for_frames(self):
        """Until the client's upper band shows the black of a drawn frame."""
        for _ in range(200):
            if self.client(self.screenshot("ready")):
                return
            time.sleep(0.2)
        self.kill()
        fail("the window never showed a frame")

    def client(self, shot):
        """The client area's origin: the black band starts at client (0, 0)."""
        h, w = len(shot), len(shot[0])
        top = next((r for r in range(min(h, 60)) if shot[r][w - 12] == (0, 0, 0)), None)
        if top is None:
            return None
        row = shot[top + 2]
        left = next((c for c in range(min(w, 40)) if row[c] == (0, 0, 0)), None)
        if left is None:
            return None
        return left, top

    def end_with_escape(self):
        # Keys reach DirectInput only some seconds after the window appears.
        for _ in range(240):
            if self.process.poll() is not None:
                break
            run("xdotool", "windowfocus", self.window)
            run("xdotool", "key", "Escape")
            time.sleep(0.25)
        return self.wait_exit()

    def wait_exit(self, seconds=20):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.kill()
            fail("the program did not end")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()


def no_process_left(exe):
    """No Wine process of this program is left (Wine names it by its path)."""
    name = pathlib.PureWindowsPath("Z:" + exe.replace("/", "\\"))
    for _ in range(50):
        programs = [line.split()[0] for line in run("ps", "-eo", "args").splitlines() if line.strip()]
        if not any(p.lower() == str(name).lower() or p == exe for p in programs):
            return
        time.sleep(0.1)
    fail("a process of the program was left behind")


def test_window(exe):
    demo = Demo(exe)
    shot = demo.screenshot("window")
    left, top = demo.client(shot)
    x, y, w, h = demo.geometry()
    # The client area: a 1040-pixel black band at the top, black down to 379,
    # white from 380 to 759 (the screen), the controls' strip under it.
    row = shot[top + 2]
    run_length = 0
    while left + run_length < w and row[left + run_length] == (0, 0, 0):
        run_length += 1
    if run_length != 1040:
        fail(f"the screen's top row is {run_length} pixels wide, not 1040")
    column = [shot[r][left + 1038] for r in range(top, top + 760)]
    if any(p != (0, 0, 0) for p in column[:380]) or any(p != (255, 255, 255) for p in column[380:]):
        fail("the screen's right column is not black above y 380 and white below")
    border = left
    bottom = h - top - 800
    if not (0 <= border <= 10 and bottom == border and w == 1040 + 2 * border):
        fail(f"the client area is not 1040x800 inside the frame (frame {w}x{h}, client at {left},{top})")
    screen_w, screen_h = (int(v) for v in run("xdotool", "getdisplaygeometry").split())
    if abs((x + w / 2) - screen_w / 2) > 1 or abs((y + h / 2) - screen_h / 2) > 1:
        fail(f"the window ({x},{y} {w}x{h}) is not centred on the {screen_w}x{screen_h} display")
    if demo.end_with_escape() != 0:
        fail("Escape did not end the program with exit code 0")
    no_process_left(exe)


def test_escape(exe):
    demo = Demo(exe)
    code = demo.end_with_escape()
    if code != 0:
        fail(f"exit code {code} after Escape")
    no_process_left(exe)


def test_close(exe):
    demo = Demo(exe)
    x, y, w, h = demo.geometry()
    shot = demo.screenshot("close")
    left, top = demo.client(shot)
    # The close box sits at the right end of the caption above the client area.
    for _ in range(10):
        run("xdotool", "mousemove", str(x + w - left - 10), str(y + top // 2), "click", "1")
        time.sleep(0.5)
        if demo.process.poll() is not None:
            break
    code = demo.wait_exit()
    if code != 0:
        fail(f"exit code {code} after the close box")
    no_process_left(exe)


ARROW_CLASSES = {
    (0, 0, 0, 0): "background",
    (255, 255, 255, 255): "outline",
    (255, 0, 0, 96): "left half",
    (176, 78, 78, 155): "dividing line",
    (128, 128, 128, 255): "right half",
}


def test_file(exe):
    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    for old in prefix.glob("drive_c/users/*/**/Temp/bug.png"):
        old.unlink()
    demo = Demo(exe)
    demo.end_with_escape()
    found = list(prefix.glob("drive_c/users/*/**/Temp/bug.png"))
    if len(found) != 1:
        fail(f"bug.png in Wine's temporary directory: {found}")
    data = found[0].read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("bug.png has no PNG signature")
    chunks, pos, idat = [], 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        chunks.append(kind.decode())
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        if kind == b"IDAT":
            idat += body
        pos += 12 + length
    if chunks[0] != "IHDR" or chunks[-1] != "IEND" or set(chunks[1:-1]) != {"IDAT"}:
        fail(f"bug.png's chunks are {chunks}")
    if ihdr[:5] != (100, 100, 8, 6, 0):
        fail(f"bug.png's header is {ihdr}, not 100x100 8-bit RGBA")
    raw = zlib.decompress(idat)
    picture = []
    for r in range(100):
        line = raw[r * 401:(r + 1) * 401]
        if line[0] != 0:
            fail(f"row {r} of bug.png is filtered")
        picture.append([tuple(line[1 + 4 * c:5 + 4 * c]) for c in range(100)])
    for r, row in enumerate(picture):
        for c, p in enumerate(row):
            if p not in ARROW_CLASSES:
                fail(f"pixel {c},{r} of bug.png is {p}, no colour of the arrow")
    # The arrow's shape: apex near the top centre, the dividing column, both halves.
    expect = [((50, 40), "dividing line"), ((30, 70), "left half"), ((70, 70), "right half"),
              ((2, 2), "background"), ((50, 92), "background"), ((50, 5), "outline")]
    for (c, r), name in expect:
        if ARROW_CLASSES[picture[r][c]] != name:
            fail(f"pixel {c},{r} of bug.png is {ARROW_CLASSES[picture[r][c]]}, not {name}")
    for r in range(6, 85):
        if ARROW_CLASSES[picture[r][50]] != "dividing line":
            fail(f"pixel 50,{r} of bug.png is not the dividing line")


if __name__ == "__main__":
    program, test = sys.argv[1], sys.argv[2]
    {"window": test_window, "escape": test_escape, "close": test_close, "file": test_file}[test](program)
    print(f"ok: {test}")
