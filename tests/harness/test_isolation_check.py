#!/usr/bin/env python3
"""Every registered test must keep off the settings of the user running it and
remove its own shared-memory segment.

usage: test_isolation_check.py CTEST BUILD_DIR

Reads the test list (ctest --show-only=json-v1) and checks each test's
environment: HOME and the XDG folders lie inside the build folder, and a test
with SORVANE_SHM_NAME requires a fixture whose cleanup removes that segment.
"""
import json
import os
import subprocess
import sys

HOME_VARS = ("HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
             "XDG_DOCUMENTS_DIR")


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def environment(props):
    env = {}
    for kv in props.get("ENVIRONMENT", []):
        key, _, value = kv.partition("=")
        env[key] = value
    return env


def inside(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return os.path.commonpath([path, folder]) == folder


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    out = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True,
                         capture_output=True, text=True).stdout
    tests = json.loads(out)["tests"]
    cleanups = {}  # fixture -> commands of its cleanup tests
    for t in tests:
        props = properties(t)
        for fixture in props.get("FIXTURES_CLEANUP", []):
            cleanups.setdefault(fixture, []).append(t.get("command", []))

    faults = []
    checked = 0
    for t in tests:
        props = properties(t)
        if "FIXTURES_CLEANUP" in props:
            continue
        checked += 1
        name = t["name"]
        env = environment(props)
        for var in HOME_VARS:
            if var not in env:
                faults.append(f"{name}: {var} is not set; the test would use the caller's")
            elif not inside(env[var], build):
                faults.append(f"{name}: {var}={env[var]} lies outside the build folder")
        shm = env.get("SORVANE_SHM_NAME")
        if shm:
            segment = "/dev/shm/" + shm.lstrip("/")
            removed = any(segment in cmd
                          for fixture in props.get("FIXTURES_REQUIRED", [])
                          for cmd in cleanups.get(fixture, []))
            if not removed:
                faults.append(f"{name}: nothing removes its segment {shm} after the run")

    for f in faults:
        print(f)
    print(f"{checked} tests checked, {len(faults)} faults")
    return 1 if faults or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
