#!/usr/bin/env python3
"""Instructions per call of each frame and panel benchmark, under callgrind.

Each benchmark runs alone (--benchmark_filter) under valgrind's callgrind,
twice, for a fixed number of iterations (KXDLL_BENCH_ITERATIONS, read by
kxdll_bench), and the difference of the two instruction totals over the
difference of the iteration counts is the cost of one call: set-up,
checks and start-up cancel out. Unlike a time, the count does not move
with the machine's load.

Usage: instructions.py [--bench PATH] [--jobs N] [--filter REGEX] [--samples DIR]
                       -o FILE.json
"""

import argparse
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

# Benchmarks counted: the driver's and their floors (listing and instance
# creation are system calls and allocation, not counted here).
COUNTED = r"BM_(Execute|MovePtz|EncodePtz|HandleEvent|GetCapabilities)"

# Iteration pairs: multiples of 100 (the moves' speed sweep) and of 256
# (the largest site), so each round ends where it began.
ITERATIONS = (6400, 12800)
# The document of 500 elements costs thousands of instructions a call.
SLOW = {r"BM_GetCapabilities": (200, 600)}


def iterations_of(name):
    for pattern, counts in SLOW.items():
        if re.match(pattern, name):
            return counts
    return ITERATIONS


def total(bench, name, iterations, extra):
    """Instructions of one run of name for iterations, parent and child."""
    with tempfile.TemporaryDirectory(prefix="kxdll-callgrind-") as out:
        env = dict(os.environ, KXDLL_BENCH_ITERATIONS=str(iterations))
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=%s/cg.%%p" % out,
                   bench, "--benchmark_filter=^%s(/iterations:[0-9]+)?$" % name,
                   "--benchmark_format=json"] + extra
        run = subprocess.run(command, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            raise SystemExit("%s under callgrind failed:\n%s" % (name, run.stderr[-2000:]))
        report = json.loads(run.stdout)
        entries = [e for e in report["benchmarks"] if e.get("run_type") != "aggregate"]
        if len(entries) != 1 or entries[0].get("error_occurred"):
            raise SystemExit("%s under callgrind: %s" % (name, entries))
        if entries[0]["iterations"] != iterations:
            raise SystemExit("%s ran %s iterations, not %d" % (name, entries[0]["iterations"],
                                                              iterations))
        instructions = 0
        for path in glob.glob(out + "/cg.*"):
            with open(path, encoding="utf-8") as f:
                for line in f:
                    if line.startswith("summary:"):
                        instructions += int(line.split()[1])
        return instructions


def per_call(bench, name, extra):
    few, many = iterations_of(name)
    return (total(bench, name, many, extra) - total(bench, name, few, extra)) / (many - few)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default="build-bench/bench/kxdll_bench")
    parser.add_argument("--jobs", type=int, default=2, help="benchmarks counted at once")
    parser.add_argument("--filter", default=COUNTED, help="which benchmarks (a regex)")
    parser.add_argument("--samples", help="the compiled shipped descriptors (kxdll_bench --samples)")
    parser.add_argument("-o", "--output", required=True, help="the JSON file written")
    args = parser.parse_args()

    listing = subprocess.run([args.bench, "--benchmark_list_tests"], check=True,
                             stdout=subprocess.PIPE, text=True).stdout.split()
    names = [n for n in listing if re.match(args.filter, n)]
    extra = ["--samples=" + args.samples] if args.samples else []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        counts = dict(zip(names, pool.map(lambda n: per_call(args.bench, n, extra), names)))
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump({"instructions_per_call": counts, "iterations": ITERATIONS}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
