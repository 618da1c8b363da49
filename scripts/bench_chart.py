#!/usr/bin/env python3
"""The benchmark table of README.md and its chart, docs/benchmarks.svg.

Runs the benchmarks of a release build that put ekutil beside a peer library
(each with --benchmark_format=json, five repetitions, medians), keeps their
JSON reports, and from them writes the chart and the table between the
"benchmarks" markers of README.md:

    python3 scripts/bench_chart.py                    # run, then write both
    python3 scripts/bench_chart.py --no-run           # from the kept reports

The reports go to BUILD/bench-json/ (BUILD is build/release unless --build
says otherwise). Run it on an otherwise quiet machine.
"""
import argparse
import html
import json
import os
import platform
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1 << 20

# The peers, in the order of the legend, with their colours.
PEERS = {
    "ekutil": "#2b6cb0",
    "zlib": "#dd6b20",
    "libdeflate": "#38a169",
    "ISA-L": "#805ad5",
    "libcrypto": "#c53030",
    "liblzo2": "#b7791f",
    "muparser": "#319795",
}


def crc_row(label, family, size):
    names = {"ekutil": "ek", "zlib": "zlib", "libdeflate": "libdeflate", "ISA-L": "isal"}
    return (label, size, "crc_bench", {impl: f"{family}/{name}/{size}" for impl, name in names.items()})


def crypto_row(label, case, size, whole_blocks=None):
    # One benchmark times both: the counters ek_ns and libcrypto_ns. A block
    # cipher takes the whole blocks of the size (176 bytes of a packet).
    names = {"ekutil": f"{case}/{size}:ek_ns", "libcrypto": f"{case}/{size}:libcrypto_ns"}
    return (label, whole_blocks or size, "crypto_bench", names)


def pair_row(label, bench, name, size, peer):
    return (label, size, bench, {"ekutil": f"{name}/ekutil", peer: f"{name}/{peer}"})


# (label, input size in bytes or None for a call, benchmark program, the
# benchmark of each implementation). The 188-byte rows are a transport
# stream packet: small inputs matter as much as large ones.
ROWS = [
    crc_row("CRC-32", "crc32_le", 188),
    crc_row("CRC-32", "crc32_le", MIB),
    crc_row("Adler-32", "adler32", MIB),
    crypto_row("MD5", "md5", MIB),
    crypto_row("SHA-1", "sha1", MIB),
    crypto_row("SHA-256", "sha256", 188),
    crypto_row("SHA-256", "sha256", MIB),
    crypto_row("AES-128-CBC encryption", "aes_128_cbc_encrypt", MIB),
    crypto_row("AES-128-CBC decryption", "aes_128_cbc_decrypt", 188, whole_blocks=176),
    crypto_row("AES-128-CBC decryption", "aes_128_cbc_decrypt", MIB),
    crypto_row("Triple DES CBC encryption", "des_ede3_cbc_encrypt", MIB),
    crypto_row("RC4", "rc4", MIB),
    pair_row("Base64 encoding", "base64_bench", f"base64_encode/{MIB}", MIB, "libcrypto"),
    pair_row("Base64 decoding", "base64_bench", "base64_decode/188", 188, "libcrypto"),
    pair_row("Base64 decoding", "base64_bench", f"base64_decode/{MIB}", MIB, "libcrypto"),
    pair_row("LZO1X decoding (text)", "lzo_bench", f"lzo1x_decode/text/lzo1x_1/{MIB}", MIB, "liblzo2"),
    ("Expression evaluation", None, "expr_bench", {"ekutil": "ek_eval/medium", "muparser": "mu_eval/medium"}),
    ("Expression parsing and evaluation", None, "expr_bench",
     {"ekutil": "ek_parse_eval/medium", "muparser": "mu_parse_eval/medium"}),
]
EXPRESSION = "sin(x)*cos(y)+sqrt(x*x+y*y)/2-(x+1)^2"

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def run(build, out):
    os.makedirs(out, exist_ok=True)
    programs = {}
    for _, _, program, impls in ROWS:
        programs.setdefault(program, set()).update(name.split(":")[0] for name in impls.values())
    for program, names in sorted(programs.items()):
        pattern = "^(" + "|".join(re.escape(n) for n in sorted(names)) + ")$"
        path = os.path.join(out, program + ".json")
        print(f"running {program} ({len(names)} benchmarks)", file=sys.stderr)
        with open(path, "w") as f:
            subprocess.run([os.path.join(build, "bench", program), "--benchmark_filter=" + pattern,
                            "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
                            "--benchmark_format=json"], stdout=f, check=True)
    with open(os.path.join(out, "machine.json"), "w") as f:
        json.dump({"cpu": cpu_model(), "compiler": compiler(build)}, f)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def compiler(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            cache = f.read()
        path = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.*)$", cache, re.M).group(1)
        first = subprocess.run([path, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
        return first
    except (OSError, AttributeError, IndexError):
        return "unknown compiler"


def medians(out):
    """{program: {run name: median record}}"""
    result = {}
    for program in {row[2] for row in ROWS}:
        with open(os.path.join(out, program + ".json")) as f:
            report = json.load(f)
        result[program] = {b["run_name"]: b for b in report["benchmarks"] if b.get("aggregate_name") == "median"}
    return result


def measure(record, counter, size):
    """(nanoseconds a call, bytes a second or None)."""
    if counter:
        ns = record[counter]
        return ns, size * 1e9 / ns if size else None
    ns = record["real_time"] * UNITS[record["time_unit"]]
    rate = record.get("bytes_per_second")
    if rate and size:
        ns = size * 1e9 / rate
    return ns, rate if size else None


def results(out):
    data = medians(out)
    rows = []
    for label, size, program, impls in ROWS:
        cells = {}
        for impl, name in impls.items():
            run_name, _, counter = name.partition(":")
            record = data[program].get(run_name)
            if record is None:
                sys.exit(f"{program}: no median for {run_name}")
            cells[impl] = measure(record, counter, size)
        rows.append((label, size, cells))
    return rows


def size_text(size):
    if size is None:
        return "one call"
    if size >= MIB:
        return f"{size // MIB} MiB"
    return f"{size} B"


def rate_text(rate):
    return f"{rate / 1e9:.2f} GB/s" if rate >= 1e9 else f"{rate / 1e6:.0f} MB/s"


def time_text(ns):
    return f"{ns / 1000:.1f} µs" if ns >= 10000 else f"{ns:.0f} ns"


def figure(cell):
    ns, rate = cell
    return rate_text(rate) if rate else time_text(ns)


def table(rows, machine):
    lines = ["| operation | input | ekutil | peer | peer's time ÷ ekutil's |", "|---|---|---|---|---|"]
    for label, size, cells in rows:
        ours = cells["ekutil"]
        for impl, cell in cells.items():
            if impl == "ekutil":
                continue
            lines.append(f"| {label} | {size_text(size)} | {figure(ours)} | {impl}: {figure(cell)} "
                         f"| {cell[0] / ours[0]:.2f} |")
    lines.append("")
    lines.append(f"Medians of five runs on {machine['cpu']} ({machine['compiler']}), one thread; above 1 "
                 f"in the last column, ekutil is faster. The expression is `{EXPRESSION}` with two "
                 "variables.")
    return "\n".join(lines)


def chart(rows, machine):
    bar, gap, label_width, bar_width, margin = 13, 10, 290, 470, 16
    legend_height = 52
    height = legend_height + sum(len(cells) * bar + gap for _, _, cells in rows) + 40
    width = margin + label_width + bar_width + 110
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="11">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{margin}" y="18" font-size="14" font-weight="bold">ekutil beside the peer libraries</text>']
    x = margin
    for impl, colour in PEERS.items():
        out.append(f'<rect x="{x}" y="30" width="10" height="10" fill="{colour}"/>')
        out.append(f'<text x="{x + 14}" y="39">{html.escape(impl)}</text>')
        x += 20 + 7 * len(impl)
    y = legend_height
    for label, size, cells in rows:
        fastest = min(ns for ns, _ in cells.values())
        group = len(cells) * bar
        out.append(f'<text x="{margin + label_width - 8}" y="{y + group / 2 + 4:.1f}" text-anchor="end">'
                   f'{html.escape(label)}, {html.escape(size_text(size))}</text>')
        for impl, cell in cells.items():
            length = bar_width * fastest / cell[0]
            out.append(f'<rect x="{margin + label_width}" y="{y}" width="{length:.1f}" height="{bar - 2}" '
                       f'fill="{PEERS[impl]}"><title>{html.escape(impl)}: {html.escape(figure(cell))}</title></rect>')
            out.append(f'<text x="{margin + label_width + length + 4:.1f}" y="{y + bar - 3}" fill="#333">'
                       f'{html.escape(figure(cell))}</text>')
            y += bar
        y += gap
    out.append(f'<text x="{margin}" y="{height - 22}" fill="#555">The longest bar of a group is the fastest; '
               'the figures are throughput, or time per call for the expressions.</text>')
    out.append(f'<text x="{margin}" y="{height - 8}" fill="#555">{html.escape(machine["cpu"])}, '
               f'{html.escape(machine["compiler"])}; medians of five runs.</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def update_readme(text):
    path = os.path.join(ROOT, "README.md")
    with open(path) as f:
        readme = f.read()
    begin, end = "<!-- benchmarks: made by scripts/bench_chart.py -->", "<!-- end of benchmarks -->"
    if begin not in readme or end not in readme:
        sys.exit("README.md has no benchmark markers")
    head, rest = readme.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(path, "w") as f:
        f.write(f"{head}{begin}\n{text}\n{end}{tail}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--no-run", action="store_true", help="use the reports of an earlier run")
    args = parser.parse_args()
    out = os.path.join(args.build, "bench-json")
    if not args.no_run:
        run(args.build, out)
    with open(os.path.join(out, "machine.json")) as f:
        machine = json.load(f)
    rows = results(out)
    with open(os.path.join(ROOT, "docs", "benchmarks.svg"), "w") as f:
        f.write(chart(rows, machine))
    update_readme(table(rows, machine))


if __name__ == "__main__":
    main()
