"""Pairs "<measure>/ours" with "<measure>/peer" repetitions and prints the ratios.

The repetitions of both sides ran interleaved, and each carries the time it
ended ("ended_s"). Taken in that order, every two neighbouring repetitions of
opposite sides make a pair, and the pair's ratio is the peer's time / ours:
the two ran one after the other, so a slow stretch of a shared machine
mostly falls on both. The ratio of a measure is the median of its pairs'
ratios; its spread is the 10th to 90th percentile of that median over
resamples of the pairs (drawn again with replacement, a fixed seed): how far
the ratio can be trusted. Where a side lacks the times, the ratio is the
peer's median time / our median time and the spread resamples each side on
its own. A goal is met when the whole spread reaches it, missed when none of
it does; otherwise the row says that the spread crosses the goal. Where both
sides report "extra_bytes" (heap bytes beyond the picture, or held for the
elements), ours may take at most twice the peer's.
"""
import json
import pathlib
import random
import statistics
import sys

MEMORY_GOAL = 2.0  # ours at most this many times the peer's extra bytes
RESAMPLES = 2000
SPREAD = (0.10, 0.90)


def repetitions(path):
    """Every timed repetition in a Google Benchmark JSON file, by run name."""
    data = json.loads(path.read_text())
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        run = runs.setdefault(name, {"ns": [], "ended_s": [], "label": "", "goal_ratio": None, "extra_bytes": None})
        run["ns"].append(b["real_time"] * scale)
        run["ended_s"].append(b.get("ended_s"))
        run["label"] = b.get("label", run["label"])
        if "goal_ratio" in b:
            run["goal_ratio"] = float(b["goal_ratio"])
        if "extra_bytes" in b:
            run["extra_bytes"] = max(run["extra_bytes"] or 0.0, float(b["extra_bytes"]))
    return runs


def percentile(values, fraction):
    """Linear interpolation between the closest ranks of sorted values."""
    position = (len(values) - 1) * fraction
    low = int(position)
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (position - low)


def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def megabytes(count):
    return "-" if count is None else f"{count / 1e6:.3g} MB"


def neighbour_ratios(ours, peer):
    """Peer time / our time of every two neighbouring repetitions of opposite sides, in the order they ended."""
    timeline = sorted([(t, 0, ns) for t, ns in zip(ours["ended_s"], ours["ns"])] +
                      [(t, 1, ns) for t, ns in zip(peer["ended_s"], peer["ns"])])
    ratios = []
    for (_, side, ns), (_, next_side, next_ns) in zip(timeline, timeline[1:]):
        if side != next_side:
            ratios.append(next_ns / ns if side == 0 else ns / next_ns)
    return ratios


def resampled(statistic):
    """The spread of a statistic of a random draw."""
    draw = random.Random(1)
    values = sorted(statistic(draw) for _ in range(RESAMPLES))
    return percentile(values, SPREAD[0]), percentile(values, SPREAD[1])


def row(measure, ours, peer):
    goal = ours["goal_ratio"] if ours["goal_ratio"] is not None else 1.0
    median_ratio = statistics.median(peer["ns"]) / statistics.median(ours["ns"])
    timed = None not in ours["ended_s"] + peer["ended_s"]
    pairs = neighbour_ratios(ours, peer) if timed else []
    if pairs:
        ratio = statistics.median(pairs)
        low, high = resampled(lambda draw: statistics.median(draw.choices(pairs, k=len(pairs))))
    else:
        ratio = median_ratio

        def unpaired(draw):
            o = statistics.median(draw.choices(ours["ns"], k=len(ours["ns"])))
            return statistics.median(draw.choices(peer["ns"], k=len(peer["ns"]))) / o

        low, high = resampled(unpaired)
    met = "yes" if low >= goal else "NO" if high < goal else "spread crosses goal"
    out = {
        "measure": measure,
        "ours_ns": statistics.median(ours["ns"]),
        "peer": peer["label"],
        "peer_ns": statistics.median(peer["ns"]),
        "repetitions": [len(ours["ns"]), len(peer["ns"])],
        "pairs": len(pairs),
        "ratio": ratio,
        "ratio_spread": [low, high],
        "median_ratio": median_ratio,
        "goal_ratio": goal,
        "met": met,
    }
    if ours["extra_bytes"] is not None and peer["extra_bytes"] is not None:
        out["ours_extra_bytes"] = ours["extra_bytes"]
        out["peer_extra_bytes"] = peer["extra_bytes"]
        out["memory_met"] = "yes" if ours["extra_bytes"] <= MEMORY_GOAL * peer["extra_bytes"] else "NO"
    return out


def main():
    runs = {}
    for path in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
        runs.update(repetitions(path))
    rows = []
    for name, ours in sorted(runs.items()):
        if name.endswith("/ours") and name[: -len("/ours")] + "/peer" in runs:
            rows.append(row(name[: -len("/ours")], ours, runs[name[: -len("/ours")] + "/peer"]))
    header = (f"{'measure':48} {'ours':>9} {'peer':34} {'peer time':>9} {'ratio':>6} {'spread':>11} {'medians':>7} {'goal':>5}  "
              f"{'met':19} {'ours mem':>9} {'peer mem':>9}  mem met")
    print(header)
    print("-" * len(header))
    for r in rows:
        spread = f"{r['ratio_spread'][0]:.2f}-{r['ratio_spread'][1]:.2f}"
        print(f"{r['measure']:48} {duration(r['ours_ns']):>9} {r['peer'][:34]:34} {duration(r['peer_ns']):>9} "
              f"{r['ratio']:5.2f}{' ' if r['pairs'] else '*'} {spread:>11} {r['median_ratio']:7.2f} {r['goal_ratio']:5.2f}  "
              f"{r['met']:19} "
              f"{megabytes(r.get('ours_extra_bytes')):>9} {megabytes(r.get('peer_extra_bytes')):>9}  "
              f"{r.get('memory_met', '')}")
    print(f"ratio: median of peer time / our time over neighbouring repetitions (* where unpaired: the medians' "
          f"ratio); spread: its {SPREAD[0]:.0%}-{SPREAD[1]:.0%} range over resamples; medians: peer median time / "
          f"our median time, which a slow stretch of the machine on one side tilts; mem: peak heap bytes beyond the "
          f"picture, or held for the elements, goal at most {MEMORY_GOAL:g}x the peer's")
    pathlib.Path(sys.argv[2]).write_text(json.dumps(rows, indent=2) + "\n")


if __name__ == "__main__":
    main()
