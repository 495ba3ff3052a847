#!/usr/bin/env python3
"""Times commands in turn (A B A B ...) and reports each command's wall time and the ratio of each
command to the first, taken run by run, so that the ratios hold while the machine's
speed drifts.

  bench/paired.py [--runs N] [--warmup N] [--base NAME ...] [--json FILE] NAME=COMMAND [NAME=COMMAND ...]

A COMMAND is run through /bin/sh -c, every one the same way. Before each run of a command, a
command given as NAME.prepare=COMMAND runs, untimed. Times are wall clock from start to exit.
Ratios are taken to each --base (default: the first command). (Peak memory is measured apart, with
GNU time: a child's own maximum here would include the Python process it was forked from.)
"""
import argparse
import json
import statistics
import subprocess
import sys
import time


def run(command):
    start = time.perf_counter()
    status = subprocess.run(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"paired: '{command}' exited with {status}")
    return elapsed * 1000.0


def summary(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--base", action="append", default=[])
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
    for i in range(args.warmup + args.runs):
        for n in names:
            if n in prepare:
                subprocess.run(["/bin/sh", "-c", prepare[n]], check=True)
            ms = run(commands[n])
            if i >= args.warmup:
                times[n].append(ms)
    bases = args.base or [names[0]]
    for b in bases:
        if b not in commands:
            sys.exit(f"paired: no command named {b}")
    result = {}
    for n in names:
        result[n] = {"command": commands[n], "ms": summary(times[n])}
        for b in bases:
            result[n]["ratio_to_" + b] = summary([t / u for t, u in zip(times[n], times[b])])
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)
    columns = "".join(f" ÷ {b}, run by run |" for b in bases)
    print(f"| {args.runs} runs each, in turn | wall ms, median (min–max) |{columns}")
    print("|---|---|" + "---|" * len(bases))
    for n in names:
        r = result[n]
        t = r["ms"]
        ratios = "".join(
            f" {q['median']:.3f} ({q['min']:.3f}–{q['max']:.3f}) |" for q in (r["ratio_to_" + b] for b in bases))
        print(f"| {n} | {t['median']:.1f} ({t['min']:.1f}–{t['max']:.1f}) |{ratios}")


if __name__ == "__main__":
    main()
