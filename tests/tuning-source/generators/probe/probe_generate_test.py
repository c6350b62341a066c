"""sorvane-probe generate: intervals, period and the STEPS menu as printed."""
import math
import subprocess
import sys

probe = sys.argv[1]
failures = 0


def run(*args, ok=True):
    r = subprocess.run([probe, "generate", *args], capture_output=True, text=True)
    if ok and r.returncode != 0:
        raise SystemExit(f"generate {args} failed: {r.stderr}")
    return r


def ratios(text):
    return [line.split()[0] for line in text.strip().splitlines()]


cases = [
    (["Rank 2 MOS", "STEPS=7", "UP=6"], ["9/8", "81/64", "729/512", "3/2", "27/16", "243/128", "2/1"]),
    (["rank2", "GENERATOR=3/2", "UP=4"], ["9/8", "81/64", "3/2", "27/16", "2/1"]),
    (["5"], ["17/16", "9/8", "19/16", "5/4", "11/8", "3/2", "13/8", "7/4", "15/8", "2/1"]),
    (["Rank 3 PB", "COEFF A 1=4", "COEFF B 1=-1", "COEFF_A_2=-3"],
     ["16/15", "9/8", "6/5", "5/4", "4/3", "36/25", "3/2", "8/5", "5/3", "9/5", "15/8", "2/1"]),
    (["rank3", "UP 1=2", "UP 2=1"], ["9/8", "5/4", "45/32", "3/2", "15/8", "2/1"]),
    (["Harmonic Series", "UPPER=7", "LOWER=4", "PERIOD=3/1"], ["4/3", "5/3", "2/1", "7/3", "3/1"]),
]
for args, expect in cases:
    got = ratios(run(*args).stdout)
    if got != expect:
        failures += 1
        print(f"FAIL {args}: {got}")

# Cents with six decimals after the ratio; value-form steps print cents only.
lines = run("rank1et", "DIVISIONS=5").stdout.strip().splitlines()
if lines[0] != "240.000000" or lines[-1] != "2/1 1200.000000" or len(lines) != 5:
    failures += 1
    print(f"FAIL rank1: {lines}")
for line in run("rank2", "UP=3", "DOWN=2").stdout.strip().splitlines():
    ratio, cents = line.split()
    n, d = map(int, ratio.split("/"))
    if abs(1200 * math.log2(n / d) - float(cents)) > 5e-7 or len(cents.split(".")[1]) != 6:
        failures += 1
        print(f"FAIL cents: {line}")

menu = run("--menu", "rank2mos").stdout.split()
if menu[:9] != ["2", "3", "5", "7", "12", "17", "29", "41", "53"]:
    failures += 1
    print(f"FAIL menu: {menu}")
if run("--menu", "rank2mos", "GENERATOR=700c").stdout.split() != ["2", "3", "5", "7", "12"]:
    failures += 1
    print("FAIL menu of an exactly tempered fifth")

# Hexagonal blocks with lattice points on their edges: one note per class,
# the period included.
pb = ["Rank 3 PB", "GENERATOR 1 RATIO=3/2", "GENERATOR 2 RATIO=5/4", "SHAPE=1"]
for extra, notes in [
    (["COEFF A 1=-5", "COEFF B 1=6", "COEFF A 2=-1", "COEFF B 2=4", "POS 2=0.25"], 19),
    (["COEFF A 1=4", "COEFF B 1=-1", "COEFF A 2=2", "COEFF B 2=-1", "MULT 1=2"], 14),
]:
    got = ratios(run(*pb, *extra).stdout)
    if len(got) != notes or len(set(got)) != notes:
        failures += 1
        print(f"FAIL {extra}: {len(got)} notes")

for bad in (["nosuch"], ["rank2", "NOPE=3"], ["rank2", "GENERATOR=abc"], ["rank2", "UP"], []):
    r = run(*bad, ok=False)
    if r.returncode == 0 or not r.stderr:
        failures += 1
        print(f"FAIL {bad} was accepted")

sys.exit(1 if failures else 0)
