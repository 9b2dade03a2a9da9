#!/usr/bin/env python3
"""The ratio table of kxdll_bench runs: each benchmark beside its floor.

Reads one or more JSON reports of kxdll_bench (--benchmark_format=json),
one per separate run of the binary. Within a run the fastest repetition of
each benchmark counts (on a shared machine the slower ones measure the
other work); across runs the median of those counts, so one run placed
badly (code placement, a busy spell) cannot set the figure. Prints, as
Markdown, each benchmark's time, its floor's, their ratio, with
--instructions their instructions per call (bench/instructions.py) and
that ratio, the goal and whether it is met; then the 64 KiB descriptor
against the 1 KiB one, and instance creation against the recorded
reference (--baseline) and across 10 to 1,000 instances.

Goals are checked on the median times. Exits 1 with --check when a goal is
not met. --save FILE writes the medians, every run's figures and the
instruction counts as one JSON report; --save-baseline FILE records this
run's instance creation as the reference.

With --instances, the kxdll_instance_bench report of the same build:
kxdll_init with an address and heap per instance of every model, against
the library before frame plans.

Usage: ratios.py --json RUN.json [--json RUN2.json ...] [--instructions FILE]
                 [--baseline FILE] [--instances FILE] [--machine TEXT]
                 [--save FILE] [--check]
"""

import argparse
import json
import re
import statistics
import sys

NUMBERED_GOAL, PARAMETRISED_GOAL, MOVE_GOAL, ENCODE_GOAL = 1.5, 2.0, 2.0, 2.5

# (benchmark name pattern, floor name, goal ratio or None, what it is). The
# floor's name may use the pattern's groups; a goal may depend on group 1.
PAIRS = [
    (r"BM_Execute/class:(\d)/bytes:(\d+)", r"BM_ExecuteFloor/class:\1", "class", "command"),
    (r"BM_MovePtzTemplate/bytes:(\d+)", "BM_MovePtzTemplateFloor", MOVE_GOAL, "move, template"),
    (r"BM_MovePtzTable/bytes:(\d+)", "BM_MovePtzTableFloor", MOVE_GOAL, "move, speed table"),
    (r"BM_EncodePtz", "BM_EncodePtzFloor", ENCODE_GOAL, "move encoding alone"),
    (r"BM_ExecuteLong/class:(\d)", r"BM_ExecuteLongFloor/class:\1", "class",
     "command, 11-byte frame"),
    (r"BM_MovePtzLong", "BM_MovePtzLongFloor", MOVE_GOAL, "move, template, 11-byte frame"),
    (r"BM_EncodePtzLong", "BM_EncodePtzLongFloor", ENCODE_GOAL,
     "move encoding alone, 11-byte frame"),
    (r"BM_ExecuteCold/class:(\d)/instances:(\d+)", r"BM_ExecuteColdFloor/class:\1/instances:\2",
     None, "command, site"),
    (r"BM_MovePtzTemplateCold/instances:(\d+)", r"BM_MovePtzTemplateColdFloor/instances:\1", None,
     "move, template, site"),
    (r"BM_MovePtzTableCold/instances:(\d+)", r"BM_MovePtzTableColdFloor/instances:\1", None,
     "move, speed table, site"),
    (r"BM_HandleEvent", "BM_HandleEventFloor", None, "panel button press"),
    (r"BM_GetCapabilities/(\d+)", r"BM_GetCapabilitiesFloor/\1", None, "capability document"),
    (r"BM_GetModelList/(\d+)", r"BM_GetModelListFloor/\1", 1.5, "model listing"),
]

# The 64 KiB descriptor against the 1 KiB one, per command class and mode.
SIZE_GOAL = 1.2
SIZE_PAIRS = [
    (r"BM_Execute/class:%s/bytes:", ["0", "1", "2", "3"], "command class %s"),
    (r"BM_MovePtzTemplate/bytes:", [None], "move, template"),
    (r"BM_MovePtzTable/bytes:", [None], "move, speed table"),
]

INIT_GOAL = 1.5  # per instance at 1,000, against the reference; and 1,000 against 10
# kxdll_instance_bench: kxdll_init with an address at most 1.5× the build
# before frame plans, and each instance's heap at most 2 KB over it.
HEAP_GOAL_BYTES = 2048
NOW, BEFORE = "now", "before"
CLASS_NAMES = {"0": "numbered", "1": "speed", "2": "fixed", "3": "parametrised"}
CLASS_GOALS = {"0": NUMBERED_GOAL, "1": NUMBERED_GOAL, "2": NUMBERED_GOAL,
               "3": PARAMETRISED_GOAL}


def nanoseconds(entry, key="real_time"):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry[key] * scale


def fastest_times(report):
    """Name -> fastest real time in ns over one run's repetitions."""
    times = {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            raise SystemExit("benchmark %s failed: %s" % (entry["name"], entry.get("error_message")))
        if entry.get("run_type") == "aggregate":
            continue
        name = entry.get("run_name", entry["name"])
        t = nanoseconds(entry)
        times[name] = min(t, times.get(name, t))
    return times


def median_times(runs):
    """Name -> median over the runs of each run's fastest time."""
    names = set().union(*runs)
    return {n: statistics.median([r[n] for r in runs if n in r]) for n in names}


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


def natural(name):
    return [int(x) if x.isdigit() else x for x in re.split(r"(\d+)", name)]


# Each goal as bench/builds.py shows it per build: the benchmark of a short
# (Pelco-D style, 7-byte) frame and of a long one (Samsung-T's 11 bytes);
# None where the long model has no such command.
GOALS = [
    ("numbered command", NUMBERED_GOAL, "BM_Execute/class:0/bytes:1024", None),
    ("speed command", NUMBERED_GOAL, "BM_Execute/class:1/bytes:1024", "BM_ExecuteLong/class:1"),
    ("fixed command", NUMBERED_GOAL, "BM_Execute/class:2/bytes:1024", "BM_ExecuteLong/class:2"),
    ("parametrised command", PARAMETRISED_GOAL, "BM_Execute/class:3/bytes:1024",
     "BM_ExecuteLong/class:3"),
    ("template move", MOVE_GOAL, "BM_MovePtzTemplate/bytes:1024", "BM_MovePtzLong"),
    ("table move", MOVE_GOAL, "BM_MovePtzTable/bytes:1024", None),
    ("`kx_encodePtz`", ENCODE_GOAL, "BM_EncodePtz", "BM_EncodePtzLong"),
]


def floor_of(name):
    """The name of a benchmark's floor, or None."""
    for pattern, floor_pattern, _, _ in PAIRS:
        m = re.fullmatch(pattern, name)
        if m:
            return m.expand(floor_pattern)
    return None


def inline_floor_of(floor):
    """The floor inlined into its timing loop, as figures before this round
    measured it: the same name with FloorInline for Floor."""
    return floor.replace("Floor", "FloorInline", 1)


def pair_rows(times, instructions):
    """(name, what, time, floor time, ratio, instr, floor instr, goal) per pair."""
    rows = []
    for pattern, floor_pattern, goal, what in PAIRS:
        for name in sorted(times, key=natural):
            m = re.fullmatch(pattern, name)
            if not m:
                continue
            floor = m.expand(floor_pattern)
            if floor not in times:
                continue
            text, row_goal = what, goal
            if goal == "class":
                text, row_goal = "%s (%s)" % (what, CLASS_NAMES[m.group(1)]), CLASS_GOALS[m.group(1)]
            elif "class:" in name:
                text = "%s (%s)" % (what, CLASS_NAMES[re.search(r"class:(\d)", name).group(1)])
            rows.append((name, text, times[name], times[floor], times[name] / times[floor],
                         instructions.get(name), instructions.get(floor), row_goal))
    return rows


def instance_rows(report):
    """(model, init now, init before, ratio, heap now, heap before, growth) per
    model of a kxdll_instance_bench report with builds "now" and "before";
    heap figures None when the heap was not counted."""
    rows = []
    for model, builds in sorted(report["models"].items()):
        now, before = builds[NOW], builds[BEFORE]
        heap = now["heap_bytes"] is not None and before["heap_bytes"] is not None
        rows.append((model, now["init_ns"], before["init_ns"], now["init_ns"] / before["init_ns"],
                     now["heap_bytes"] if heap else None, before["heap_bytes"] if heap else None,
                     now["heap_bytes"] - before["heap_bytes"] if heap else None))
    return rows


def print_instances(report, missed):
    print()
    print("kxdll_init with an address and heap per instance (kxdll_instance_bench, %d instances "
          "a round, the fastest of %d rounds; heap: %s), against the library before frame plans "
          "built in the same run:" % (report["instances"], report["rounds"],
                                      report["heap_method"]))
    print()
    print("| Model | kxdll_init | Before | Ratio | Goal | Met | Heap | Before | Growth | Goal "
          "| Met |")
    print("|---|---:|---:|---:|---|---|---:|---:|---:|---|---|")
    for model, init, init_before, ratio, heap, heap_before, growth in instance_rows(report):
        goal_text, met = verdict(ratio, INIT_GOAL)
        if met == "**no**":
            missed.append("kxdll_init of %s" % model)
        heap_met = "—" if growth is None else "yes" if growth <= HEAP_GOAL_BYTES else "**no**"
        if heap_met == "**no**":
            missed.append("heap of %s" % model)
        print("| %s | %s | %s | %.2f× | %s | %s | %s | %s | %s | ≤ +%d B | %s |"
              % (model, show(init), show(init_before), ratio, goal_text, met,
                 "" if heap is None else "%.0f B" % heap,
                 "" if heap_before is None else "%.0f B" % heap_before,
                 "" if growth is None else "%+.0f B" % growth, HEAP_GOAL_BYTES, heap_met))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", action="append", required=True,
                        help="a JSON report of one run (give one per run)")
    parser.add_argument("--instructions", help="instructions per call (bench/instructions.py)")
    parser.add_argument("--baseline", help="the reference of instance creation (JSON)")
    parser.add_argument("--instances", help="a kxdll_instance_bench report (builds now, before)")
    parser.add_argument("--machine", default="", help="the machine, for --save")
    parser.add_argument("--save", help="write the medians and runs as one JSON report")
    parser.add_argument("--save-baseline", help="record this run's instance creation here")
    parser.add_argument("--check", action="store_true", help="exit 1 when a goal is missed")
    args = parser.parse_args()

    runs = []
    for path in args.json:
        with open(path, encoding="utf-8") as f:
            runs.append(fastest_times(json.load(f)))
    times = median_times(runs)
    instructions = {}
    if args.instructions:
        with open(args.instructions, encoding="utf-8") as f:
            instructions = json.load(f)["instructions_per_call"]
    missed = []

    print("Median of %d runs (each the fastest of its repetitions)." % len(runs))
    print()
    print("Floors are called out of line, as the driver's entry points are; the ratio to the "
          "same floor inlined into its timing loop, as earlier figures were taken, stands beside.")
    print()
    print("| Benchmark | What | Time | Floor | Ratio | Inlined floor ratio | Instructions | Floor "
          "| Ratio | Goal | Met |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---|---|")
    for name, what, t, ft, ratio, ins, fins, goal in pair_rows(times, instructions):
        goal_text, met = verdict(ratio, goal)
        if met == "**no**":
            missed.append(name)
        counted = ins is not None and fins
        inline = times.get(inline_floor_of(floor_of(name)))
        print("| %s | %s | %s | %s | %.2f× | %s | %s | %s | %s | %s | %s |"
              % (name, what, show(t), show(ft), ratio, "%.2f×" % (t / inline) if inline else "",
                 "%.0f" % ins if counted else "", "%.0f" % fins if counted else "",
                 "%.2f×" % (ins / fins) if counted else "", goal_text, met))

    size_rows = []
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
            size_rows.append("| 64 KiB / 1 KiB | %s | %s | %s | %.2f× | %s | %s |"
                             % (text, show(small), show(large), ratio, goal_text, met))
    if size_rows:
        print()
        print("| Descriptor size | What | 1 KiB | 64 KiB | Ratio | Goal | Met |")
        print("|---|---|---:|---:|---:|---|---|")
        print("\n".join(size_rows))

    few, many = times.get("BM_Init/10"), times.get("BM_Init/1000")
    baseline = None
    if args.baseline:
        with open(args.baseline, encoding="utf-8") as f:
            baseline = json.load(f)
    if few is not None and many is not None:
        print()
        print("| Instances | Per instance | Against | Ratio | Goal | Met |")
        print("|---|---:|---:|---:|---|---|")
        ratio = (many / 1000) / (few / 10)
        goal_text, met = verdict(ratio, INIT_GOAL)
        if met == "**no**":
            missed.append("BM_Init/1000 against BM_Init/10")
        print("| kxdll_init, 1,000 against 10 | %s | %s | %.2f× | %s | %s |"
              % (show(many / 1000), show(few / 10), ratio, goal_text, met))
        if baseline is not None:
            reference = baseline["init_per_instance_ns"]
            ratio = (many / 1000) / reference
            goal_text, met = verdict(ratio, INIT_GOAL)
            if met == "**no**":
                missed.append("BM_Init/1000 against the reference")
            print("| kxdll_init, 1,000, against the reference (%s) | %s | %s | %.2f× | %s | %s |"
                  % (baseline.get("recorded", "recorded"), show(many / 1000), show(reference),
                     ratio, goal_text, met))

    instances = None
    if args.instances:
        with open(args.instances, encoding="utf-8") as f:
            instances = json.load(f)
        print_instances(instances, missed)

    if args.save:
        with open(args.save, "w", encoding="utf-8") as f:
            json.dump({"machine": args.machine, "runs": len(runs), "median_ns": times,
                       "runs_ns": runs, "instructions_per_call": instructions,
                       "instances": instances}, f, indent=1, sort_keys=True)
    if args.save_baseline and many is not None:
        with open(args.save_baseline, "w", encoding="utf-8") as f:
            json.dump({"init_per_instance_ns": many / 1000,
                       "what": "kxdll_init per instance at 1,000 instances (BM_Init/1000), the "
                               "median of %d runs" % len(runs),
                       "recorded": "before frame plans", "machine": args.machine}, f, indent=1)

    if missed:
        print()
        print("Goals missed: " + ", ".join(missed))
    return 1 if (missed and args.check) else 0


if __name__ == "__main__":
    sys.exit(main())
