#!/usr/bin/env python3
"""The poll benchmark's table: each command's median over the runs of all
rounds (hyperfine's JSON exports), and its ratio to two reference commands.

    poll_table.py PROGRAM FLOOR ROUND.json...
"""
import json
import statistics
import sys


def main():
    program, floor = sys.argv[1], sys.argv[2]
    times = {}
    order = []
    for path in sys.argv[3:]:
        with open(path) as export:
            for result in json.load(export)["results"]:
                name = result["command"]
                if name not in times:
                    times[name] = []
                    order.append(name)
                times[name].extend(result["times"])
    medians = {name: statistics.median(times[name]) * 1000 for name in order}
    rounds = len(sys.argv) - 3
    print("One poll end to end, median of %d rounds (ms)" % rounds)
    print("%-12s %10s %8s %12s %12s" % ("command", "median ms", "runs", "x C floor", "x ohmlet"))
    for name in sorted(order, key=lambda n: medians[n]):
        print("%-12s %10.2f %8d %12.2f %12.2f" % (name, medians[name], len(times[name]),
                                                  medians[name] / medians[floor],
                                                  medians[name] / medians[program]))


if __name__ == "__main__":
    main()
