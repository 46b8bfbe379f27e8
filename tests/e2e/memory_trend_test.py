"""The soak's memory judgement on made-up series shaped like measured ones: a
sample every 30 frames (or every 330, as at 66 frames a second) from frame
1,000 to 10,000, an action every third frame, 115 MiB of anonymous memory
counted in whole pages."""
import random
import unittest

import memory_trend

PAGE = 4096
MIB = 2**20
BASE = 115 * MIB


def series(per_frame=0, per_action=0, steps=(), noise_pages=0, spread=1, free=0, every=30):
    """steps: (frame, bytes) added at that frame, over `spread` samples; free:
    the bytes a leak takes from the heap's free blocks before it shows."""
    rng = random.Random(7)
    out = []
    for frames in range(1000, 10001, every):
        actions = frames // 3
        grown = max(0, per_frame * frames + per_action * actions - free)
        for at, size in steps:
            done = min(spread, max(0, (frames - at) // every + 1))
            grown += size * done // spread
        noise = rng.randint(-noise_pages, noise_pages) * PAGE
        out.append((frames, actions, BASE + grown // PAGE * PAGE + noise))
    return out


CASES = [  # (what, series, passes)
    ("flat", series(), True),
    ("one 1 MiB step", series(steps=[(7750, MIB)]), True),
    ("one step touched over two samples", series(steps=[(7750, MIB)], spread=2), True),
    ("one step right after warm-up", series(steps=[(1030, MIB)]), True),
    ("noise of a few pages", series(noise_pages=3), True),
    ("noise and one step", series(steps=[(7750, MIB)], noise_pages=3), True),
    ("64 B per frame", series(per_frame=64), False),
    ("64 B per action", series(per_action=64), False),
    ("64 B per frame and one step", series(per_frame=64, steps=[(7750, MIB)]), False),
    ("64 B per action and one step", series(per_action=64, steps=[(7750, MIB)]), False),
    ("64 B per action and a step at the last sample", series(per_action=64, steps=[(10000, MIB)]), False),
    ("64 B per action in noise", series(per_action=64, noise_pages=3), False),
    ("64 B per action after 90 KiB of free blocks", series(per_action=64, free=90 * 1024), False),
    ("two 1 MiB steps", series(steps=[(4000, MIB), (7750, MIB)]), False),
    ("one step, samples 330 frames apart", series(steps=[(7750, MIB)], every=330), True),
    ("one step over two samples 330 frames apart", series(steps=[(7750, MIB)], spread=2, every=330), True),
    ("64 B per action, samples 330 frames apart", series(per_action=64, every=330), False),
    ("64 B per frame and one step, samples 330 frames apart", series(per_frame=64, steps=[(7750, MIB)], every=330),
     False),
]


class TrendTest(unittest.TestCase):
    def test_cases(self):
        for what, samples, passes in CASES:
            with self.subTest(what):
                found = memory_trend.trend(samples)
                self.assertEqual(found.ok, passes, found)

    def test_step_is_located(self):
        found = memory_trend.trend(series(per_frame=64, steps=[(7750, MIB)]))
        self.assertLessEqual(found.step_from, 7750)
        self.assertGreaterEqual(found.step_to, 7750)
        self.assertLess(abs(found.step - MIB), 64 * 30 * memory_trend.STEP_SAMPLES + PAGE)
        # What the leak added beside the step is what is judged.
        self.assertTrue(0.9 * 64 * 9000 < found.rest <= 64 * 9000, found)

    def test_lone_spike_is_ignored(self):
        samples = series()
        frames, actions, value = samples[150]
        samples[150] = (frames, actions, value + 8 * MIB)
        samples[-1] = (samples[-1][0], samples[-1][1], samples[-1][2] + 8 * MIB)
        found = memory_trend.trend(samples)
        self.assertEqual((found.growth, found.step, found.ok), (0, 0, True))


if __name__ == "__main__":
    unittest.main()
