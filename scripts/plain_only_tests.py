#!/usr/bin/env python3
"""The tests of a plain build that the sanitizer build does not also run.

Usage: plain_only_tests.py PLAIN_DIR SANITIZER_DIR
Prints a ctest regex of the tests both builds hold (to exclude from the plain
run) on the first line, then one target per line: the programs the remaining
plain tests run that the default target did not build.
"""
import os
import re
import subprocess
import sys


def tests(build_dir):
    """Each test's name and the arguments of its command, as the build wrote them."""
    found = {}
    pattern = re.compile(r'^add_test\(\[=\[(.*?)\]=\] (.*)\)$')
    for folder, _, files in os.walk(build_dir):
        if "CTestTestfile.cmake" not in files:
            continue
        with open(os.path.join(folder, "CTestTestfile.cmake")) as f:
            for line in f:
                m = pattern.match(line.strip())
                if m:
                    found[m.group(1)] = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(2))
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    plain_dir, san_dir = (os.path.abspath(d) for d in sys.argv[1:])
    plain, sanitized = tests(plain_dir), tests(san_dir)
    both = sorted(n for n in plain if n in sanitized)
    print("^(" + "|".join(re.escape(n) for n in both) + ")$" if both else "^$")
    known = set()
    listing = subprocess.run(["ninja", "-C", plain_dir, "-t", "targets", "all"],
                             check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        known.add(line.split(":", 1)[0].strip())
    wanted = set()
    for name, command in plain.items():
        if name in sanitized:
            continue
        for arg in command:
            if arg.startswith(plain_dir + "/") and not os.path.exists(arg):
                target = os.path.basename(arg)
                if target in known:
                    wanted.add(target)
    for target in sorted(wanted):
        print(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
