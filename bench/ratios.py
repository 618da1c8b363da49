#!/usr/bin/env python3
"""Side-by-side ratios from a Google Benchmark JSON report.

Reads the medians of the counters <implementation>_ns (nanoseconds a call)
that a benchmark reports for each implementation it runs side by side, and
prints per benchmark the time of every other implementation divided by ours
("ek"): above 1, ours is faster.

    build/release/bench/crypto_bench --benchmark_filter=sha --benchmark_repetitions=5 \\
        --benchmark_report_aggregates_only=true --benchmark_format=json > run.json
    python3 bench/ratios.py run.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        report = json.load(f)
    rows = []
    others = set()
    for b in report["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        times = {k[:-3]: v for k, v in b.items() if k.endswith("_ns") and isinstance(v, (int, float))}
        if "ek" not in times:
            continue
        others |= set(times) - {"ek"}
        rows.append((b["run_name"], times))
    others = sorted(others)
    print(f"{'benchmark':34} {'ek ns':>12}" + "".join(f" {'/ ' + o:>13}" for o in others))
    for name, t in rows:
        line = f"{name:34} {t['ek']:12.1f}"
        for o in others:
            line += f" {t[o] / t['ek']:13.2f}" if o in t else f" {'':>13}"
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
