"""The demo from outside, as a person meets it: started under Wine on the test
display, looked at through screenshots, driven with xdotool.

usage: demo_e2e.py <program.exe> <test> <label_text.exe> [<frames, for soak>]
(tests: window, escape, close, file, rotation, alpha, spin, tab, blend, soak)
"""
import os
import pathlib
import struct
import sys
import time
import zlib

import demo_view
import memory_trend
from demo_view import (ALPHA_BUTTON, ARROWS, Demo, arrow_circles, arrow_model, blend_defined, blend_faults,
                       cell_colors, checked_states, click_client, client_pixels, fail, inside_an_arrow, label_faults,
                       reference_labels, run, shot_with_labels, translucent_red, type_into_field, wait_labels)


def same_prefix(pid):
    """Whether a process runs in this test's Wine prefix: a program of the same
    path started in another prefix (another run on the machine) is not ours."""
    try:
        environment = pathlib.Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    except OSError:
        return False
    prefix = os.environ.get("WINEPREFIX", "").encode()
    return any(entry == b"WINEPREFIX=" + prefix for entry in environment)


def no_process_left(exe):
    """No Wine process of this program is left in this prefix (Wine names it
    by its path)."""
    name = str(pathlib.PureWindowsPath("Z:" + exe.replace("/", "\\"))).lower()
    for _ in range(50):
        programs = [line.split(None, 1) for line in run("ps", "-eo", "pid=,args=").splitlines() if line.strip()]
        if not any(len(p) == 2 and p[1].split()[0].lower() in (name, exe.lower()) and same_prefix(p[0])
                   for p in programs):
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
    # The close box sits at the right end of the caption above the client area;
    # one click, and the program takes up to a second to end.
    run("xdotool", "mousemove", str(x + w - left - 10), str(y + top // 2), "click", "1")
    code = demo.wait_exit()
    if code != 0:
        fail(f"exit code {code} after the close box")
    no_process_left(exe)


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


def test_alpha(exe):
    """The Alpha button swaps the colour-keyed arrow for the one with the
    picture's own alpha: over white with factors 5, 6 its left half turns from
    opaque red to translucent red (255, 159, 159)."""
    demo = Demo(exe)
    pixels, left, top = client_pixels(demo, "alpha-off")
    colors = cell_colors(pixels, 1, 0, 6)
    if colors.get((255, 0, 0), 0) < 500:
        fail("the colour-keyed arrow has no opaque red half over white")
    for expect_alpha in (True, False):
        click_client(demo, left, top, 955, 780)
        for _ in range(50):
            time.sleep(0.3)
            pixels, _, _ = client_pixels(demo, "alpha")
            colors = cell_colors(pixels, 1, 0, 6)
            red = colors.get((255, 0, 0), 0)
            if expect_alpha and red == 0 and translucent_red(colors) >= 500:
                break
            if not expect_alpha and red >= 500 and translucent_red(colors) == 0:
                break
        else:
            fail(f"after clicking Alpha (pressed: {expect_alpha}) red {red}, translucent red {translucent_red(colors)}")
    demo.end_with_escape()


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
            if colors.get((255, 0, 0), 0) == 0 and translucent_red(colors) >= 500:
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


# Source factors the blend test sets: the start value, one that reads the
# arrow's colour, one that reads the colour under it, one that sets both.
BLEND_SOURCES = (5, 3, 10, 13)


def test_blend(exe):
    """With the Alpha button released and pressed and each of BLEND_SOURCES
    typed into the field, every cell with defined factors shows the two arrows
    blended over the band pixel by pixel as the blend equation gives. The
    check sees the factors: with each cell's two factors exchanged it fails
    in every cell where that changes the picture."""
    references = reference_labels(BLEND_SOURCES)
    demo = Demo(exe)
    started = time.time()
    for arrow, source, pixels in checked_states(demo, BLEND_SOURCES, references):
        if source == 5:
            exchanged = blend_faults(pixels, 5, arrow, lambda s, d: (d, s) if blend_defined(d, s) else (s, d))
            cells = sum(blend_defined(5, d) for d in range(16)) - 1  # all but 5 , 5
            if len(exchanged) < 2 * cells:
                fail(f"{arrow} arrow: with the factors exchanged only {len(exchanged)} of {2 * cells} cells fail")
    print(f"{2 * len(BLEND_SOURCES)} states checked in {time.time() - started:.0f} s")
    demo.end_with_escape()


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



def anonymous_bytes(pid):
    """The process's own memory, read from /proc: its anonymous pages (heaps,
    stacks, written copies of mapped files). Its clean file pages are not
    counted: they turn shared whenever another process maps the same
    libraries, as every other Wine program does."""
    for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        if line.startswith("Anonymous:"):
            return int(line.split()[1]) * 1024
    fail(f"no Anonymous line in /proc/{pid}/smaps_rollup")


def frames_presented(log):
    """A lower bound of the frames presented so far, from Wine's frame-rate
    trace: each line gives the rate over an interval of more than 1.5 s."""
    rates = [float(line.split(b"@ approx ")[1].split(b"fps")[0])
             for line in log.read_bytes().splitlines() if b"wined3d_cs_exec_present" in line and b"@ approx" in line]
    return int(sum(rate * 1.5 for rate in rates))


def soak_actions(demo, left, top):
    """What a person does with the controls, one step at a time, in a cycle:
    each step one xdotool run at the window's place, read once (it does not
    move), so that the steps cost a few milliseconds beside the pause."""
    x, y, _, _ = demo.geometry()

    def at(cx, cy):
        return ["mousemove", str(x + left + cx), str(y + top + cy)]

    # xdotool's click waits 100 ms after the press; a press and a release
    # with nothing between are a click to the program all the same.
    def click(cx, cy):
        return lambda: run("xdotool", *at(cx, cy), "mousedown", "1", "mouseup", "1")

    # Keys go to the control that has the focus when they are queued, so the
    # field takes them only once the program has handled the click; then they
    # replace the whole text, whatever keys went elsewhere before.
    def field(text):
        def act():
            click(1000, 780)()
            time.sleep(FOCUS_SECONDS)
            run("xdotool", "key", "End", "shift+Home", "type", text)
        return act

    return [
        click(955, 780),  # Alpha pressed
        click(1027, 771),  # spin up
        lambda: run("xdotool", "mousemove_relative", "--", "-300", "-200"),
        click(955, 780),  # Alpha released
        click(1027, 789),  # spin down
        field("11"),
        lambda: run("xdotool", "key", "Up", "Up", "Down"),
        lambda: run("xdotool", "key", "Tab", "shift+Tab"),
        field("5"),
    ]


# An action every fiftieth of a second after the last one's xdotool run, and
# at least MIN_ACTIONS of them however fast the frames come: 64 bytes kept per
# action then add some 200 KiB, well above the free heap blocks a leak fills
# first (about 90 KiB seen) and a few pages of noise. At a half second a fast
# machine reached 10,000 frames after some 1,650 actions, when such a leak
# adds some 100 KiB: about what those free blocks can swallow. The program
# draws some 60 frames a second, so 10,000 frames take about three minutes;
# at a twentieth of a second the actions took five (0.1 s each with their
# runs and keys), so they come as fast as the frames.
ACTION_SECONDS = 0.02
FOCUS_SECONDS = 0.1
MIN_ACTIONS = 3000
SAMPLE_SECONDS = 5


def shown_series(samples, trend):
    """The samples where the memory changed (at most about 40, evenly spread
    when there are more), the step's two ends and the last: frame:MiB."""
    changed = [i for i in range(len(samples)) if i == 0 or samples[i][2] != samples[i - 1][2]]
    if len(changed) > 40:
        changed = list(range(0, len(samples), len(samples) // 40 + 1))
    ends = [i for i, s in enumerate(samples) if s[0] in (trend.step_from, trend.step_to)]
    shown = sorted(set(changed + ends + [len(samples) - 1]))
    return " ".join(f"{samples[i][0]}:{samples[i][2] / 2**20:.3f}" for i in shown)


def every_state(demo, left, top):
    """Shows each of the 16 source factors with the Alpha button released, then
    pressed, and goes back to 5 with it released. Mesa's software renderer
    compiles the drawing code for each blend state the first time it is drawn
    (some 120 KiB for a new source factor, kept for the process's life), and
    a lost or doubled click, which the actions cannot rule out, reaches a
    factor they otherwise never show: all are shown before the memory is
    watched."""
    references = reference_labels(range(16))
    for arrow in ARROWS:
        if arrow == "alpha":
            click_client(demo, left, top, *ALPHA_BUTTON)
        for source in range(16):
            type_into_field(demo, left, top, str(source))
            shot_with_labels(demo, source, references, f"{arrow} arrow: typing {source} did not make the labels read "
                             f"{source} before the soak", "soak-states")
    click_client(demo, left, top, *ALPHA_BUTTON)
    type_into_field(demo, left, top, "5")
    shot_with_labels(demo, 5, references, "the labels do not read 5 before the soak", "soak-states")


def test_soak(exe, frames):
    """Thousands of frames with the controls used in between: the program's
    own memory does not grow with the frames or the actions after warm-up,
    the arrows still turn at the end, and Escape still ends the program with
    exit code 0."""
    demo = Demo(exe, {"WINEDEBUG": "fps"})
    pid = demo.process.pid
    if "spriteblend" not in pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace").lower():
        fail("the started process is not the program")
    _, left, top = client_pixels(demo, "soak")
    every_state(demo, left, top)
    actions = soak_actions(demo, left, top)
    # Direct3D's 4 MiB command ring is touched page by page until it first
    # wraps, some 450 frames in.
    warm_up = max(frames // 10, 600)
    samples, step, started, sampled = [], 0, time.time(), 0.0
    while True:
        time.sleep(ACTION_SECONDS)
        if demo.process.poll() is not None:
            fail(f"the program ended during the soak (exit code {demo.process.returncode})")
        if time.time() - sampled >= SAMPLE_SECONDS:
            sampled = time.time()
            done = frames_presented(demo.log)
            if done >= warm_up and step >= len(actions):
                samples.append((done, step, anonymous_bytes(pid)))
            if done >= frames and step >= MIN_ACTIONS:
                break
            if sampled - started > 6000:
                fail(f"only {done} frames and {step} actions in 100 minutes")
        actions[step % len(actions)]()
        step += 1
    print(f"{done} frames, {step} actions, {(time.time() - started) / 60:.1f} minutes; "
          f"anonymous memory after warm-up (frame:MiB):")
    if len(samples) < 10:
        fail(f"only {len(samples)} memory samples after warm-up")
    found = memory_trend.trend(samples)
    print(shown_series(samples, found))
    mib = lambda n: f"{n / 2**20:.3f} MiB"
    one_step = "no step"
    if found.step:
        one_step = f"{mib(found.step)} of it in one step (frames {found.step_from}-{found.step_to})"
    verdict = (f"memory trend: {mib(found.growth)} more from frame {samples[0][0]} to {samples[-1][0]}, {one_step}; "
               f"the other {mib(found.rest)} against a bound of {mib(found.bound)} (a quarter of what "
               f"{memory_trend.LEAK_BYTES} B per frame or per action adds over "
               f"{samples[-1][0] - samples[0][0]} frames and {samples[-1][1] - samples[0][1]} actions)")
    print(verdict + (": ok" if found.ok else ": grows"))
    if not found.ok:
        fail(f"the memory grows with the frames or the actions: {mib(found.rest)} beside one step, "
             f"bound {mib(found.bound)}")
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
    program, test, demo_view.LABEL_TEXT = sys.argv[1], sys.argv[2], sys.argv[3]
    if test == "soak":
        test_soak(program, int(sys.argv[4]))
        print(f"ok: {test}")
        sys.exit(0)
    tests = {"window": test_window, "escape": test_escape, "close": test_close, "file": test_file,
             "rotation": test_rotation, "alpha": test_alpha, "spin": test_spin, "tab": test_tab,
             "blend": test_blend}
    tests[test](program)
    print(f"ok: {test}")
