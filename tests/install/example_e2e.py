"""The runtime as a package: installs a build into a fresh prefix, builds
examples/ against nothing but that prefix, and drives the program under Wine
from outside. Its window shows the screen with the sprite, an arrow key held
down moves the sprite that way and no other, letting go stops it, and Escape
ends the program with exit code 0.

Usage: example_e2e.py <build dir> <examples dir>"""
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import demo_view  # noqa: E402
from demo_view import WORK, fail, near, run  # noqa: E402

TITLE = "spriteblend example"
SCREEN = (480, 360)  # the example's screen, in pixels
SPRITE_INSIDE = 26   # sprite.png: 32 x 32, a 3-pixel dark red frame around orange
START_MIN = 3  # the orange part's first pixel, with the sprite at (0, 0)
START = ((SCREEN[0] - 32) // 2 + START_MIN, (SCREEN[1] - 32) // 2 + START_MIN)
ORANGE, FRAME, BACKGROUND = (255, 128, 0), (128, 0, 0), (0x10, 0x20, 0x40)
# Held keys: the direction each must move the sprite in.
MOVES = [("Right", 1, 0), ("Down", 0, 1), ("Left", -1, 0), ("Up", 0, -1)]


def step(what, *command, cwd=None):
    done = subprocess.run(command, capture_output=True, text=True, timeout=600, cwd=cwd)
    if done.returncode != 0:
        fail(f"{what} failed with exit code {done.returncode}:\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")


def install_and_build(build, examples, program="example"):
    """Installs build into a fresh prefix and builds the project in examples
    against it alone: the path of its program.exe."""
    prefix, example_build = WORK / "prefix", WORK / program
    step("cmake --install", "cmake", "--install", str(build), "--prefix", str(prefix))
    cache = pathlib.Path(os.environ.get("XDG_CACHE_HOME", pathlib.Path.home() / ".cache")) / "spriteblend"
    for path in sorted(prefix.rglob("*.cmake")):
        text = path.read_text()
        for outside in (build.resolve(), cache, examples.resolve().parent):
            if str(outside) in text:
                fail(f"the installed {path.relative_to(prefix)} names {outside}")
    # Only the prefix: no CMake package paths from the environment.
    environment = {k: v for k, v in os.environ.items() if k not in ("CMAKE_PREFIX_PATH", "spriteblend_DIR")}
    toolchain = prefix / "share/spriteblend/mingw-i686.cmake"
    configure = subprocess.run(["cmake", "-S", str(examples), "-B", str(example_build), "-G", "Ninja",
                                f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_TOOLCHAIN_FILE={toolchain}"],
                               capture_output=True, text=True, timeout=600, env=environment)
    if configure.returncode != 0:
        fail(f"configuring examples/ failed:\n{configure.stdout[-3000:]}\n{configure.stderr[-3000:]}")
    step("building examples/", "cmake", "--build", str(example_build), "-j2")
    return example_build / f"{program}.exe"


class Example(demo_view.Demo):
    """The example program under Wine, with the demo's screenshots and Escape."""

    def __init__(self, exe):
        self.start(exe, f"^{TITLE}$", "example.log", cwd=exe.parent)


def bounds(shot, member):
    """The smallest rectangle (x, y, width, height) holding every pixel for
    which member is true, or None."""
    points = [(x, y) for y, row in enumerate(shot) for x, p in enumerate(row) if member(p)]
    if not points:
        return None
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def sprite_at(example, name):
    """The orange part's top-left pixel on the screen, or None while the
    window shows no whole, unscaled sprite framed in dark red on the screen."""
    shot = example.screenshot(name)
    screen = bounds(shot, lambda p: near(p, BACKGROUND))
    orange = bounds(shot, lambda p: near(p, ORANGE))
    if not screen or not orange or screen[2:] != SCREEN or orange[2:] != (SPRITE_INSIDE, SPRITE_INSIDE):
        return None
    x, y = orange[0], orange[1]
    if not all(near(shot[y + d][x - 2], FRAME) and near(shot[y - 2][x + d], FRAME) for d in range(SPRITE_INSIDE)):
        return None
    return x - screen[0], y - screen[1]


def wait_sprite(example, what, accept=lambda at: True, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        at = sprite_at(example, "sprite")
        if at and accept(at):
            return at
        time.sleep(0.2)
    fail(f"{what} (screenshot {WORK / 'sprite.ppm'})")


def main():
    build, examples = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    exe = install_and_build(build, examples)
    example = Example(exe)
    at = wait_sprite(example, "the sprite never showed on the screen")
    if at != START:
        fail(f"the sprite starts at {at}, not at the screen's centre {START}")
    for key, dx, dy in MOVES:
        # Short presses until the sprite has moved, so that it stops short of
        # the screen's edge and its stopping can be seen.
        for _ in range(10):
            example.focus()
            run("xdotool", "keydown", key)
            time.sleep(0.2)
            run("xdotool", "keyup", key)
            time.sleep(0.5)
            moved = wait_sprite(example, f"after {key} the sprite is gone")
            if moved != at:
                break
        else:
            fail(f"holding {key} did not move the sprite from {at}")
        shift = (moved[0] - at[0], moved[1] - at[1])
        if shift[0] * dx + shift[1] * dy <= 0 or shift[0] * dy + shift[1] * dx != 0:
            fail(f"holding {key} moved the sprite from {at} to {moved}")
        if not all(START_MIN < v < limit - 32 + START_MIN for v, limit in zip(moved, SCREEN)):
            fail(f"one press of {key} took the sprite to the screen's edge ({moved}): too fast to see it stop")
        # Let go: a screenshot half a second later agrees.
        time.sleep(0.5)
        again = wait_sprite(example, f"after {key} the sprite is gone")
        if again != moved:
            fail(f"after {key} was let go the sprite went on moving: {moved}, then {again}")
        print(f"{key}: {at} -> {moved}")
        at = moved
    code = example.end_with_escape()
    if code != 0:
        fail(f"Escape ended the example with exit code {code}")
    print("example_e2e: installed, built against the prefix alone, sprite moved by the arrows, Escape: exit code 0")


if __name__ == "__main__":
    main()
