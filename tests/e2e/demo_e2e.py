"""The demo from outside, as a person meets it: started under Wine on the test
display, looked at through screenshots, driven with xdotool.

usage: demo_e2e.py <program.exe> <test> <label_text.exe> [<frames, for soak>]
(tests: window, escape, close, file, rotation, alpha, spin, tab, blend, soak)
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


STARTED = []  # every program started, killed when a test fails


def fail(message):
    print(f"FAIL: {message}")
    for demo in STARTED:
        demo.kill()
    sys.exit(1)


def run(*args):
    """A short X tool; its output is ours to read (no Wine process is started)."""
    return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout


class Demo:
    def __init__(self, exe, environment=None):
        # Wine's helpers must not inherit a pipe: the output goes to a file.
        self.log = WORK / "demo.log"
        log = open(self.log, "wb")
        subprocess.run(["wine", "cmd.exe", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.process = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        env={**os.environ, **(environment or {})})
        STARTED.append(self)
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
            self.process.wait(timeout=30)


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
    faults = label_faults([r[left:left + 1040] for r in shot[top:top + 800]], 5, reference_labels([5]))
    if faults:
        fail(f"labels differ from the text rendered the same way: {faults[:4]}")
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


def arrow_circles():
    """Client-area circles that the two turning arrows of every cell stay in."""
    circles = []
    for band in range(2):
        for row in range(2):
            for column in range(8):
                x, y = column * 125, row * 170 + band * 390
                circles += [(x + 70, y + 80), (x + 90, y + 100)]
    return circles


def inside_an_arrow(cx, cy, circles, radius=73):
    return any((cx - x) ** 2 + (cy - y) ** 2 <= radius * radius for x, y in circles)


def client_pixels(demo, name):
    shot = demo.screenshot(name)
    left, top = demo.client(shot)
    return [row[left:left + 1040] for row in shot[top:top + 800]], left, top


def test_rotation(exe):
    demo = Demo(exe)
    first, _, _ = client_pixels(demo, "rotation-1")
    time.sleep(1.5)
    second, _, _ = client_pixels(demo, "rotation-2")
    circles = arrow_circles()
    changed = [(x, y) for y in range(760) for x in range(1040) if first[y][x] != second[y][x]]
    if not changed:
        fail("the arrows did not turn")
    outside = [(x, y) for x, y in changed if not inside_an_arrow(x, y, circles)]
    if outside:
        fail(f"{len(outside)} pixels changed outside the arrows, e.g. {outside[:5]}")
    demo.end_with_escape()


def cell_colors(pixels, band, row, column):
    x0, y0 = column * 125, row * 170 + band * 390
    circles = [(x0 + 70, y0 + 80), (x0 + 90, y0 + 100)]
    found = {}
    for y in range(y0, min(y0 + 170, 760)):
        for x in range(x0, x0 + 125):
            if inside_an_arrow(x, y, circles):
                found[pixels[y][x]] = found.get(pixels[y][x], 0) + 1
    return found


def near(color, target, tolerance=4):
    return all(abs(a - b) <= tolerance for a, b in zip(color, target))


def click_client(demo, left, top, cx, cy):
    x, y, _, _ = demo.geometry()
    run("xdotool", "mousemove", str(x + left + cx), str(y + top + cy), "click", "1")


def test_alpha(exe):
    """The Alpha button swaps the colour-keyed arrow for the one with the
    picture's own alpha: over white with factors 5, 6 its left half turns from
    opaque red to translucent red (255, 159, 159)."""
    demo = Demo(exe)
    pixels, left, top = client_pixels(demo, "alpha-off")
    colors = cell_colors(pixels, 1, 0, 6)
    if colors.get((255, 0, 0), 0) < 500:
        fail("the colour-keyed arrow has no opaque red half over white")
    pink = lambda found: sum(n for c, n in found.items() if near(c, (255, 159, 159)))
    for expect_alpha in (True, False):
        click_client(demo, left, top, 955, 780)
        for _ in range(50):
            time.sleep(0.3)
            pixels, _, _ = client_pixels(demo, "alpha")
            colors = cell_colors(pixels, 1, 0, 6)
            red = colors.get((255, 0, 0), 0)
            if expect_alpha and red == 0 and pink(colors) >= 500:
                break
            if not expect_alpha and red >= 500 and pink(colors) == 0:
                break
        else:
            fail(f"after clicking Alpha (pressed: {expect_alpha}) red {red}, translucent red {pink(colors)}")
    demo.end_with_escape()


def reference_labels(numbers):
    """The ink of "<n> , 0" ... "<n> , 15" for each n, rendered by label_text.exe
    the way the demo draws its labels, white on black and black on white:
    {text: ({(dx, dy): (r, g, b)}, {(dx, dy): (r, g, b)})}."""
    out = WORK / "labels.txt"
    texts = [f"{n} , {d}" for n in numbers for d in range(16)]
    code = subprocess.run(["wine", LABEL_TEXT, "Z:" + str(out).replace("/", "\\")] + texts,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=120).returncode
    if code != 0 or not out.exists():
        fail(f"label_text.exe failed with exit code {code}")
    lines, found = out.read_text().splitlines(), {}
    pos = 0
    while pos < len(lines):
        width, height, text = lines[pos].split(" ", 2)
        width, height = int(width), int(height)
        found[text] = tuple({(x, y): tuple(int(row[6 * x + 2 * i:6 * x + 2 * i + 2], 16) for i in range(3))
                             for y, row in enumerate(lines[start:start + height]) for x in range(width)}
                            for start in (pos + 1, pos + 1 + height))
        pos += 1 + 2 * height
    return found


LABEL_BOX = (100, 20)  # wide enough for a label with one more digit


def label_faults(pixels, number, references):
    """Where the 32 labels differ from "<number> , <row * 8 + column>" rendered
    the same way. Labels are drawn after their cell's arrows and no later
    arrow reaches them, so the reference's full-ink pixels are the label
    colour everywhere; its smoothed edge pixels (text over the band) and its
    background are checked where no arrow's square may lie under them."""
    circles = arrow_circles()
    faults = []
    for band in range(2):
        ink_color, paper = ((255, 255, 255), (0, 0, 0)) if band == 0 else ((0, 0, 0), (255, 255, 255))
        for row in range(2):
            for column in range(8):
                text = f"{number} , {row * 8 + column}"
                ink = references[text][band]
                x0, y0 = column * 125 + 60, row * 170 + band * 390 + 160
                wrong = 0
                for dy in range(LABEL_BOX[1]):
                    for dx in range(LABEL_BOX[0]):
                        p = pixels[y0 + dy][x0 + dx]
                        expected = ink[(dx, dy)]
                        if expected == ink_color:
                            wrong += p != ink_color
                        elif not inside_an_arrow(x0 + dx, y0 + dy, circles, 72):
                            wrong += not near(p, expected, 2)
                if wrong:
                    faults.append(f"{text!r} over {paper}: {wrong} pixels")
    return faults


def wait_labels(demo, number, references, what):
    for _ in range(50):
        time.sleep(0.3)
        pixels, _, _ = client_pixels(demo, "labels")
        faults = label_faults(pixels, number, references)
        if not faults:
            return
    fail(f"{what}: {faults[:4]}")


def test_spin(exe):
    """The spin field's arrows and typed numbers change the labels' first number."""
    references = reference_labels([5, 6, 12])
    demo = Demo(exe)
    _, left, top = client_pixels(demo, "spin")
    wait_labels(demo, 5, references, "the labels do not read 5 , 0 ... 5 , 15")
    # The up arrow is the upper half of the up-down control right of the field.
    click_client(demo, left, top, 1027, 771)
    wait_labels(demo, 6, references, "the up arrow did not make the labels read 6")
    click_client(demo, left, top, 1027, 789)
    wait_labels(demo, 5, references, "the down arrow did not bring the labels back to 5")
    click_client(demo, left, top, 1000, 780)
    run("xdotool", "key", "End", "BackSpace", "BackSpace", "BackSpace")
    run("xdotool", "type", "12")
    wait_labels(demo, 12, references, "typing 12 did not make the labels read 12")
    demo.end_with_escape()


def test_tab(exe):
    """Tab moves the keyboard focus from the spin field to the button (Space
    then presses it) and Shift+Tab back to the field (typing then changes the
    labels)."""
    references = reference_labels([9])
    demo = Demo(exe)
    _, left, top = client_pixels(demo, "tab-5")
    pink = lambda found: sum(n for c, n in found.items() if near(c, (255, 159, 159)))
    click_client(demo, left, top, 1000, 780)  # into the spin field
    time.sleep(0.5)
    for _ in range(3):
        run("xdotool", "key", "Tab")
        time.sleep(0.5)
        run("xdotool", "key", "space")
        for _ in range(20):
            time.sleep(0.3)
            pixels, _, _ = client_pixels(demo, "tab")
            colors = cell_colors(pixels, 1, 0, 6)
            if colors.get((255, 0, 0), 0) == 0 and pink(colors) >= 500:
                break
        else:
            continue
        break
    else:
        fail("Tab did not move the focus to the button (Space did not press it)")
    run("xdotool", "key", "shift+Tab")
    time.sleep(0.5)
    run("xdotool", "key", "End", "BackSpace", "BackSpace", "BackSpace")
    run("xdotool", "type", "9")
    wait_labels(demo, 9, references,
                "Shift+Tab did not move the focus back to the spin field (typing 9 did not make the labels read 9)")
    demo.end_with_escape()


# Texels of the colour-keyed arrow: black is transparent, all else opaque.
KEYED_TEXELS = [(255, 0, 0, 255), (128, 128, 128, 255), (176, 78, 78, 255), (255, 255, 255, 255), (0, 0, 0, 0)]


def blend_factor(factor, src, dst):
    """A Direct3D 9 blend factor (those that need no destination alpha)."""
    s = [v / 255 for v in src]
    d = [v / 255 for v in dst]
    return {1: (0, 0, 0), 2: (1, 1, 1), 3: tuple(s[:3]), 4: tuple(1 - v for v in s[:3]), 5: (s[3],) * 3,
            6: (1 - s[3],) * 3, 9: tuple(d), 10: tuple(1 - v for v in d), 14: (1, 1, 1), 15: (0, 0, 0)}[factor]


def blend(source_factor, destination_factor, src, dst):
    fs = blend_factor(source_factor, src, dst)
    fd = blend_factor(destination_factor, src, dst)
    return tuple(min(255, round(c * a + p * b)) for c, a, p, b in zip(src[:3], fs, dst, fd))


def test_blend(exe):
    """In every cell whose factors are defined without destination alpha, each
    pixel of the arrows is what the blend equation gives for one arrow over
    the band, or the second arrow over the first."""
    demo = Demo(exe)
    pixels, _, _ = client_pixels(demo, "blend")
    circles = arrow_circles()
    labels_at = [(c * 125 + 55, r * 170 + b * 390 + 156) for b in range(2) for r in range(2) for c in range(8)]
    in_label = lambda x, y: any(lx <= x < lx + 70 and ly <= y < ly + 22 for lx, ly in labels_at)
    for band in range(2):
        background = (0, 0, 0) if band == 0 else (255, 255, 255)
        for destination in (1, 2, 3, 4, 5, 6, 9, 10, 14, 15):
            row, column = divmod(destination, 8)
            x0, y0 = column * 125, row * 170 + band * 390
            own = [(x0 + 70, y0 + 80), (x0 + 90, y0 + 100)]
            others = [c for c in circles if c not in own]
            expected = {background}
            for _ in range(2):  # one arrow over the band, the second over the first
                expected |= {blend(5, destination, t, c) for t in KEYED_TEXELS for c in list(expected)}
            checked = wrong = 0
            for y in range(max(0, y0 - 20), min(760, y0 + 180)):
                for x in range(max(0, x0 - 20), min(1040, x0 + 170)):
                    if not inside_an_arrow(x, y, own, 70) or inside_an_arrow(x, y, others) or in_label(x, y):
                        continue
                    checked += 1
                    p = pixels[y][x]
                    if not any(all(abs(a - b) <= 2 for a, b in zip(p, e)) for e in expected):
                        wrong += 1
            if checked < 2000 or wrong > checked // 200:
                fail(f"cell 5 , {destination} over {background}: {wrong} of {checked} pixels off the blend equation")
    demo.end_with_escape()


def region(picture, seed, member):
    """The 4-connected region of the seed whose pixels satisfy member."""
    found, todo = {seed}, [seed]
    while todo:
        x, y = todo.pop()
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < 100 and 0 <= ny < 100 and (nx, ny) not in found and member(picture[ny][nx]):
                found.add((nx, ny))
                todo.append((nx, ny))
    return found


def arrow_model():
    """The arrow picture as the demo draws it, rows of (r, g, b, a): the
    outline's midpoint lines (from the smaller major coordinate), the inside
    flooded translucent red, the dividing line blended over it, the right half
    flooded opaque grey, on a clear background."""
    clear, white, red = (0, 0, 0, 0), (255, 255, 255, 255), (255, 0, 0, 96)
    divider, grey = (176, 78, 78, 155), (128, 128, 128, 255)  # 0x60808080 blended over red
    picture = [[clear] * 100 for _ in range(100)]
    for x1, y1, x2, y2 in ((4, 95, 49, 5), (5, 95, 50, 5), (50, 5, 95, 95), (51, 5, 96, 95),
                           (95, 95, 50, 85), (95, 96, 50, 86), (50, 85, 5, 95), (50, 86, 5, 96)):
        steep = abs(y2 - y1) > abs(x2 - x1)
        if steep:
            x1, y1, x2, y2 = y1, x1, y2, x2
        if x1 > x2:
            x1, y1, x2, y2 = x2, y2, x1, y1
        dx, dy, y = x2 - x1, abs(y2 - y1), y1
        d = 2 * dy - dx
        for x in range(x1, x2 + 1):
            if steep:
                picture[x][y] = white
            else:
                picture[y][x] = white
            if d >= 0:
                y += 1 if y2 > y1 else -1
                d -= 2 * dx
            d += 2 * dy
    for x, y in region(picture, (45, 20), lambda p: p == clear):
        picture[y][x] = red
    for y in range(6, 85):
        picture[y][50] = divider
    for x, y in region(picture, (55, 20), lambda p: p == red):
        picture[y][x] = grey
    return picture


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
    model = arrow_model()
    wrong = [(c, r, picture[r][c], model[r][c]) for r in range(100) for c in range(100) if picture[r][c] != model[r][c]]
    if wrong:
        fail(f"{len(wrong)} pixels of bug.png differ from the arrow picture, e.g. (x, y, found, expected) {wrong[:3]}")
    counts = {}
    for row in model:
        for p in row:
            counts[p] = counts.get(p, 0) + 1
    if counts.get((255, 0, 0, 96), 0) < 1000 or counts.get((128, 128, 128, 255), 0) < 1000:
        fail(f"the model arrow is not two filled halves: {counts}")



def private_bytes(pid):
    """The process's private memory (clean and dirty pages), read from /proc."""
    total = 0
    for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        if line.startswith(("Private_Clean:", "Private_Dirty:")):
            total += int(line.split()[1]) * 1024
    return total


def frames_presented(log):
    """A lower bound of the frames presented so far, from Wine's frame-rate
    trace: each line gives the rate over an interval of more than 1.5 s."""
    rates = [float(line.split(b"@ approx ")[1].split(b"fps")[0])
             for line in log.read_bytes().splitlines() if b"wined3d_cs_exec_present" in line and b"@ approx" in line]
    return int(sum(rate * 1.5 for rate in rates))


def soak_actions(demo, left, top):
    """What a person does with the controls, one step at a time, in a cycle."""
    def field(text):
        click_client(demo, left, top, 1000, 780)
        run("xdotool", "key", "End", "BackSpace", "BackSpace", "BackSpace")
        run("xdotool", "type", text)

    return [
        lambda: click_client(demo, left, top, 955, 780),  # Alpha pressed
        lambda: click_client(demo, left, top, 1027, 771),  # spin up
        lambda: run("xdotool", "mousemove_relative", "--", "-300", "-200"),
        lambda: click_client(demo, left, top, 955, 780),  # Alpha released
        lambda: click_client(demo, left, top, 1027, 789),  # spin down
        lambda: field("11"),
        lambda: run("xdotool", "key", "Up", "Up", "Down"),
        lambda: run("xdotool", "key", "Tab", "shift+Tab"),
        lambda: field("5"),
    ]


def test_soak(exe, frames):
    """Thousands of frames with the controls used in between: the private
    memory stays flat after warm-up, the arrows still turn at the end, and
    Escape still ends the program with exit code 0."""
    demo = Demo(exe, {"WINEDEBUG": "fps"})
    pid = demo.process.pid
    if "spriteblend" not in pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace").lower():
        fail("the started process is not the program")
    _, left, top = client_pixels(demo, "soak")
    actions = soak_actions(demo, left, top)
    warm_up = max(frames // 10, 300)
    baseline, samples, step, started = None, [], 0, time.time()
    while True:
        time.sleep(5)
        if demo.process.poll() is not None:
            fail(f"the program ended during the soak (exit code {demo.process.returncode})")
        done = frames_presented(demo.log)
        if done >= warm_up and step >= len(actions):
            samples.append((done, private_bytes(pid)))
            if baseline is None:
                baseline = samples[-1][1]
        if done >= frames:
            break
        if time.time() - started > 6000:
            fail(f"only {done} frames in 100 minutes")
        actions[step % len(actions)]()
        step += 1
    print(f"{done} frames, {step} actions, {(time.time() - started) / 60:.1f} minutes; private memory (frames, MiB):")
    print(" ".join(f"{n}:{b / 2**20:.1f}" for n, b in samples))
    if len(samples) < 10:
        fail(f"only {len(samples)} memory samples after warm-up")
    # A leak grows with the frames or the actions; a single step of some heap
    # (seen: one of 1 MiB after 6,700 flat frames) stays below this bound.
    settled = sorted(b for _, b in samples[:5])[2]
    final = sorted(b for _, b in samples[-5:])[2]
    if final - settled > 4 * 2**20:
        fail(f"private memory grew from {settled / 2**20:.1f} MiB to {final / 2**20:.1f} MiB after warm-up")
    first, _, _ = client_pixels(demo, "soak-1")
    time.sleep(1.5)
    second, _, _ = client_pixels(demo, "soak-2")
    if first == second:
        fail("the arrows no longer turn after the soak")
    # The labels are still drawn and follow the field.
    references = reference_labels([7])
    click_client(demo, left, top, 1000, 780)
    run("xdotool", "key", "End", "BackSpace", "BackSpace", "BackSpace")
    run("xdotool", "type", "7")
    wait_labels(demo, 7, references, "after the soak the labels do not read 7 , 0 ... 7 , 15")
    if demo.end_with_escape() != 0:
        fail("Escape after the soak did not end the program with exit code 0")
    no_process_left(exe)


if __name__ == "__main__":
    program, test, LABEL_TEXT = sys.argv[1], sys.argv[2], sys.argv[3]
    if test == "soak":
        test_soak(program, int(sys.argv[4]))
        print(f"ok: {test}")
        sys.exit(0)
    tests = {"window": test_window, "escape": test_escape, "close": test_close, "file": test_file,
             "rotation": test_rotation, "alpha": test_alpha, "spin": test_spin, "tab": test_tab,
             "blend": test_blend}
    tests[test](program)
    print(f"ok: {test}")
