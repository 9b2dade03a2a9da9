#!/usr/bin/env python3
"""Every build's goals side by side, from the reports scripts/bench.sh saves.

Each --build LABEL=REPORT.json is one build's report (bench/ratios.py
--save, with its kxdll_instance_bench figures). Prints, as Markdown, each
goal per frame length (short: the Pelco-D style 7-byte frame; long:
Samsung-T's 11 bytes) with every build's ratio to its floor (the floor out
of line, as the driver's entry points are; the inlined floor's ratio in
brackets), then kxdll_init and heap per instance against the library
before frame plans for every model. The goals and the benchmark pairs are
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

    # kxdll_init and heap, per model: every build's figure against its own
    # build of the library before frame plans.
    models = sorted(set().union(*[set((r.get("instances") or {}).get("models", {}))
                                  for _, r in builds]))
    if models:
        print()
        print("kxdll_init with an address (≤ %.1f× before) and heap per instance (≤ before + %d B), "
              "each build against the library before frame plans built the same way:"
              % (ratios.INIT_GOAL, ratios.HEAP_GOAL_BYTES))
        print()
        print("| Model | " + " | ".join("%s: init | %s: heap" % (l, l) for l, _ in builds) + " |")
        print("|---|" + "---|---|" * len(builds))
        for model in models:
            cells = []
            for label, report in builds:
                rows = {r[0]: r for r in ratios.instance_rows(report["instances"])} \
                    if report.get("instances") else {}
                if model not in rows:
                    cells += ["not run", "not run"]
                    continue
                _, init, init_before, ratio, heap, heap_before, growth = rows[model]
                init_met = ratio <= ratios.INIT_GOAL
                cells.append("%.2f× (%s / %s)%s" % (ratio, ratios.show(init),
                                                    ratios.show(init_before), mark(init_met)))
                if not init_met:
                    missed.append("kxdll_init of %s, %s" % (model, label))
                if growth is None:
                    cells.append("not counted")
                    continue
                heap_met = growth <= ratios.HEAP_GOAL_BYTES
                if not heap_met:
                    missed.append("heap of %s, %s" % (model, label))
                cells.append("%.0f B (%+.0f B)%s" % (heap, growth, mark(heap_met)))
            print("| %s | %s |" % (model, " | ".join(cells)))

    print()
    for label, report in builds:
        print("%s: median of %d runs." % (report.get("machine") or label, report["runs"]))
    if missed:
        print()
        print("Goals missed: " + "; ".join(missed))
    return 1 if (missed and args.check) else 0


if __name__ == "__main__":
    sys.exit(main())
