"""The reference's getting-started program against a fresh install: installs
a build into a new prefix, builds examples/getting_started against nothing but
that prefix and runs it twice under Wine. Its window must hold the screen
(its whole client area in the clear colour), the colour-keyed sprite (an
orange ring whose transparent middle shows the screen) and the line of text
as GDI renders it; Escape ends the first run and the close box the second,
each with exit code 0.

Usage: getting_started_e2e.py <build dir> <getting-started dir> <label_text.exe>"""
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import demo_view  # noqa: E402
from demo_view import BLACK, WHITE, WORK, fail, near, rendered_texts, run  # noqa: E402
from example_e2e import bounds, install_and_build  # noqa: E402

TITLE = "getting started"
SCREEN = (320, 240)
BACKGROUND, ORANGE = (16, 32, 64), (255, 128, 0)
SPRITE_AT, SPRITE_SIZE, HOLE = (128, 96), 64, (16, 32)  # the hole: its offset in the sprite and its side
TEXT_AT, TEXT = (16, 16), "Hello, screen"


class Program(demo_view.Demo):
    """The getting-started program under Wine, with the demo's screenshots and Escape."""

    def __init__(self, exe, log_name):
        self.start(exe, f"^{TITLE}$", log_name, cwd=exe.parent)


def faults(shot, ink):
    """What differs from the expected picture, or [] once it is all there;
    also the screen's top-left corner in the window."""
    screen = bounds(shot, lambda p: near(p, BACKGROUND, 0))
    if not screen or screen[2:] != SCREEN:
        return [f"no {SCREEN[0]}x{SCREEN[1]} screen in the clear colour (found {screen})"], None
    left, top = screen[:2]
    at = lambda x, y: shot[top + y][left + x]
    found = []
    sprite = bounds([row[left:left + SCREEN[0]] for row in shot[top:top + SCREEN[1]]], lambda p: near(p, ORANGE, 0))
    if sprite != SPRITE_AT + (SPRITE_SIZE, SPRITE_SIZE):
        found.append(f"the sprite's orange spans {sprite}, not {SPRITE_AT + (SPRITE_SIZE, SPRITE_SIZE)}")
    else:
        offset, side = HOLE
        hole = [(x, y) for y in range(SPRITE_SIZE) for x in range(SPRITE_SIZE)
                if offset <= x < offset + side and offset <= y < offset + side]
        wrong = [(x, y) for x, y in hole if at(SPRITE_AT[0] + x, SPRITE_AT[1] + y) != BACKGROUND]
        if wrong:
            found.append(f"{len(wrong)} pixels of the sprite's colour-keyed middle hide the screen, first {wrong[0]}")
        ring = sum(at(SPRITE_AT[0] + x, SPRITE_AT[1] + y) == ORANGE
                   for y in range(SPRITE_SIZE) for x in range(SPRITE_SIZE))
        if ring != SPRITE_SIZE * SPRITE_SIZE - len(hole):
            found.append(f"the sprite's ring has {ring} orange pixels")
    # The reference's full ink is the text colour, its paper the screen; the
    # smoothed edge pixels between the two are not compared.
    expected = {WHITE: WHITE, BLACK: BACKGROUND}
    text_wrong = [(dx, dy) for (dx, dy), p in ink.items()
                  if p in expected and at(TEXT_AT[0] + dx, TEXT_AT[1] + dy) != expected[p]]
    if not any(p == WHITE for p in ink.values()):
        found.append("the reference text has no ink")
    if text_wrong:
        found.append(f"{len(text_wrong)} pixels of {TEXT!r} differ from GDI's rendering, first {text_wrong[0]}")
    return found, (left, top)


def wait_picture(program, ink, name):
    deadline = time.monotonic() + 30
    while True:
        found, origin = faults(program.screenshot(name), ink)
        if not found:
            return origin
        if time.monotonic() > deadline:
            fail(f"{'; '.join(found)} (screenshot {WORK / name}.ppm)")
        time.sleep(0.3)


def main():
    build, project, demo_view.LABEL_TEXT = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
    exe = install_and_build(build, project, "getting_started")
    ink = rendered_texts([TEXT])[TEXT][0]  # white on black

    program = Program(exe, "getting-started-escape.log")
    wait_picture(program, ink, "escape")
    code = program.end_with_escape()
    if code != 0:
        fail(f"Escape ended the program with exit code {code}")

    program = Program(exe, "getting-started-close.log")
    left, top = wait_picture(program, ink, "close")
    # The close box sits at the right end of the caption, above the screen.
    x, y, w, _ = program.geometry()
    run("xdotool", "mousemove", str(x + w - left - 10), str(y + top // 2), "click", "1")
    code = program.wait_exit()
    if code != 0:
        fail(f"the close box ended the program with exit code {code}")
    print("getting_started_e2e: built against the prefix alone; screen, sprite and text drawn; "
          "Escape and the close box: exit code 0")


if __name__ == "__main__":
    main()
