"""Pairs "<measure>/ours" with "<measure>/peer" benchmark results and prints the ratios."""
import json
import pathlib
import sys


def median_times(path):
    data = json.loads(path.read_text())
    rows = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        rows[name] = dict(b, ns=b["real_time"] * scale)
    return rows


def main():
    results = {}
    for path in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
        results.update(median_times(path))
    out = []
    for name, ours in sorted(results.items()):
        if not name.endswith("/ours"):
            continue
        measure = name[: -len("/ours")]
        peer = results.get(measure + "/peer")
        if not peer:
            continue
        goal = float(ours.get("goal_ratio", 1.0))
        out.append({
            "measure": measure,
            "ours_ns": ours["ns"],
            "peer": peer.get("label", ""),
            "peer_ns": peer["ns"],
            "goal_ratio": goal,
        })
    header = f"{'measure':40} {'ours ns':>12} {'peer':42} {'peer ns':>12} {'ratio':>7} {'goal':>6}  met"
    print(header)
    print("-" * len(header))
    for r in out:
        ratio = r["peer_ns"] / r["ours_ns"] if r["ours_ns"] else 0.0
        met = "yes" if ratio >= r["goal_ratio"] else "NO"
        print(f"{r['measure']:40} {r['ours_ns']:12.1f} {r['peer'][:42]:42} {r['peer_ns']:12.1f} "
              f"{ratio:7.2f} {r['goal_ratio']:6.2f}  {met}")
    pathlib.Path(sys.argv[2]).write_text(json.dumps(out, indent=2) + "\n")


if __name__ == "__main__":
    main()
