#!/usr/bin/env python3
"""Side-by-side ratios from a Google Benchmark JSON report.

Reads the medians of benchmarks named <case>/<implementation>/<size> (run
with --benchmark_repetitions=N --benchmark_report_aggregates_only=true
--benchmark_format=json) and prints, per case and size, the time of every
other implementation divided by ours ("ek"): above 1, ours is faster.

    build/release/bench/crypto_bench --benchmark_filter=sha --benchmark_repetitions=5 \\
        --benchmark_report_aggregates_only=true --benchmark_format=json > run.json
    python3 bench/ratios.py run.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        report = json.load(f)
    times = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        parts = b["run_name"].split("/")
        if len(parts) != 3:
            continue
        case, impl, size = parts
        times.setdefault((case, int(size)), {})[impl] = b["real_time"]
    others = sorted({i for t in times.values() for i in t} - {"ek"})
    print(f"{'case':28} {'bytes':>8} {'ek ns':>12}" + "".join(f" {'/ ' + o:>12}" for o in others))
    for (case, size), t in sorted(times.items()):
        if "ek" not in t:
            continue
        row = f"{case:28} {size:8} {t['ek']:12.1f}"
        for o in others:
            row += f" {t[o] / t['ek']:12.2f}" if o in t else f" {'':>12}"
        print(row)


if __name__ == "__main__":
    main(sys.argv[1])
