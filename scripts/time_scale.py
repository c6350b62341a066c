#!/usr/bin/env python3
"""Prints how much slower than a quiet reference machine this one runs now: one
copy of a fixed piece of work per job slot, all at once, timed against the
reference's time for one copy on an idle core. At least 1, at most 8, two
decimals. The test script measures it once at its start and scales the time
limits of the real-host tests by it.
Usage: time_scale.py JOBS
"""

import multiprocessing
import sys
import time

# Seconds one copy takes on an idle core of the reference machine (the
# development machine, 8 cores, with the other cores idle).
REFERENCE = 0.22
ROUNDS = 3


def work(_):
    start = time.perf_counter()
    total = 0
    for i in range(4_000_000):
        total += i * i % 7
    return time.perf_counter() - start


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit() or int(sys.argv[1]) < 1:
        print(__doc__, file=sys.stderr)
        return 2
    jobs = int(sys.argv[1])
    times = []
    with multiprocessing.Pool(jobs) as pool:
        for _ in range(ROUNDS):
            times.append(max(pool.map(work, range(jobs))))
    times.sort()
    scale = min(8.0, max(1.0, times[len(times) // 2] / REFERENCE))
    print("%.2f" % scale)
    return 0


if __name__ == "__main__":
    sys.exit(main())
