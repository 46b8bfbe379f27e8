"""Whether a memory series taken during a long run grows with its frames or its
actions: the judgement of the soak, apart from the program it watches."""
from collections import namedtuple

LEAK_BYTES = 64  # the smallest leak per frame or per action that must show
STEP_SAMPLES = 3  # a one-time step completes within this many sample intervals, however many frames they hold
LEVEL_SAMPLES = 5  # the running median's width

Trend = namedtuple("Trend", "growth step step_from step_to rest bound ok")


def levels(values):
    """The running median of LEVEL_SAMPLES values: a sample that stands alone
    (a buffer that comes and goes between two reads) does not move it, a
    lasting change moves it at the same sample."""
    half = LEVEL_SAMPLES // 2
    out = []
    for i in range(len(values)):
        window = sorted(values[max(0, i - half):i + half + 1])
        out.append(window[(len(window) - 1) // 2])
    return out


def trend(samples):
    """samples: (frames, actions, bytes) in the order taken, after warm-up.

    A leak of LEAK_BYTES per frame or per action adds about LEAK_BYTES *
    min(frames, actions) over the series, spread over all of it; a buffer
    taken once adds its size within a few samples (seen: Mesa's second 1 MiB
    vertex upload buffer, when the first fills some 7,500 frames in). A leak
    first fills the free blocks its heap has (a planted one of 64 B per
    action showed only after some 90 KiB). So the growth of the series'
    level, less its largest rise within STEP_SAMPLES, must stay within a
    quarter of that least leak's growth: a few pages either way (seen: at
    most one page after warm-up) and the leak's own share of the discounted
    window stay inside it; a second step, or a leak beside the one step,
    does not."""
    frames = [s[0] for s in samples]
    level = levels([s[2] for s in samples])
    growth = level[-1] - level[0]
    step, step_from, step_to = 0, frames[0], frames[0]
    for j in range(len(samples)):
        for i in range(j - 1, -1, -1):  # the nearest start of the largest rise
            if j - i > STEP_SAMPLES:
                break
            if level[j] - level[i] > step:
                step, step_from, step_to = level[j] - level[i], frames[i], frames[j]
    span = min(frames[-1] - frames[0], samples[-1][1] - samples[0][1])
    bound = LEAK_BYTES * span // 4
    rest = growth - step
    return Trend(growth, step, step_from, step_to, rest, bound, rest <= bound)
