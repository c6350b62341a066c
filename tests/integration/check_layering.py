#!/usr/bin/env python3
"""A layer never includes the one above it, and CMake says so with plain links.

Every project include ("folder/file.h" from the source root) in a folder
library's sources and headers names a file of its own target or of a target it
links, directly or through others. The table of folder libraries comes from
CMake (folder-libraries.tsv in the build folder); exceptions, each with its
reason, from layering_allow.txt beside this script.

A file belongs to the folder library of the nearest folder above it that has
one. In a folder with more than one, a file belongs to the target that builds
it or a source of the same stem; any other header to all of them.

Usage: check_layering.py SOURCE_DIR TABLE [ALLOW_LIST]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
EXTENSIONS = ('.h', '.hpp', '.c', '.cpp', '.cc', '.inl', '.ipp')


def read_table(path):
    targets = {}  # name -> (folder, links, sources)
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            name, folder, links, sources = (line.split('\t') + ['', '', ''])[:4]
            targets[name] = (folder, [l for l in links.split(';') if l], [s for s in sources.split(';') if s])
    return targets


def read_allow(path):
    allowed = set()
    if not path or not os.path.exists(path):
        return allowed
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            text = line.split('#', 1)[0].split()
            if not text:
                continue
            if len(text) != 2 or '#' not in line:
                sys.exit(f'{path}:{number}: expected "FILE INCLUDE  # reason"')
            allowed.add((text[0], text[1]))
    return allowed


def closure(targets, name):
    seen, todo = set(), [name]
    while todo:
        t = todo.pop()
        if t in seen or t not in targets:
            continue
        seen.add(t)
        todo.extend(targets[t][1])
    return seen


class Owners:
    """Which folder library targets a file from the source root belongs to."""

    def __init__(self, targets):
        self.by_folder = {}
        self.by_source = {}
        for name, (folder, _, sources) in targets.items():
            self.by_folder.setdefault(folder, []).append(name)
            for s in sources:
                self.by_source[os.path.splitext(s)[0]] = name

    def of(self, path):
        folder = os.path.dirname(path)
        while True:
            names = self.by_folder.get(folder)
            if names:
                break
            if not folder:
                return set()
            folder = os.path.dirname(folder)
        if len(names) == 1:
            return set(names)
        stem = os.path.splitext(path)[0]
        if stem in self.by_source:
            return {self.by_source[stem]}
        return set(names)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    root, table = sys.argv[1], sys.argv[2]
    allow = read_allow(sys.argv[3] if len(sys.argv) > 3 else None)
    targets = read_table(table)
    if not targets:
        sys.exit(f'{table}: no folder libraries')
    owners = Owners(targets)
    reach = {name: closure(targets, name) for name in targets}
    top_folders = {e.name for e in os.scandir(root) if e.is_dir() and not e.name.startswith('.')}
    library_folders = {folder for folder, _, _ in targets.values()}

    failures, used_allow, checked = [], set(), 0
    for folder in sorted(library_folders):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            rel_dir = os.path.relpath(dirpath, root)
            # A subfolder with a library of its own is checked as its own folder.
            dirnames[:] = [d for d in dirnames if os.path.join(rel_dir, d) not in library_folders]
            for name in sorted(filenames):
                if not name.endswith(EXTENSIONS):
                    continue
                rel = os.path.normpath(os.path.join(rel_dir, name))
                mine = owners.of(rel)
                allowed_targets = set().union(*(reach[t] for t in mine))
                with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for include in INCLUDE.findall(text):
                    if include.split('/', 1)[0] not in top_folders or '/' not in include:
                        continue  # a system or third-party header
                    checked += 1
                    theirs = owners.of(include)
                    if not theirs:
                        problem = 'names a folder no library owns'
                    elif theirs & allowed_targets:
                        continue
                    else:
                        problem = (f'reaches {"/".join(sorted(theirs))}, which '
                                   f'{"/".join(sorted(mine))} does not link')
                    if (rel, include) in allow:
                        used_allow.add((rel, include))
                        continue
                    failures.append(f'{rel}: "{include}" {problem}')

    stale = sorted(allow - used_allow)
    for rel, include in stale:
        failures.append(f'allow-list entry no longer needed: {rel} {include}')
    for line in failures:
        print('FAIL: ' + line)
    print(f'{len(targets)} folder libraries, {checked} project includes, {len(failures)} failures')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
