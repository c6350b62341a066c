#!/usr/bin/env python3
"""Reads the .tun files our writer made with a reader of its own (written from
the file format, not from our code) and checks every section against the
frequencies the writer started from."""
import math
import os
import subprocess
import sys
import tempfile

NOTE0 = 440.0 * 2 ** (-69 / 12)


def sections(text):
    out, cur = {}, None
    for raw in text.split("\r\n"):
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and line.endswith("]"):
            cur = line[1:-1].lower()
            out.setdefault(cur, [])
            continue
        if cur is not None:
            key, _, value = line.partition("=")
            out[cur].append((key.strip().lower(), value.strip()))
    return out


def note_key(key):
    parts = key.split()
    return int(parts[1]) if len(parts) == 2 and parts[0] in ("note", "keyboard") else None


def unquote(v):
    assert v.startswith('"') and v.endswith('"'), v
    return v[1:-1]


def parse_formula(text):
    """Returns a dict of the formula's parts; marks ! # * / % + ~."""
    t = "".join(text.split())
    f = {"abs": 0.0, "ref": ("rel", 0), "mul": 1.0, "div": 1.0, "cents": 0.0, "add": ("val", 0.0), "loop": 0}
    i = 0

    def number(i, integer=False):
        j = i
        if j < len(t) and t[j] in "+-":
            j += 1
        while j < len(t) and (t[j].isdigit() or (not integer and t[j] in ".eE") or
                              (not integer and t[j] in "+-" and t[j - 1] in "eE")):
            j += 1
        return (int(t[i:j]) if integer else float(t[i:j])), j

    def operand(i):
        if t[i] == "=":
            n, i = number(i + 1, True)
            return ("abs", n), i
        if t[i] == ">":
            n, i = number(i + 1, True)
            return ("rel", n), i
        v, i = number(i)
        return ("val", v), i

    while i < len(t):
        mark = t[i]
        i += 1
        if mark == "!":
            f["abs"], i = number(i)
            return f
        if mark == "#":
            f["ref"], i = operand(i)
        elif mark == "+":
            f["add"], i = operand(i)
        elif mark in "*/%":
            v, i = number(i)
            f[{"*": "mul", "/": "div", "%": "cents"}[mark]] = v
        elif mark == "~":
            f["loop"], i = number(i, True)
        else:
            raise ValueError("bad formula " + text)
    return f


def apply_formula(table, start, f):
    def operand_freq(op, n):
        kind, x = op
        if kind == "val":
            return x
        idx = x if kind == "abs" else n + x
        assert 0 <= idx < 128
        return table[idx]

    step = 1 if f["loop"] >= 0 else -1
    n = start
    while 0 <= n < 128:
        if f["abs"] > 0:
            factor = f["abs"] / table[n]
            for k in range(128):
                table[k] *= factor
        else:
            r = operand_freq(f["ref"], n)
            a = operand_freq(f["add"], n)
            table[n] = 2 ** (f["cents"] / 1200) * r * f["mul"] / f["div"] + a
        n += step
        if abs(n - start) >= abs(f["loop"]):
            break


def read_functional(sec, mapping_sec):
    table = [440.0 * 2 ** ((n - 69) / 12) for n in range(128)]
    for key, value in sec:
        if key == "initequal":
            base, freq = value.strip("()").split(",")
            table = [float(freq) * 2 ** ((n - int(base)) / 12) for n in range(128)]
        elif note_key(key) is not None:
            apply_formula(table, note_key(key), parse_formula(unquote(value)))
    mapping, loop = list(range(128)), 0
    for key, value in mapping_sec:
        if key == "loopsize":
            loop = int(value)
        elif note_key(key) is not None:
            mapping[note_key(key)] = int(value)

    def mapped(k):
        r = mapping[k] if loop < 1 else k - k % loop + mapping[k % loop]
        return min(127, max(0, r))

    return [table[mapped(k)] for k in range(128)]


def check(name, got, want, rel):
    for k in range(128):
        if abs(got[k] - want[k]) > want[k] * rel:
            sys.exit(f"{name}: key {k}: {got[k]!r} != {want[k]!r}")


def main():
    helper = os.path.join(os.environ["SORVANE_BINARY_DIR"], "tests", "libTun", "tun_write_samples")
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([helper, tmp], check=True)
        names = sorted(f[:-4] for f in os.listdir(tmp) if f.endswith(".tun"))
        assert names == ["et12", "initequal", "just", "quantized"], names
        for name in names:
            raw = open(os.path.join(tmp, name + ".tun"), "rb").read()
            assert b"\n" not in raw.replace(b"\r\n", b""), f"{name}: bare line feed"
            assert raw.endswith(b"[Scale End]\r\n\r\n\r\n"), name
            text = raw.decode("utf-8")
            want = [float(l.split()[1]) for l in open(os.path.join(tmp, name + ".expect"))]
            sec = sections(text)
            head = dict(sec["scale begin"])
            assert unquote(head["format"]) == "AnaMark-TUN" and head["formatversion"] == "200", head

            exact = [NOTE0 * 2 ** (float(v) / 1200) for k, v in sec["exact tuning"] if note_key(k) is not None]
            assert not any(k == "basefreq" for k, _ in sec["exact tuning"])
            check(name + " [Exact Tuning]", exact, want, 1e-12)

            whole = [NOTE0 * 2 ** (int(v) / 1200) for k, v in sec["tuning"] if note_key(k) is not None]
            check(name + " [Tuning]", whole, want, 2 ** (0.5 / 1200) - 1 + 1e-12)

            functional = read_functional(sec["functional tuning"], sec.get("mapping", []))
            check(name + " [Functional Tuning]", functional, want, 1e-12)

            if name == "et12":
                check("et12 closed form", exact, [440 * 2 ** ((k - 69) / 12) for k in range(128)], 1e-12)
            if name == "just":
                c = want[61]  # key 61 plays note 61 (the mapping only swaps keys 0 and 1)
                assert abs(want[67] / c - 1.5) < 1e-12 and abs(want[73] / c - 2.0) < 1e-12
                assert abs(want[69] - 440.0) < 1e-9
            print(f"{name}: all three sections agree")


if __name__ == "__main__":
    main()
