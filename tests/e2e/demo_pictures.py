"""The demo's pictures, made by scripts/demo on its private display.

usage: demo_pictures.py screenshot <window id> <picture.png>
       demo_pictures.py gallery <program.exe> <label_text.exe> <folder>

screenshot: waits (at most 60 s) until the window shows drawn frames, then
saves the window's picture; exit code 1 if the frames never come.
gallery: runs the demo once, sets each source factor 0-15 with the Alpha
button released and then pressed, checks each state as the end-to-end tests
do and saves its picture into the folder (scripts/demo gives a fresh one),
then writes the folder's README.md.
"""
import pathlib
import shutil
import sys
import time

import demo_view
from demo_view import ARROWS, WORK, Demo, blend_defined, checked_states, reference_labels, save_png, wait_drawn

FACTORS = ["none", "ZERO", "ONE", "SRCCOLOR", "INVSRCCOLOR", "SRCALPHA", "INVSRCALPHA", "DESTALPHA", "INVDESTALPHA",
           "DESTCOLOR", "INVDESTCOLOR", "SRCALPHASAT", "BOTHSRCALPHA", "BOTHINVSRCALPHA", "BLENDFACTOR",
           "INVBLENDFACTOR"]
BUTTON = {"keyed": "Alpha released", "alpha": "Alpha pressed"}

# What to look at in each picture, by (source, arrow): what the blend equation
# gives, whatever angle the arrows are caught at. "d n" is the cell whose
# label's second number is n.
LOOK = {
    (0, "keyed"): "0 names no factor; Wine draws it as ZERO (compare source 1): the arrows add nothing, so the black "
                  "band stays empty, and over white only the destination factor acts: a black square for ZERO (d 1), "
                  "the arrow's own colours for SRCCOLOR (d 3), cyan for INVSRCCOLOR (d 4).",
    (0, "alpha"): "As ZERO again; over white the destination factors that read the alpha now see the translucent "
                  "half: SRCALPHA (d 5) leaves the white under it at 96 (dark grey), INVSRCALPHA (d 6) at 159.",
    (1, "keyed"): "ZERO: the arrows' colours add nothing, so only the destination factor's share of the band shows, "
                  "which over black is always black.",
    (1, "alpha"): "ZERO: the same as with the keyed arrow except in the cells whose destination factor reads the "
                  "alpha (d 5, d 6), where the translucent half leaves grey rather than black or white.",
    (2, "keyed"): "ONE: each arrow is added whole. Over white every cell whose destination factor keeps the white at "
                  "full strength (d 2, 4, 7, 9, 14) saturates and vanishes; INVSRCALPHA (d 6) is plain sprite "
                  "drawing.",
    (2, "alpha"): "ONE adds the translucent half at full strength, so it looks opaque, except where the destination "
                  "factor reads the alpha: with INVSRCALPHA (d 6) the white shows through it, pink (255, 159, 159).",
    (3, "keyed"): "SRCCOLOR: each colour is multiplied by itself: red and white stay, the grey half darkens to 64; "
                  "over white with INVSRCCOLOR (d 4) the red half vanishes and the grey half turns light grey.",
    (3, "alpha"): "SRCCOLOR does not read the alpha: the translucent half is as red as the keyed one; with "
                  "INVSRCALPHA (d 6) over white it is pink, the white showing through.",
    (4, "keyed"): "INVSRCCOLOR: each colour times its inverse: red and white add nothing, so over black only the grey "
                  "half shows, dim (64); over white SRCCOLOR (d 3) gives red and light grey on black squares.",
    (4, "alpha"): "INVSRCCOLOR does not read the alpha: dim grey halves over black again; over white INVSRCALPHA (d 6) "
                  "turns the translucent half light grey (159), the white under it at 1 - 96/255.",
    (5, "keyed"): "SRCALPHA: the keyed arrow's alpha is 0 or 1, so it is drawn opaque; with INVSRCALPHA (d 6) that is "
                  "plain sprite drawing, with ZERO (d 1) over white its transparent texels blank their square black.",
    (5, "alpha"): "SRCALPHA with the picture's alpha: the left half is red at 96/255, dark red over black; with "
                  "INVSRCALPHA (d 6) it is ordinary alpha blending, pink over white with the first arrow showing "
                  "through.",
    (6, "keyed"): "INVSRCALPHA: the opaque texels get factor 0 and the transparent ones are black, so the arrows add "
                  "nothing: only the destination factor acts, e.g. white arrows in black squares for SRCALPHA (d 5).",
    (6, "alpha"): "INVSRCALPHA: only the translucent half keeps colour, red at 1 - 96/255 (dark red); the opaque grey "
                  "half adds nothing, so over black the arrows are half arrows.",
    (7, "keyed"): "DESTALPHA: the back buffer's alpha is opaque here, so Wine shows source 2's picture (ONE); not "
                  "checked, the back buffer's alpha is not seen from outside.",
    (7, "alpha"): "DESTALPHA is 1 everywhere (an opaque back buffer): source 2's picture (ONE) with the alpha arrow.",
    (8, "keyed"): "INVDESTALPHA: 1 minus the back buffer's opaque alpha is 0, so this is source 1's picture (ZERO).",
    (8, "alpha"): "INVDESTALPHA is 0 everywhere: source 1's picture (ZERO) with the alpha arrow.",
    (9, "keyed"): "DESTCOLOR: the arrow is multiplied by what lies under it, so over black it adds nothing; over white "
                  "with ZERO (d 1) it shows its own colours on a black square, the second multiplied by the first "
                  "(red over grey: dark red).",
    (9, "alpha"): "DESTCOLOR does not read the alpha: the keyed arrow's colours, except with INVSRCALPHA (d 6), where "
                  "over white the translucent half lets the white through, pink.",
    (10, "keyed"): "INVDESTCOLOR: over black the first arrow is drawn whole and the second cancels it where they "
                   "overlap (red over red black, white over red cyan); over white the first adds nothing, and with "
                   "ZERO (d 1) the second is drawn whole on the black square the first leaves.",
    (10, "alpha"): "INVDESTCOLOR does not read the alpha: as with the keyed arrow except in the cells whose "
                   "destination factor does (d 5, d 6).",
    (11, "keyed"): "SRCALPHASAT: the smaller of the arrow's alpha and 1 minus the back buffer's opaque alpha is 0, so "
                   "this is source 1's picture (ZERO); not checked.",
    (11, "alpha"): "SRCALPHASAT is 0 everywhere, whatever the arrow's alpha: source 1's picture (ZERO).",
    (12, "keyed"): "BOTHSRCALPHA sets the destination factor too (INVSRCALPHA), so all 32 cells are the same plain "
                   "sprite drawing, whatever the label's second number.",
    (12, "alpha"): "BOTHSRCALPHA: all 32 cells are ordinary alpha blending, the left half translucent, dark red over "
                   "black and pink over white, the first arrow showing through it.",
    (13, "keyed"): "BOTHINVSRCALPHA in every cell: opaque texels keep what lies under them and transparent ones black "
                   "it out, so the black band stays black and over white each square is black with arrow-shaped "
                   "windows.",
    (13, "alpha"): "BOTHINVSRCALPHA: as with the keyed arrow, but the translucent half adds red at 1 - 96/255: dark "
                   "red over black, light red (255, 96, 96) over white.",
    (14, "keyed"): "BLENDFACTOR: the blend colour is never set, so it is the device's default, opaque white, and this "
                   "is source 2's picture (ONE).",
    (14, "alpha"): "BLENDFACTOR is opaque white: source 2's picture (ONE) with the alpha arrow.",
    (15, "keyed"): "INVBLENDFACTOR: 1 minus opaque white is 0, so this is source 1's picture (ZERO).",
    (15, "alpha"): "INVBLENDFACTOR is 0: source 1's picture (ZERO) with the alpha arrow.",
}


def picture_name(source, arrow):
    return f"source-{source:02}-{arrow}.png"


def readme():
    rows = []
    for source in range(16):
        name = f"`{FACTORS[source]}`" if source else "none"
        cells = [f'<a href="{picture_name(source, arrow)}"><img src="{picture_name(source, arrow)}" width="300" '
                 f'alt="source {source}, {BUTTON[arrow]}"></a><br>{LOOK.get((source, arrow), "")}' for arrow in ARROWS]
        rows.append(f"| {source} {name} | {cells[0]} | {cells[1]} |")
    checked = sum(blend_defined(s, d) for s in range(16) for d in range(16))
    return f"""# Every blend combination

The demo's window for each source factor, the value in the spin field, with
the "Alpha" button released (the colour-keyed arrow: black transparent, all
else opaque) and pressed (the arrow read back from bug.png with its own
alpha: the left half translucent red, the dividing line half transparent).
The arrow is the picture DrawArrowImage in app/arrow.cpp draws. Transparent
texels have alpha 0 but are still drawn, so under destination factors that
do not keep the white behind them (ZERO, SRCCOLOR, SRCALPHA and others) they
replace it with black: the arrow then sits in a black square.
In every picture the cells are the destination factors 0 to 15, the second
number of each label; the upper band blends over black, the lower over white.
Each cell draws its arrow twice, the second copy over the first. Click a
picture for its full size.

`scripts/demo --gallery` made these pictures from the running program, as a
person would: it clicked the button and typed each number into the field.
It writes them into the build folder (`build/windows/gallery/`);
`scripts/demo --gallery --output docs/gallery` replaces the ones here, and
only once all 32 states have passed. The arrows turn a degree a frame, so
each run catches them at other angles: a new run changes every picture's
pixels, not what it shows.
Before saving a picture it read every label against its source value and
matched every cell whose two factors are defined without the back buffer's
alpha ({checked} of the 256 pairs), pixel by pixel, with the Direct3D 9 blend
equation; the other cells (the factors 0, 7, 8 and 11, and 12 or 13 as a
destination) show whatever Wine's Direct3D makes of them.

| source | Alpha released | Alpha pressed |
|---|---|---|
""" + "\n".join(rows) + "\n"


def gallery(program, folder):
    started = time.time()
    references = reference_labels(range(16))
    demo = Demo(program)
    folder.mkdir(parents=True, exist_ok=True)
    for arrow, source, _ in checked_states(demo, range(16), references):
        save_png("state", folder / picture_name(source, arrow))
        print(f"gallery: source {source} ({FACTORS[source]}), {BUTTON[arrow]}: checked, saved "
              f"{folder / picture_name(source, arrow)}", flush=True)
    (folder / "README.md").write_text(readme())
    code = demo.end_with_escape()
    size = sum(p.stat().st_size for p in folder.glob("*.png"))
    print(f"gallery: 32 pictures ({size / 2**20:.1f} MiB) and README.md in {folder}, "
          f"{time.time() - started:.0f} s")
    print(f"demo: the program ended with exit code {code}")
    return code


def screenshot(window, target):
    found = wait_drawn(window)
    if not found:
        return 1
    _, name, _ = found
    save_png(name, target)
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["screenshot"] and len(sys.argv) == 4:
        code = screenshot(sys.argv[2], sys.argv[3])
    elif sys.argv[1:2] == ["gallery"] and len(sys.argv) == 5:
        demo_view.LABEL_TEXT = sys.argv[3]
        code = gallery(sys.argv[2], pathlib.Path(sys.argv[4]))
    else:
        print(__doc__, file=sys.stderr)
        code = 2
    shutil.rmtree(WORK, ignore_errors=True)  # kept when a check failed: its screenshots are named
    sys.exit(code)
