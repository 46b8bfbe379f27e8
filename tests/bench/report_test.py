#!/usr/bin/env python3
"""bench/report.py on made-up repetitions: the ratio pairs neighbours in time,
and each verdict follows the spread.

usage: report_test.py <path of report.py>
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

REPORT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "bench/report.py").resolve()
sys.dont_write_bytecode = True  # leave no cache beside the report in the source tree
sys.path.insert(0, str(REPORT.parent))
import report  # noqa: E402  (found through the path above)


def side(times, ended=None, goal=None, extra=None, label=""):
    return {"ns": list(times), "ended_s": list(ended) if ended else [None] * len(times), "label": label,
            "goal_ratio": goal, "extra_bytes": extra}


def alternating(ours, peer):
    """Ours at even seconds, the peer's at odd ones."""
    return side(ours, [2 * i for i in range(len(ours))], goal=1.5), side(peer, [2 * i + 1 for i in range(len(peer))])


class Pairing(unittest.TestCase):
    def test_a_slow_stretch_on_both_sides_cancels_in_the_pairs(self):
        # The peer takes twice as long throughout; a stretch of 18 of 40 runs 3x slower on both sides.
        slow = [1] * 11 + [3] * 18 + [1] * 11
        ours, peer = alternating([10 * s for s in slow], [20 * s for s in slow])
        r = report.row("m", ours, peer)
        self.assertEqual(r["pairs"], 79)
        self.assertAlmostEqual(r["ratio"], 2.0, places=2)
        self.assertEqual(r["ratio_spread"], [r["ratio"], r["ratio"]])
        self.assertEqual(r["met"], "yes")
        # The same times unpaired: the medians hold, but resampling each side alone lands among the slow ones.
        unpaired = report.row("m", side(ours["ns"], goal=1.5), side(peer["ns"]))
        self.assertEqual(unpaired["pairs"], 0)
        self.assertAlmostEqual(unpaired["ratio"], 2.0, places=2)
        self.assertLess(unpaired["ratio_spread"][0], 1.5)
        self.assertEqual(unpaired["met"], "spread crosses goal")

    def test_only_neighbours_of_opposite_sides_pair(self):
        cases = [  # (ours (ended, ns), peer (ended, ns), ratios)
            ([(0, 10), (1, 20)], [(2, 40)], [2.0]),  # O O P: the second O with the P
            ([(0, 10)], [(1, 30), (2, 60)], [3.0]),  # O P P
            ([(1, 10)], [(0, 20), (2, 40)], [2.0, 4.0]),  # P O P: both sides of the O
            ([(3, 10), (0, 10)], [(2, 50), (1, 20)], [2.0, 5.0]),  # listed out of order: O P P O once sorted by time
        ]
        for ours, peer, ratios in cases:
            with self.subTest(ours=ours, peer=peer):
                got = report.neighbour_ratios(side([n for _, n in ours], [t for t, _ in ours]),
                                              side([n for _, n in peer], [t for t, _ in peer]))
                self.assertEqual(sorted(got), ratios)

    def test_a_side_without_times_is_judged_unpaired(self):
        ours = side([10, 10, 10], [0, 2, 4])
        peer = side([30, 30, 30])
        r = report.row("m", ours, peer)
        self.assertEqual((r["pairs"], r["ratio"], r["ratio_spread"]), (0, 3.0, [3.0, 3.0]))


class Verdicts(unittest.TestCase):
    def test_the_verdict_follows_the_whole_spread(self):
        cases = [  # (peer times against ours of 10, goal, verdict)
            ([20] * 9, 1.5, "yes"),
            ([12] * 9, 1.5, "NO"),
            ([10, 30] * 5, 1.5, "spread crosses goal"),
        ]
        for peer, goal, verdict in cases:
            with self.subTest(peer=peer, goal=goal):
                ours, peer_side = alternating([10] * len(peer), peer)
                ours["goal_ratio"] = goal
                self.assertEqual(report.row("m", ours, peer_side)["met"], verdict)

    def test_memory_is_met_up_to_twice_the_peer(self):
        for ours_bytes, peer_bytes, verdict in [(200, 100, "yes"), (201, 100, "NO"), (None, 100, None)]:
            with self.subTest(ours=ours_bytes):
                r = report.row("m", side([10], [0], extra=ours_bytes), side([20], [1], extra=peer_bytes))
                self.assertEqual(r.get("memory_met"), verdict)


class WholeReport(unittest.TestCase):
    def test_results_files_become_rows(self):
        def case(name, ns, ended, **counters):
            return {"name": name, "run_name": name, "run_type": "iteration", "real_time": ns, "time_unit": "ns",
                    "ended_s": ended, **counters}

        benchmarks = [case("m/ours", 10, 0, goal_ratio=1.5), case("m/peer", 25, 1, label="peer lib"),
                      case("m/ours", 10, 2, goal_ratio=1.5), case("m/peer", 25, 3, label="peer lib"),
                      case("lonely/ours", 10, 4), {"name": "m/ours_median", "run_type": "aggregate"}]
        with tempfile.TemporaryDirectory() as work:
            results = pathlib.Path(work, "results")
            results.mkdir()
            (results / "bench_x.json").write_text(json.dumps({"benchmarks": benchmarks}))
            out = pathlib.Path(work, "rows.json")
            printed = subprocess.run([sys.executable, str(REPORT), str(results), str(out)], check=True,
                                     capture_output=True, text=True).stdout
            rows = json.loads(out.read_text())
        self.assertEqual([r["measure"] for r in rows], ["m"])
        self.assertEqual((rows[0]["peer"], rows[0]["pairs"], rows[0]["ratio"], rows[0]["met"]),
                         ("peer lib", 3, 2.5, "yes"))
        self.assertIn("peer lib", printed)


if __name__ == "__main__":
    unittest.main()
