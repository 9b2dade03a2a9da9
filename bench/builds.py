#!/usr/bin/env python3
"""Every build's goals side by side, from the reports scripts/bench.sh saves.

Each --build LABEL=REPORT.json is one build's report (bench/ratios.py
--save, with its kxdll_instance_bench figures). Prints, as Markdown, each
goal per frame length (short: the Pelco-D style 7-byte frame; long:
Samsung-T's 11 bytes) with every build's ratio to its floor (the floor out
of line, as the driver's entry points are; the inlined floor's ratio in
brackets), the instruction counts where a build has them, then
kxdll_init and heap per instance against the library before frame plans
for every model. The goals and the benchmark pairs are
bench/ratios.py's. Exits 1 with --check when a goal is missed.

Usage: builds.py --build LABEL=REPORT.json [--build ...] [--check]
"""

import argparse
import json
import sys

import ratios


def cell(times, name):
    """(text, met) of one benchmark's ratio in one build; met None when the
    build lacks it."""
    if name is None:
        return "—", None
    floor = ratios.floor_of(name)
    if name not in times or floor not in times:
        return "not run", None
    ratio = times[name] / times[floor]
    inline = times.get(ratios.inline_floor_of(floor))
    text = "%.2f× (%s / %s)" % (ratio, ratios.show(times[name]), ratios.show(times[floor]))
    if inline:
        text += " [%.2f×]" % (times[name] / inline)
    return text, ratio


def mark(met):
    return "" if met is None else " ✓" if met else " **✗**"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", action="append", required=True,
                        help="LABEL=REPORT.json, one per build, in column order")
    parser.add_argument("--check", action="store_true", help="exit 1 when a goal is missed")
    args = parser.parse_args()

    builds = []
    for b in args.build:
        label, _, path = b.partition("=")
        if not path:
            parser.error("--build takes LABEL=REPORT.json")
        with open(path, encoding="utf-8") as f:
            builds.append((label, json.load(f)))

    missed = []
    print("| Goal | Frame | " + " | ".join(label for label, _ in builds) + " |")
    print("|---|---|" + "---|" * len(builds))
    for what, goal, short, long in ratios.GOALS:
        for length, name in (("short", short), ("long", long)):
            cells = []
            for label, report in builds:
                text, ratio = cell(report["median_ns"], name)
                met = None if ratio is None else ratio <= goal
                if met is False:
                    missed.append("%s, %s frame, %s" % (what, length, label))
                cells.append(text + mark(met))
            print("| %s ≤ %.1f× | %s | %s |" % (what, goal, length, " | ".join(cells)))

    # Instructions per call, where the build counted them (native builds).
    counted = [(label, r["instructions_per_call"]) for label, r in builds
               if r.get("instructions_per_call")]
    if counted:
        print()
        print("Instructions per call under callgrind, driver against floor:")
        print()
        print("| Goal | Frame | " + " | ".join(label for label, _ in counted) + " |")
        print("|---|---|" + "---|" * len(counted))
        for what, _, short, long in ratios.GOALS:
            for length, name in (("short", short), ("long", long)):
                if name is None:
                    continue
                cells = []
                for _, ins in counted:
                    floor = ratios.floor_of(name)
                    cells.append("%.2f× (%.0f / %.0f)" % (ins[name] / ins[floor], ins[name], ins[floor])
                                 if ins.get(name) and ins.get(floor) else "not counted")
                print("| %s | %s | %s |" % (what, length, " | ".join(cells)))

    # kxdll_init and heap, per model: every build's figure against its own
    # build of the library before frame plans.
    rows = {label: {r[0]: r for r in ratios.instance_rows(report["instances"])}
            for label, report in builds if report.get("instances")}
    models = sorted(set().union(*[set(r) for r in rows.values()])) if rows else []
    if models:
        def model_table(title, cell):
            """One row a model, one cell a build: cell(model, label, row) or None (not run)."""
            print()
            print(title)
            print()
            print("| Model | " + " | ".join(label for label, _ in builds) + " |")
            print("|---|" + "---|" * len(builds))
            for model in models:
                cells = [cell(model, label, rows.get(label, {}).get(model)) for label, _ in builds]
                print("| %s | %s |" % (model, " | ".join(cells)))

        def init_cell(model, label, row):
            if row is None:
                return "not run"
            _, init, init_before, ratio, _, _, _ = row
            met = ratio <= ratios.INIT_GOAL
            if not met:
                missed.append("kxdll_init of %s, %s" % (model, label))
            return "%.2f× (%s / %s)%s" % (ratio, ratios.show(init), ratios.show(init_before),
                                          mark(met))

        def heap_cell(model, label, row):
            if row is None or row[6] is None:
                return "not counted"
            heap, growth = row[4], row[6]
            met = growth <= ratios.HEAP_GOAL_BYTES
            if not met:
                missed.append("heap of %s, %s" % (model, label))
            return "%.0f B (%+.0f B)%s" % (heap, growth, mark(met))

        model_table("kxdll_init with an address, against the library before frame plans built "
                    "the same way (≤ %.1f×):" % ratios.INIT_GOAL, init_cell)
        model_table("Heap per instance, and its growth over the library before frame plans "
                    "(≤ +%d B):" % ratios.HEAP_GOAL_BYTES, heap_cell)

    print()
    for label, report in builds:
        print("%s: median of %d runs." % (report.get("machine") or label, report["runs"]))
    if missed:
        print()
        print("Goals missed: " + "; ".join(missed))
    return 1 if (missed and args.check) else 0


if __name__ == "__main__":
    sys.exit(main())
