#!/usr/bin/env python3
"""check_layering.py over a small made-up tree: what it must refuse and what it
must let through. Usage: check_layering_selftest.py CHECK_LAYERING_PY"""
import os
import subprocess
import sys
import tempfile

# name, folder, links, sources: "base" at the bottom, "core" and "model" share
# a folder (model links core), "app" links model.
TABLE = [
    ('base', 'lib/base', [], ['lib/base/Json.cpp']),
    ('core', 'lib/model', ['base'], ['lib/model/Ratio.cpp']),
    ('model', 'lib/model', ['core'], ['lib/model/Scale.cpp']),
    ('app', 'app', ['model'], ['app/Main.cpp']),
]
HEADERS = ['lib/base/Json.h', 'lib/model/Ratio.h', 'lib/model/Scale.h', 'lib/model/Flags.h',
           'app/Main.h', 'data/Table.h']

# file, include, allow-list line (or None), whether the check must fail
CASES = [
    ('app/Main.cpp', 'lib/base/Json.h', None, False),          # through two links
    ('lib/model/Scale.cpp', 'lib/model/Ratio.h', None, False),  # same folder, linked target
    ('lib/model/Flags.h', 'lib/base/Json.h', None, False),      # a shared header of the folder
    ('lib/model/Ratio.h', 'vector', None, False),               # not a project path
    ('lib/model/Ratio.h', 'pluginterfaces/base/ftypes.h', None, False),
    ('lib/base/Json.cpp', 'app/Main.h', None, True),            # upward
    ('lib/base/Json.h', 'lib/model/Ratio.h', None, True),
    ('lib/model/Ratio.cpp', 'lib/model/Scale.h', None, True),   # upward inside one folder
    ('lib/base/Json.cpp', 'lib/model/Flags.h', None, True),
    ('lib/model/Ratio.cpp', 'data/Table.h', None, True),        # a folder no library owns
    ('lib/base/Json.cpp', 'app/Main.h', 'lib/base/Json.cpp app/Main.h  # reason', False),
    ('lib/base/Json.cpp', 'lib/base/Json.h', 'lib/base/Json.cpp app/Main.h  # reason', True),  # stale entry
    ('lib/base/Json.cpp', 'app/Main.h', 'lib/base/Json.cpp app/Main.h', True),  # entry without reason
]


def run_case(check, path, include, allow):
    with tempfile.TemporaryDirectory() as root:
        for p in HEADERS + [s for t in TABLE for s in t[3]]:
            os.makedirs(os.path.join(root, os.path.dirname(p)), exist_ok=True)
            with open(os.path.join(root, p), 'w') as f:
                f.write('#pragma once\n')
        with open(os.path.join(root, path), 'a') as f:
            f.write(f'#include "{include}"\n' if '/' in include else f'#include <{include}>\n#include "{include}"\n')
        table = os.path.join(root, 'table.tsv')
        with open(table, 'w') as f:
            for name, folder, links, sources in TABLE:
                f.write(f'{name}\t{folder}\t{";".join(links)}\t{";".join(sources)}\n')
        args = [sys.executable, check, root, table]
        if allow:
            args.append(os.path.join(root, 'allow.txt'))
            with open(args[-1], 'w') as f:
                f.write(allow + '\n')
        result = subprocess.run(args, capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


def main():
    check = sys.argv[1]
    failures = 0
    for path, include, allow, must_fail in CASES:
        rc, out = run_case(check, path, include, allow)
        if (rc != 0) != must_fail:
            failures += 1
            print(f'FAIL: {path} including "{include}" (allow: {allow}): exit {rc}, '
                  f'expected {"failure" if must_fail else "success"}\n{out}')
    print(f'{len(CASES)} cases, {failures} wrong')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
