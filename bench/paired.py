#!/usr/bin/env python3
"""Times commands in turn (A B A B ...) and reports each command's wall time and peak memory, and
the ratio of each command to the first, taken run by run, so that the ratios hold while the machine's
speed drifts.

  bench/paired.py [--runs N] [--warmup N] [--json FILE] NAME=COMMAND [NAME=COMMAND ...]

A COMMAND is run through /bin/sh -c, every one the same way. Before each run of a command, a
command given as NAME.prepare=COMMAND runs, untimed. Times are wall clock from fork to exit; peak
memory is the largest resident set of the command's processes (wait4's ru_maxrss).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def run(command):
    start = time.perf_counter()
    child = subprocess.Popen(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"paired: '{command}' exited with {child.returncode}")
    return elapsed * 1000.0, usage.ru_maxrss / 1024.0


def summary(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--json")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    names, commands, prepare = [], {}, {}
    for item in args.commands:
        name, _, command = item.partition("=")
        if name.endswith(".prepare"):
            prepare[name[: -len(".prepare")]] = command
        else:
            names.append(name)
            commands[name] = command
    if len(names) < 1:
        sys.exit("paired: no command")
    times = {n: [] for n in names}
    peaks = {n: [] for n in names}
    for i in range(args.warmup + args.runs):
        for n in names:
            if n in prepare:
                subprocess.run(["/bin/sh", "-c", prepare[n]], check=True)
            ms, peak = run(commands[n])
            if i >= args.warmup:
                times[n].append(ms)
                peaks[n].append(peak)
    base = names[0]
    result = {}
    for n in names:
        result[n] = {
            "command": commands[n],
            "ms": summary(times[n]),
            "peak_mib": summary(peaks[n]),
            "ratio_to_" + base: summary([t / b for t, b in zip(times[n], times[base])]),
        }
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)
    print(f"| {args.runs} runs each, in turn | wall ms, median (min–max) | ÷ {base}, run by run | peak RSS MiB |")
    print("|---|---|---|---|")
    for n in names:
        r = result[n]
        t, q, p = r["ms"], r["ratio_to_" + base], r["peak_mib"]
        print(f"| {n} | {t['median']:.1f} ({t['min']:.1f}–{t['max']:.1f}) | "
              f"{q['median']:.3f} ({q['min']:.3f}–{q['max']:.3f}) | {p['median']:.1f} |")


if __name__ == "__main__":
    main()
