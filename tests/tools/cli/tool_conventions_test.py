#!/usr/bin/env python3
"""Every command-line tool answers alike: --help (and -h) prints its usage on
stdout and exits 0; an unknown option, or no arguments where some are needed,
prints the usage on stderr and exits 2.

usage: tool_conventions_test.py NAME=PATH[:stdin] ...
  NAME is the name the usage line starts with; ":stdin" marks a tool that
  reads standard input when given no arguments."""
import subprocess
import sys


def run(path, args):
    p = subprocess.run([path] + args, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


def check(name, path, reads_stdin):
    problems = []
    cases = [(["--help"], "help"), (["-h"], "help"), (["--no-such-option"], "error"),
             (["--no-such-option", "x"], "error")]
    if not reads_stdin:
        cases.append(([], "error"))
    usage = "usage: " + name
    for args, kind in cases:
        rc, out, err = run(path, args)
        shown = " ".join(args) or "(no arguments)"
        if kind == "help":
            if rc != 0 or not out.startswith(usage) or err:
                problems.append(f"{name} {shown}: exit {rc}, stdout {out[:60]!r}, stderr {err[:60]!r}; "
                                f"want exit 0 and the usage on stdout only")
        else:
            if rc != 2 or out or usage not in err:
                problems.append(f"{name} {shown}: exit {rc}, stdout {out[:60]!r}, stderr {err[:60]!r}; "
                                f"want exit 2 and the usage on stderr only")
    return problems


def main():
    if len(sys.argv) < 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    problems = []
    for spec in sys.argv[1:]:
        name, _, path = spec.partition("=")
        reads_stdin = path.endswith(":stdin")
        if reads_stdin:
            path = path[: -len(":stdin")]
        problems += check(name, path, reads_stdin)
    for p in problems:
        print(p)
    print(f"{len(sys.argv) - 1} tools, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
