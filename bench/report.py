#!/usr/bin/env python3
"""The table and the plot of bench/run.sh, from its raw results.

times.tsv holds "TOOL ROUND SECONDS PEAK_KIB CPU_SECONDS LOAD" lines, one
per timed run; crc.tsv the lines of bench/crc.cpp; counts.tsv "TOOL CALLS".
Every ratio is taken within a round, between runs that followed each other,
and its median over the rounds is given with its range.
"""
import argparse
import collections
import statistics
import sys

GIB = 1e9

# The tools' rows: name in times.tsv, label, bytes it moves (None: none to speak of).
LABELS = {
    "installer": "installer, whole new installation with the CRC record",
    "unrecorded": "installer, whole new installation, release without a record",
    "quiet": "the same, its output to /dev/null (diagnostic: progress lines at no cost)",
    "dd-members": "`dd bs=16384` of the twelve members out of the release",
    "rm": "`rm` of the release",
    "check": "the check alone: last byte flipped, read whole, refused",
    "dd-release": "`dd bs=1M` of the release to /dev/null",
    "cksum": "`cksum` of the release",
    "pack": "`zv-release pack`",
    "dd-pack": "`dd bs=256K` of the members into one file",
    "cp": "`cp -r` of the members",
    "extract": "`zv-release extract`",
    "dd-extract": "`dd bs=256K` of the members out of the release",
}
INSTALL = ["installer", "unrecorded", "quiet", "dd-members", "rm", "check", "dd-release", "cksum"]
PACK = ["pack", "dd-pack", "cp", "extract", "dd-extract"]


def parse_args():
    p = argparse.ArgumentParser(description=__doc__)
    for name in ("times", "crc", "counts", "out", "machine", "features", "picked", "kernel",
                 "filesystem", "load-start", "load-end", "busy-cores", "heap"):
        p.add_argument("--" + name, required=True)
    for name in ("install-bytes", "pack-bytes", "runs", "cores", "l2"):
        p.add_argument("--" + name, type=int, required=True)
    return p.parse_args()


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    a = parse_args()
    runs = collections.defaultdict(dict)  # tool -> round -> (s, kib, cpu, load)
    with open(a.times) as f:
        for line in f:
            tool, rnd, s, kib, cpu, load = line.split()
            runs[tool][int(rnd)] = (float(s), int(kib), float(cpu), float(load))

    def seconds(tool, rnd):
        if tool == "floor":
            return runs["dd-members"][rnd][0] + runs["rm"][rnd][0]
        return runs[tool][rnd][0]

    def ratios(tool, base):
        rounds = runs[tool].keys() & runs["dd-members" if base == "floor" else base].keys()
        return [seconds(tool, r) / seconds(base, r) for r in sorted(rounds)]

    def moved(tool):
        return a.install_bytes if tool in INSTALL else a.pack_bytes

    out = []
    say = out.append
    say(f"Last run: {a.runs} rounds after a warm-up, each tool once a round, the rounds")
    say("interleaved; ratios taken within each round. Machine: " + a.machine +
        f", {a.cores} cores, second-level cache {a.l2 // 1024} KiB a core; features "
        + (a.features or "none of those looked for") + f"; the CRC-32 method picked at start: {a.picked}.")
    say(f"Linux {a.kernel}, {a.filesystem} file system, each run in a fresh directory with its inputs read through "
        "just before, so that they come from the page cache.")
    say(f"Load: load averages (1, 5, 15 minutes) {a.load_start} at the start and {a.load_end} at the end; "
        f"{a.busy_cores} of the {a.cores} cores busy on average over the run (this benchmark keeps about one busy).")
    say("")
    say("| run | median s | min–max s | GB/s | processor s | peak RSS KiB | load during its runs |")
    say("|---|---:|---:|---:|---:|---:|---:|")
    for tool in INSTALL + PACK:
        rows = list(runs[tool].values())
        if not rows:
            continue
        s = [r[0] for r in rows]
        rate = "—" if tool == "rm" else f"{moved(tool) / median(s) / GIB:.2f}"
        say(f"| {LABELS[tool]} | {median(s):.3f} | {min(s):.3f}–{max(s):.3f} | {rate} | "
            f"{median([r[2] for r in rows]):.3f} | {max(r[1] for r in rows)} | {median([r[3] for r in rows]):.1f} |")
    say("")
    say(f"Installer runs: 256 MiB of member data ({a.install_bytes} bytes); pack and extract: "
        f"1 GiB ({a.pack_bytes} bytes) in twelve members. GB/s: member bytes over the median.")
    say("")

    goals = []  # (label, ratios, goal text, met)
    def pair(label, tool, base, limit):
        r = ratios(tool, base)
        m = median(r)
        goals.append((label, r, f"≤ {limit:.2f} ×" if limit else "—", (m <= limit) if limit else None))
    pair("installer with the record, × the floor (`dd` + `rm`)", "installer", "floor", 1.15)
    pair("installer without a record, × the floor", "unrecorded", "floor", 1.00)
    pair("the same, output to /dev/null, × the floor (diagnostic)", "quiet", "floor", None)
    pair("the check alone, × `dd bs=1M` of the release", "check", "dd-release", None)
    pair("the check alone, × `cksum` of the release", "check", "cksum", None)
    pair("`pack`, × `dd bs=256K`", "pack", "dd-pack", 1.25)
    pair("`pack`, × `cp -r`", "pack", "cp", None)
    pair("`extract`, × `dd bs=256K`", "extract", "dd-extract", 1.25)
    pair("`extract`, × `cp -r`", "extract", "cp", None)
    say("| pair by pair | median | min–max | goal | met |")
    say("|---|---:|---:|---:|---|")
    for label, r, goal, met in goals:
        say(f"| {label} | {median(r):.2f} | {min(r):.2f}–{max(r):.2f} | {goal} | "
            + ("—" if met is None else ("yes" if met else "no")) + " |")
    check_rates = [a.install_bytes / runs["check"][r][0] / GIB for r in runs["check"]]
    install_peak = max(r[1] for t in ("installer", "unrecorded", "check") for r in runs[t].values())
    producer_peak = max(r[1] for t in ("pack", "extract") for r in runs[t].values())
    say(f"| the check alone, GB/s | {median(check_rates):.2f} | {min(check_rates):.2f}–{max(check_rates):.2f} "
        f"| ≥ 8 | {'yes' if median(check_rates) >= 8 else 'no'} |")
    say(f"| peak RSS of the installer, KiB | {install_peak} | | < 2048 | {'yes' if install_peak < 2048 else 'no'} |")
    say(f"| peak RSS of zv-release pack and extract, KiB | {producer_peak} | | < 8192 | "
        f"{'yes' if producer_peak < 8192 else 'no'} |")
    say("")

    crc = collections.OrderedDict()
    with open(a.crc) as f:
        for line in f:
            if line.startswith("#"):
                continue
            method, piece, where, med, lo, hi = line.split()
            crc.setdefault(method, {})[(int(piece), where)] = (float(med), float(lo), float(hi))
    columns = [(16384, "cache"), (16384, "memory"), (1 << 20, "cache"), (1 << 20, "memory")]
    say("| CRC-32 in memory, GB/s (median, min–max) | 16 KiB pieces, in cache | 16 KiB pieces, from memory "
        "| 1 MiB pieces, in cache | 1 MiB pieces, from memory | × zlib, 1 MiB from memory |")
    say("|---|---:|---:|---:|---:|---:|")
    names = {"zlib": "zlib's `crc32`", "portable": "portable: sparse multiple and tables (the fallback)",
             "folding128": "folding, 128 bits (PCLMULQDQ)", "folding256": "folding, 256 bits (VPCLMULQDQ)"}
    zlib = crc.get("zlib", {}).get((1 << 20, "memory"), (float("nan"),))[0]
    for method, cells in crc.items():
        row = [f"{cells[c][0]:.1f} ({cells[c][1]:.1f}–{cells[c][2]:.1f})" for c in columns]
        say(f"| {names.get(method, method)} | " + " | ".join(row) + f" | {cells[columns[3]][0] / zlib:.1f} |")
    portable = crc.get("portable", {})
    if portable:
        low = min(v[0] for v in portable.values())
        say("")
        say(f"The fallback's slowest column: {low:.1f} GB/s (goal ≥ 6: {'met' if low >= 6 else 'missed'}).")
    say("")

    calls = {}
    with open(a.counts) as f:
        for line in f:
            tool, n = line.split()
            calls[tool] = int(n)
    mib = a.install_bytes / (1 << 20)
    say("System calls per MiB of member data (`strace -f -c`, one run): " + ", ".join(
        f"{LABELS[t].split(',')[0] if t != 'unrecorded' else 'installer without a record'} "
        f"{calls[t] / mib:.0f}" for t in ("installer", "unrecorded", "check", "dd-members") if t in calls) + ".")
    before, after, sites = a.heap.split(" ", 2)
    say(f"Heap allocations during the installer's run: {after} from main on, {before} before, "
        f"by the C library functions it called (`{sites.replace(',', ', ')}`); none by its own code."
        if "program" not in sites else
        f"Heap allocations during the installer's run: {after} from main on, {before} before: `{sites}`.")

    with open(f"{a.out}/table.md", "w") as f:
        f.write("\n".join(out) + "\n")

    # The plot: each pair's ratio, median and range, with its goal. Its
    # files are named as gnuplot sees them from the results' directory,
    # where it runs, since the SVG keeps the names.
    with open(f"{a.out}/ratios.tsv", "w") as f:
        for i, (label, r, goal, met) in enumerate(goals):
            limit = goal.split()[1] if goal != "—" else "NaN"
            clean = label.replace("`", "").replace('"', "")
            f.write(f'{i} {median(r):.4f} {min(r):.4f} {max(r):.4f} {limit} "{clean}"\n')
    with open(f"{a.out}/plot.gp", "w") as f:
        f.write(f"""set terminal svg size 760,420 font "sans,11" background "white"
set output "performance.svg"
set title "Each program against its floor, pair by pair ({a.runs} rounds; load {a.busy_cores} of {a.cores} cores)"
set xlabel "time as a multiple of the floor's: median (bar), min–max (whisker), goal (red)"
set yrange [-0.7:{len(goals) - 0.3}]
set ytics () scale 0
set xrange [0:*]
set grid x
set key off
set style fill solid 0.35 noborder
set arrow from 1, graph 0 to 1, graph 1 nohead dt 2 lc rgb "#888888"
set lmargin 44
plot "ratios.tsv" using 2:1:(0):2:($1 - 0.3):($1 + 0.3):ytic(6) with boxxyerror lc rgb "#1f77b4", \\
     "" using 2:1:3:4 with xerrorbars pt -1 lw 1.5 lc rgb "#1f4e79", \\
     "" using 5:($1 - 0.38):(0):(0.76) with vectors nohead lw 3 lc rgb "#d62728"
""")


if __name__ == "__main__":
    sys.exit(main())
