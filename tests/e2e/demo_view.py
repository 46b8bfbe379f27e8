"""The demo's window read from outside, shared by the end-to-end tests and by
scripts/demo: screenshots of the X display, the client area, the circles the
arrows turn in, the labels read against the same text rendered by
label_text.exe, and the Direct3D 9 blend equation the arrows' pixels follow."""
import atexit
import functools
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

TITLE = "Sprite3DBlendingMode()"
WORK = pathlib.Path(tempfile.mkdtemp(prefix="demo-e2e-"))
LABEL_TEXT = None  # label_text.exe, set by the program that imports this module
BLACK, WHITE = (0, 0, 0), (255, 255, 255)
SCREEN_W, SCREEN_H, CLIENT_H = 1040, 760, 800
FIELD, ALPHA_BUTTON = (1000, 780), (955, 780)  # client points of the two controls

STARTED = []  # every program started, killed when a check fails
KEEP_WORK = []  # set once a check fails: its screenshots stay for a look


@atexit.register
def remove_work():
    """Each run's screenshots (some 10 MB) go when it passes."""
    if KEEP_WORK:
        print(f"screenshots kept in {WORK}")
    else:
        shutil.rmtree(WORK, ignore_errors=True)


def fail(message):
    print(f"FAIL: {message}")
    KEEP_WORK.append(message)
    for demo in STARTED:
        demo.kill()
    sys.exit(1)


def run(*args):
    """A short X tool; its output is ours to read (no Wine process is started)."""
    return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout


def geometry(window):
    info = run("xwininfo", "-id", window)
    value = lambda key: int(info.split(key)[1].split()[0])
    return (value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"))


def window_shot(window, name):
    """The window's pixels as rows of (r, g, b), kept in WORK/<name>.ppm."""
    x, y, w, h = geometry(window)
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


def save_png(name, target):
    """Writes the screenshot WORK/<name>.ppm as the PNG file target."""
    subprocess.run(["convert", str(WORK / f"{name}.ppm"), "-strip", "-define", "png:compression-level=9", str(target)],
                   check=True, timeout=60)


def client(shot):
    """The client area's origin: the black band starts at client (0, 0)."""
    h, w = len(shot), len(shot[0])
    top = next((r for r in range(min(h, 60)) if shot[r][w - 12] == BLACK), None)
    if top is None or top + CLIENT_H > h:
        return None
    row = shot[top + 2]
    left = next((c for c in range(min(w, 40)) if row[c] == BLACK), None)
    if left is None or left + SCREEN_W > w:
        return None
    return left, top


def client_area(shot, origin):
    left, top = origin
    return [row[left:left + SCREEN_W] for row in shot[top:top + CLIENT_H]]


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


# Points of the screen that no arrow, label or control reaches, four rows of
# them: at the top and bottom of the black band and of the white one.
BAND_POINTS = [(x, y, BLACK if y < 380 else WHITE) for x in range(10, SCREEN_W, 60) for y in (2, 376, 384, 756)
               if not inside_an_arrow(x, y, arrow_circles())]


def bands_drawn(pixels):
    return all(pixels[y][x] == color for x, y, color in BAND_POINTS)


def arrows_moved(first, second):
    """Some pixel inside the arrows' circles differs between the two pictures."""
    circles = arrow_circles()
    for y in range(SCREEN_H):
        if first[y] != second[y]:
            if any(first[y][x] != second[y][x] and inside_an_arrow(x, y, circles) for x in range(SCREEN_W)):
                return True
    return False


def wait_drawn(window, seconds=60):
    """The window's screenshot, its name and client origin once the screen shows
    drawn frames: the bands at BAND_POINTS, and arrows that turn between two
    screenshots. None if that does not happen within the time."""
    deadline = time.monotonic() + seconds
    previous, turn = None, 0
    while time.monotonic() < deadline:
        name = f"ready-{turn}"
        turn = 1 - turn
        shot = window_shot(window, name)
        origin = client(shot)
        pixels = client_area(shot, origin) if origin else None
        if pixels and bands_drawn(pixels):
            if previous and arrows_moved(previous, pixels):
                return shot, name, origin
            previous = pixels
        else:
            previous = None
        time.sleep(0.3)
    return None


class Demo:
    def __init__(self, exe, environment=None):
        self.start(exe, f"^{re.escape(TITLE)}$", "demo.log", environment=environment)
        if not wait_drawn(self.window):
            fail("in 60 s the window never showed drawn frames (both bands and turning arrows)")

    def start(self, exe, title, log_name, cwd=None, environment=None):
        """Starts exe under Wine and waits for its window (title: a regular
        expression of the whole name)."""
        # Wine's helpers must not inherit a pipe: the output goes to a file.
        self.log = WORK / log_name
        log = open(self.log, "wb")
        subprocess.run(["wine", "cmd.exe", "/c", "exit", "0"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        self.process = subprocess.Popen(["wine", str(exe)], stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        cwd=cwd, env={**os.environ, **(environment or {})})
        STARTED.append(self)
        self.window = None
        for _ in range(300):
            found = run("xdotool", "search", "--onlyvisible", "--name", title).split()
            if found:
                self.window = found[0]
                return
            if self.process.poll() is not None:
                fail(f"the program ended before its window appeared (exit code {self.process.returncode})")
            time.sleep(0.1)
        self.kill()
        fail(f"no window whose title matches {title}")

    def focus(self):
        """Gives the window the keyboard focus; DirectInput reads keys only then."""
        run("xdotool", "windowfocus", self.window)
        for _ in range(50):
            if run("xdotool", "getwindowfocus").strip() == self.window:
                return
            time.sleep(0.1)
        self.kill()
        fail("the window did not take the keyboard focus")

    def geometry(self):
        return geometry(self.window)

    def screenshot(self, name):
        """The window's pixels as rows of (r, g, b)."""
        return window_shot(self.window, name)

    def client(self, shot):
        return client(shot)

    def end_with_escape(self):
        """Escape held down until the program ends. The demo reads the
        keyboard's state once a frame, a few frames a second under Wine's
        software Direct3D, so a tap shorter than a frame falls between two
        reads; and DirectInput reads keys only while the window has the focus."""
        self.focus()
        run("xdotool", "keydown", "Escape")
        pressed = time.time()
        try:
            code = self.wait_exit()
        finally:
            run("xdotool", "keyup", "Escape")
        if code != 0:
            # How long the end took tells a slow or hung exit (Wine kills a
            # process that lingers after leaving its server) from a crash.
            print(f"the program ended {time.time() - pressed:.1f} s after Escape went down, with {code}")
        return code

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


def client_pixels(demo, name):
    shot = demo.screenshot(name)
    origin = client(shot)
    if origin is None:
        fail(f"no client area in the screenshot {WORK / name}.ppm")
    return client_area(shot, origin), origin[0], origin[1]


def click_client(demo, left, top, cx, cy):
    x, y, _, _ = demo.geometry()
    run("xdotool", "mousemove", str(x + left + cx), str(y + top + cy), "click", "1")


def type_into_field(demo, left, top, text):
    """Clicks into the spin field, clears it and types text, as a person would."""
    click_client(demo, left, top, *FIELD)
    run("xdotool", "key", "End", "BackSpace", "BackSpace", "BackSpace")
    run("xdotool", "type", text)


def cell_colors(pixels, band, row, column):
    x0, y0 = column * 125, row * 170 + band * 390
    circles = [(x0 + 70, y0 + 80), (x0 + 90, y0 + 100)]
    found = {}
    for y in range(y0, min(y0 + 170, SCREEN_H)):
        for x in range(x0, x0 + 125):
            if inside_an_arrow(x, y, circles):
                found[pixels[y][x]] = found.get(pixels[y][x], 0) + 1
    return found


def near(color, target, tolerance=4):
    return all(abs(a - b) <= tolerance for a, b in zip(color, target))


def translucent_red(found):
    """Pixels of the alpha arrow's left half over white with factors 5, 6."""
    return sum(n for c, n in found.items() if near(c, (255, 159, 159)))


def reference_labels(numbers):
    """The ink of "<n> , 0" ... "<n> , 15" for each n, rendered by label_text.exe
    the way the demo draws its labels, white on black and black on white:
    {text: ({(dx, dy): (r, g, b)}, {(dx, dy): (r, g, b)})}."""
    return rendered_texts([f"{n} , {d}" for n in numbers for d in range(16)])


def rendered_texts(texts):
    """Each text rendered by label_text.exe in the system font, white on black
    and black on white: {text: ({(dx, dy): (r, g, b)}, {(dx, dy): (r, g, b)})}."""
    out = WORK / "labels.txt"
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


@functools.cache
def label_clear_of_arrows():
    """The points of the label boxes that no arrow's square may lie under."""
    circles = arrow_circles()
    return frozenset((x0 + dx, y0 + dy) for band in range(2) for row in range(2) for column in range(8)
                     for x0, y0 in [(column * 125 + 60, row * 170 + band * 390 + 160)]
                     for dy in range(LABEL_BOX[1]) for dx in range(LABEL_BOX[0])
                     if not inside_an_arrow(x0 + dx, y0 + dy, circles, 72))


def label_faults(pixels, number, references):
    """Where the 32 labels differ from "<number> , <row * 8 + column>" rendered
    the same way. Labels are drawn after their cell's arrows and no later
    arrow reaches them, so the reference's full-ink pixels are the label
    colour everywhere; its smoothed edge pixels (text over the band) and its
    background are checked where no arrow's square may lie under them."""
    clear = label_clear_of_arrows()
    faults = []
    for band in range(2):
        ink_color, paper = (WHITE, BLACK) if band == 0 else (BLACK, WHITE)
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
                        elif (x0 + dx, y0 + dy) in clear:
                            wrong += not near(p, expected, 2)
                if wrong:
                    faults.append(f"{text!r} over {paper}: {wrong} pixels")
    return faults


def shot_with_labels(demo, number, references, what, name="labels"):
    """The first screenshot (rows, client left, top) whose labels all read
    number; a failure after 15 s."""
    for _ in range(50):
        time.sleep(0.3)
        pixels, left, top = client_pixels(demo, name)
        faults = label_faults(pixels, number, references)
        if not faults:
            return pixels, left, top
    fail(f"{what}: {faults[:4]}")


def wait_labels(demo, number, references, what):
    shot_with_labels(demo, number, references, what)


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
    flooded opaque grey, on a clear background. The picture itself is
    DrawArrowImage in app/arrow.cpp; this models it pixel by pixel, and the
    gallery's README (demo_pictures.py) describes it in words."""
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


# The two arrows as drawn, rows of (r, g, b, a). The colour-keyed copy: black
# is transparent, all else opaque. The copy read back from bug.png: the
# picture with its own alpha, the translucent red half and the
# half-transparent dividing line among its texels.
ARROWS = {"keyed": [[(0, 0, 0, 0) if p[:3] == BLACK else p[:3] + (255,) for p in row] for row in arrow_model()],
          "alpha": arrow_model()}
ARROW_AT = ((20, 30), (40, 50))  # where a cell's two arrows are displayed, from the cell's origin

SOURCE_ONLY = {12: (5, 6), 13: (6, 5)}  # BOTHSRCALPHA, BOTHINVSRCALPHA: both factors at once
NO_DESTINATION_ALPHA = {1, 2, 3, 4, 5, 6, 9, 10, 14, 15}


def blend_defined(source, destination):
    """The factors are Direct3D 9's and need no destination alpha (the back
    buffer's alpha is not seen from outside)."""
    return source in SOURCE_ONLY or (source in NO_DESTINATION_ALPHA and destination in NO_DESTINATION_ALPHA)


def blend_factor(factor, src, dst):
    """A Direct3D 9 blend factor (those that need no destination alpha); the
    constant blend colour is the device default, opaque white."""
    s = [v / 255 for v in src]
    d = [v / 255 for v in dst]
    return {1: (0, 0, 0), 2: (1, 1, 1), 3: tuple(s[:3]), 4: tuple(1 - v for v in s[:3]), 5: (s[3],) * 3,
            6: (1 - s[3],) * 3, 9: tuple(d), 10: tuple(1 - v for v in d), 14: (1, 1, 1), 15: (0, 0, 0)}[factor]


def blend(source_factor, destination_factor, src, dst):
    """The colour of texel src drawn over the colour dst."""
    source_factor, destination_factor = SOURCE_ONLY.get(source_factor, (source_factor, destination_factor))
    fs = blend_factor(source_factor, src, dst)
    fd = blend_factor(destination_factor, src, dst)
    return tuple(min(255, round(c * a + p * b)) for c, a, p, b in zip(src[:3], fs, dst, fd))


@functools.cache
def cell_points(band, row, column):
    """The points a cell's blend check reads: inside its own arrows' circles,
    outside every other cell's and outside the labels."""
    x0, y0 = column * 125, row * 170 + band * 390
    own = [(x0 + 70, y0 + 80), (x0 + 90, y0 + 100)]
    others = [c for c in arrow_circles() if c not in own and abs(c[0] - x0) < 250 and abs(c[1] - y0) < 250]
    labels_at = [(c * 125 + 55, r * 170 + b * 390 + 156) for b in range(2) for r in range(2) for c in range(8)]
    labels_at = [(lx, ly) for lx, ly in labels_at if abs(lx - x0) < 250 and abs(ly - y0) < 250]
    in_label = lambda x, y: any(lx <= x < lx + 70 and ly <= y < ly + 22 for lx, ly in labels_at)
    return tuple((x, y) for y in range(max(0, y0 - 20), min(SCREEN_H, y0 + 180))
                 for x in range(max(0, x0 - 20), min(SCREEN_W, x0 + 170))
                 if inside_an_arrow(x, y, own, 70) and not inside_an_arrow(x, y, others) and not in_label(x, y))


def palette(picture):
    """The picture's texels and the picture as indices into them."""
    texels = sorted({t for row in picture for t in row})
    return texels, [[texels.index(t) for t in row] for row in picture]


@functools.cache
def window_points():
    """Every cell-relative point that some cell's blend check reads."""
    return sorted({(x - (c % 8) * 125, y - (c // 8 % 2) * 170 - c // 16 * 390)
                   for c in range(32) for x, y in cell_points(c // 16, c // 8 % 2, c % 8)})


EDGE = 0.01  # texels: sample points this near a texel's edge may show either side


def texels_at(indices, at, x, y, cos, sin):
    """The texel indices (-1 outside the quad) a quad displayed at `at`, turned
    by the angle, may show at the point (x, y): one, or both sides of a texel
    edge the point lies on. The quad's corners lie half a pixel outside the
    texture's outer pixel centres and it turns clockwise about its centre;
    texels are point sampled."""
    dx, dy = x - at[0] - 49.5, y - at[1] - 49.5
    u, v = cos * dx + sin * dy + 50, cos * dy - sin * dx + 50
    i, j = math.floor(u), math.floor(v)
    if EDGE < u - i < 1 - EDGE and EDGE < v - j < 1 - EDGE:
        return (indices[j][i] if 0 <= i < 100 and 0 <= j < 100 else -1,)
    us = {math.floor(u - EDGE), math.floor(u + EDGE)}
    vs = {math.floor(v - EDGE), math.floor(v + EDGE)}
    return tuple({indices[j][i] if 0 <= i < 100 and 0 <= j < 100 else -1 for i in us for j in vs})


@functools.lru_cache(maxsize=8)
def cell_texels(arrow, degrees):
    """{cell-relative point: the (first arrow's texel index, second's) pairs it
    may show} at an angle."""
    _, indices = palette(ARROWS[arrow])
    cos, sin = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return {(x, y): texel_pairs(indices, x, y, cos, sin) for x, y in window_points()}


def texel_pairs(indices, x, y, cos, sin):
    first, second = (texels_at(indices, at, x, y, cos, sin) for at in ARROW_AT)
    return tuple((a, b) for a in first for b in second)


def cell_model(source, destination, texels, background):
    """{(first texel index, second): colour}: the first arrow over the band, the
    second over that."""
    model = {}
    for first in range(-1, len(texels)):
        under = background if first < 0 else blend(source, destination, texels[first], background)
        for second in range(-1, len(texels)):
            model[first, second] = under if second < 0 else blend(source, destination, texels[second], under)
    return model


def blend_cells(source):
    """(band, destination, origin, background, points) of the cells the blend check reads."""
    cells = []
    for band in range(2):
        for destination in range(16):
            if blend_defined(source, destination):
                row, column = divmod(destination, 8)
                cells.append((band, destination, (column * 125, row * 170 + band * 390), BLACK if band == 0 else WHITE,
                              cell_points(band, row, column)))
    return cells


def off(color, models):
    """The colour is none of the models' colours, within 2 per channel."""
    return all(color != e and any(abs(a - b) > 2 for a, b in zip(color, e)) for e in models)


def cell_wrong(pixels, pairs, model, origin, points):
    x0, y0 = origin
    wrong = 0
    for x, y in points:
        shown, possible = pixels[y][x], pairs[x - x0, y - y0]
        wrong += shown != model[possible[0]] and off(shown, [model[k] for k in possible])
    return wrong


def blend_faults(pixels, source, arrow, factors=None):
    """The cells whose arrows' pixels are not what the blend equation gives. In
    every cell with defined factors each pixel read must be the first arrow
    over the band and the second over that, texel by texel, at the one whole
    degree the arrows are turned by in the frame (found by trying them all),
    within 2 per channel; 1 pixel in 200 may differ. factors(source,
    destination) gives the factors the model uses (by default the cell's)."""
    texels, indices = palette(ARROWS[arrow])
    factors = factors or (lambda s, d: (s, d))
    cells = [(origin, points, cell_model(*factors(source, destination), texels, background),
              f"cell {source} , {destination} over {background}")
             for _, destination, origin, background, points in blend_cells(source)]
    if not cells:
        return []
    # The angle: the fewest differences on a sample of every cell's points.
    step = max(1, sum(len(points) for _, points, _, _ in cells) // 500)
    samples = [(model, x - origin[0], y - origin[1], pixels[y][x])
               for origin, points, model, _ in cells for x, y in points[::step]]
    tried = []
    for degrees in range(360):
        cos, sin = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        wrong = 0
        for model, x, y, p in samples:
            wrong += off(p, [model[k] for k in texel_pairs(indices, x, y, cos, sin)])
        tried.append((wrong, degrees))
    # A sample of a few points per cell can fit several neighbouring angles
    # equally well (seen: 93 to 96 degrees with none wrong, the arrows at 96),
    # so every angle tied with the best is checked in full, and at least three.
    ranked = sorted(tried)
    candidates = [degrees for wrong, degrees in ranked if wrong == ranked[0][0]]
    candidates += [degrees for _, degrees in ranked[:3] if degrees not in candidates]
    best = None
    for degrees in candidates:
        pairs = cell_texels(arrow, degrees)
        faults = []
        for origin, points, model, name in cells:
            wrong = cell_wrong(pixels, pairs, model, origin, points)
            if len(points) < 2000 or wrong > len(points) // 200:
                faults.append(f"{name}: {wrong} of {len(points)} pixels off the blend equation at {degrees} degrees")
        if best is None or len(faults) < len(best):
            best = faults
        if not best:
            break
    return best


def shot_with_arrow(demo, pressed, references, left, top):
    """Types 5 into the field and waits for the arrow the button chooses: over
    white with factors 5, 6 the keyed arrow's left half is opaque red, the
    alpha arrow's translucent red."""
    type_into_field(demo, left, top, "5")
    for _ in range(50):
        time.sleep(0.3)
        pixels, _, _ = client_pixels(demo, "arrow")
        colors = cell_colors(pixels, 1, 0, 6)
        red, pink = colors.get((255, 0, 0), 0), translucent_red(colors)
        shown = (red == 0 and pink >= 500) if pressed else (red >= 500 and pink == 0)
        if shown and not label_faults(pixels, 5, references):
            return
    state = "pressed" if pressed else "released"
    fail(f"with Alpha {state}: red {red}, translucent red {pink} in cell 5 , 6 over white")


def checked_states(demo, sources, references, name="state"):
    """Sets each source factor with the Alpha button released, then pressed, as
    a person would (the button clicked, the number typed into the field), and
    yields (arrow, source, pixels) once the screenshot WORK/<name>.ppm (its
    client area: pixels) shows every label reading the source and every cell
    with defined factors following the blend equation. references must hold
    5 and the sources."""
    _, left, top = client_pixels(demo, name)
    for arrow in ARROWS:
        pressed = arrow == "alpha"
        if pressed:
            click_client(demo, left, top, *ALPHA_BUTTON)
        shot_with_arrow(demo, pressed, references, left, top)
        for source in sources:
            type_into_field(demo, left, top, str(source))
            what = f"{arrow} arrow: typing {source} did not make the labels read {source}"
            pixels, _, _ = shot_with_labels(demo, source, references, what, name)
            faults = blend_faults(pixels, source, arrow)
            if faults:
                fail(f"{arrow} arrow, source {source} (screenshot {WORK / name}.ppm): {faults[:4]}")
            yield arrow, source, pixels
