#!/usr/bin/env python3
"""The ratio table of a kxdll_bench run: each benchmark beside its floor.

Runs kxdll_bench --benchmark_format=json (or reads a JSON report) and prints,
as a Markdown table, each benchmark's time, its floor's time, their ratio,
the goal and whether it is met; then the ratio of the 64 KiB descriptor to
the 1 KiB one per command class and move mode, and how instance creation
grows with the number of instances.

With repetitions (--benchmark_repetitions=N) the fastest repetition of each
benchmark counts: on a shared machine the slower ones measure the other
work. Exits 1 with --check when a goal is not met.

Usage: ratios.py [--bench PATH | --json FILE] [--check] [-- BENCH_ARGS...]
"""

import argparse
import json
import re
import subprocess
import sys

# (benchmark name pattern, floor name or None, goal ratio or None, what it is).
# The floor's name may use the pattern's groups.
PAIRS = [
    (r"BM_Execute/class:(\d)/bytes:(\d+)", r"BM_ExecuteFloor/class:\1", 3.0, "command"),
    (r"BM_MovePtzTemplate/bytes:(\d+)", "BM_MovePtzTemplateFloor", 3.0, "move, template"),
    (r"BM_MovePtzTable/bytes:(\d+)", "BM_MovePtzTableFloor", 3.0, "move, speed table"),
    (r"BM_EncodePtz", "BM_EncodePtzFloor", 3.0, "move encoding alone"),
    (r"BM_HandleEvent", "BM_HandleEventFloor", None, "panel button press"),
    (r"BM_GetCapabilities/(\d+)", r"BM_GetCapabilitiesFloor/\1", None, "capability document"),
    (r"BM_GetModelList/(\d+)", r"BM_GetModelListFloor/\1", 1.5, "model listing"),
]

# (benchmark prefix, size-dependent part, what it is): the 64 KiB descriptor
# against the 1 KiB one.
SIZE_GOAL = 1.5
SIZE_PAIRS = [
    (r"BM_Execute/class:%s/bytes:", ["0", "1", "2", "3"], "command class %s"),
    (r"BM_MovePtzTemplate/bytes:", [None], "move, template"),
    (r"BM_MovePtzTable/bytes:", [None], "move, speed table"),
]

INIT_GOAL = 1.5  # time per instance at 1000 instances against at 10
CLASS_NAMES = {"0": "numbered", "1": "speed", "2": "fixed", "3": "parametrised"}


def load(args):
    if args.json:
        with open(args.json, encoding="utf-8") as f:
            return json.load(f)
    command = [args.bench, "--benchmark_format=json"] + args.bench_args
    run = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True)
    return json.loads(run.stdout)


def nanoseconds(entry):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry["real_time"] * scale


def fastest_times(report):
    """Name -> fastest real time in ns over its repetitions; BigO entries apart."""
    times, fits = {}, {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            raise SystemExit("benchmark %s failed: %s" % (entry["name"], entry.get("error_message")))
        name = entry.get("run_name", entry["name"])
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") in ("BigO", "RMS"):
                fits[entry["aggregate_name"]] = entry
            continue
        t = nanoseconds(entry)
        times[name] = min(t, times.get(name, t))
    return times, fits


def show(ns):
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.1f µs" % (ns / 1e3)
    return "%.1f ns" % ns


def verdict(ratio, goal):
    if goal is None:
        return "—", "—"
    return "≤ %.1f×" % goal, "yes" if ratio <= goal else "**no**"


def label(name, what):
    m = re.match(r"BM_Execute/class:(\d)", name)
    if m:
        return "%s (%s)" % (what, CLASS_NAMES[m.group(1)])
    return what


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default="build-bench/bench/kxdll_bench")
    parser.add_argument("--json", help="read this JSON report instead of running")
    parser.add_argument("--check", action="store_true", help="exit 1 when a goal is missed")
    parser.add_argument("bench_args", nargs="*", help="passed on to kxdll_bench (after --)")
    args = parser.parse_args()

    report = load(args)
    times, fits = fastest_times(report)
    missed = []

    print("| Benchmark | What | Time | Floor | Ratio | Goal | Met |")
    print("|---|---|---:|---:|---:|---|---|")
    for pattern, floor_pattern, goal, what in PAIRS:
        for name in sorted(times, key=lambda n: [int(x) if x.isdigit() else x for x in re.split(r"(\d+)", n)]):
            m = re.fullmatch(pattern, name)
            if not m:
                continue
            floor = m.expand(floor_pattern)
            if floor not in times:
                print("| %s | %s | %s | (no %s) | | | |" % (name, what, show(times[name]), floor))
                continue
            ratio = times[name] / times[floor]
            goal_text, met = verdict(ratio, goal)
            if met == "**no**":
                missed.append(name)
            print("| %s | %s | %s | %s | %.2f× | %s | %s |"
                  % (name, label(name, what), show(times[name]), show(times[floor]), ratio,
                     goal_text, met))

    print()
    print("| Descriptor size | What | 1 KiB | 64 KiB | Ratio | Goal | Met |")
    print("|---|---|---:|---:|---:|---|---|")
    for prefix, parts, what in SIZE_PAIRS:
        for part in parts:
            base = prefix % part if part is not None else prefix
            small, large = times.get(base + "1024"), times.get(base + "65536")
            if small is None or large is None:
                continue
            ratio = large / small
            goal_text, met = verdict(ratio, SIZE_GOAL)
            if met == "**no**":
                missed.append(base + "65536")
            text = what % CLASS_NAMES[part] if part is not None else what
            print("| 64 KiB / 1 KiB | %s | %s | %s | %.2f× | %s | %s |"
                  % (text, show(small), show(large), ratio, goal_text, met))

    few, many = times.get("BM_Init/10"), times.get("BM_Init/1000")
    if few is not None and many is not None:
        ratio = (many / 1000) / (few / 10)
        goal_text, met = verdict(ratio, INIT_GOAL)
        if met == "**no**":
            missed.append("BM_Init/1000")
        fit = ""
        if "BigO" in fits and "RMS" in fits:
            big_o = fits["BigO"]
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[big_o.get("time_unit", "ns")]
            fit = " (fit %s × N, RMS %.0f %%)" % (
                show(big_o["real_coefficient"] * scale), fits["RMS"]["rms"] * 100)
        print()
        print("| Instances | Per instance at 10 | Per instance at 1000 | Ratio | Goal | Met |")
        print("|---|---:|---:|---:|---|---|")
        print("| kxdll_init%s | %s | %s | %.2f× | %s | %s |"
              % (fit, show(few / 10), show(many / 1000), ratio, goal_text, met))

    if missed:
        print()
        print("Goals missed: " + ", ".join(missed))
    return 1 if (missed and args.check) else 0


if __name__ == "__main__":
    sys.exit(main())
