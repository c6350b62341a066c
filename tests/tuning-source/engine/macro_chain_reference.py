"""A reference of the tuning source's macro chain, compared with
`sorvane-probe engine` (published and --unclamped) on a table of states and
on seeded random states.

The reference works from the scale's own definition (steps, period, map,
reference key and frequency), the macro lists and the parameter values of a
state. Parameters are stored as 32-bit floats; the plain value of a macro
parameter is 127 v in float arithmetic. Randomise macros take the random
tables the probe prints (they are refilled at random on load).

Usage: macro_chain_reference.py PROBE [--seed N] [--count N]
       macro_chain_reference.py PROBE --table STATE   (prints the reference's published table)
"""
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

REL = 1e-9
SAME = 2.0 ** -23


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def fold_drift(drift, period):
    """Whole periods beyond one either side of 1/1 are dropped from a drift."""
    u = 1.0 / period if period < 1.0 else period
    if not (u > 1.0) or not math.isfinite(u):
        return min(max(drift, 2.0 ** -20), 2.0 ** 20)
    whole = math.trunc(math.log(drift) / math.log(u))
    return drift if whole == 0 else drift / u ** whole


def pmod(a, n):
    return a % n if n > 0 else 0


def round_away(x):
    return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)


# ---------------------------------------------------------------- primes

def build_primes():
    table = [0, 1]
    for i in range(2, 10000):
        if i < 4 or all(i % j for j in range(2, int(math.isqrt(i)) + 1)):
            table.append(i)
    return table


PRIMES = build_primes()


def largest_prime_factor(n):
    n = int(n)
    if n <= 1:
        return 1
    best, p = 1, 2
    while p * p <= n:
        while n % p == 0:
            best, n = p, n // p
        p += 1
    return max(best, n) if n > 1 else best


def snap(v, limit_index, tol):
    """The first ratio by smallest denominator within tol of v whose primes
    are at most the limit prime (no rows, compound or height limits)."""
    if v == 1.0:
        return 1.0
    if v <= 2.0 ** -20:
        return 1.0 / 1048576
    if v >= 2.0 ** 20:
        return 1048576.0
    limit = PRIMES[limit_index]
    w = 2
    while True:
        if not (w > limit and largest_prime_factor(w) > limit):
            t = v * w
            n = max(1, round_away(t))
            up = t > n
            s = 1
            while True:
                if n <= 1:
                    g = math.gcd(n, w)
                    return (n // g) / (w // g)
                if max(n, t) / min(n, t) > tol:
                    break
                if largest_prime_factor(n) <= limit:
                    g = math.gcd(n, w)
                    return (n // g) / (w // g)
                n = n + s if up else n - s
                up = not up
                s += 1
        w += 1


# ---------------------------------------------------------------- scales

class ScaleModel:
    def __init__(self, d):
        self.n = d["octsize"]
        self.period = d["octscale"] / d.get("octscalediv", 1)
        self.steps = [s["num"] / s["den"] for s in d["steps"]]
        self.mapsize = d.get("mapsize", self.n)
        self.mapping = d.get("mapping", list(range(128)))
        self.tonic = d["tonickey"]
        self.refkey = d["refkey"]
        self.reffreq = d["reffreq"]
        self.freqs = self.frequencies()

    def S(self, k):
        """Step k's ratio, the period for k = N - 1, 1 outside 0..N-1."""
        if k == self.n - 1:
            return self.period
        if 0 <= k < self.n - 1:
            return self.steps[k] if k < len(self.steps) else 1.0
        return 1.0

    def ratio_of_degree(self, d):
        return 1.0 if d <= 0 else self.S(d - 1)

    def slot_octave(self, k):
        return pmod(k - self.tonic, self.mapsize), math.floor((k - self.tonic) / self.mapsize)

    def degree(self, k):
        slot, _ = self.slot_octave(k)
        return self.mapping[slot]

    def frequencies(self):
        slot, octave = self.slot_octave(self.refkey)
        s = self.mapping[slot]
        tonic = self.reffreq / self.period ** octave
        if s > 0:
            tonic /= self.ratio_of_degree(s)
        out = [0.0] * 128
        last, pending = None, []
        for k in range(128):
            slot, octave = self.slot_octave(k)
            s = self.mapping[slot]
            if s >= 0:
                out[k] = tonic * self.period ** octave * self.ratio_of_degree(s)
                last = out[k]
                for j in pending:
                    out[j] = last
                pending = []
            elif last is not None:
                out[k] = last
            else:
                pending.append(k)
        return out

    def step_table(self):
        return sorted([1.0] + [self.S(k) for k in range(self.n)])


# ---------------------------------------------------------------- macros

def direction(op, r, v, g, otherwise=1.0):
    if op == 0:
        return r ** (v * g)
    if op == 1:
        return (1.0 / r) ** (v * g)
    if op == 2:
        s = 1 if v > 0.5 else (-1 if v < 0.5 else 0)
        if s == 0:
            return 1.0
        return (r ** s) ** (abs(2 * v - 1) * g)
    return otherwise


class MacroModel:
    def __init__(self, d, v, p, random_table):
        self.d = d
        self.kind = d.get("type", 0)
        self.bypass = bool(d.get("bypass", False))
        self.op = d.get("operator", 0)
        self.v = v
        self.p = p
        self.s = 1 if v > 0.5 else (-1 if v < 0.5 else 0)
        self.random_table = random_table
        self.random_mode = d.get("randomMode", 0)
        self.morph_targets = [1.0] * 2048
        self.snapped = []
        self.drift_offset = 0
        self.drift_ratio = 1.0

    def ratio(self, a, b, default=1.0):
        return self.d.get(a, default) / self.d.get(b, default)

    def lookup(self, step, arg):
        if self.bypass:
            return 1.0
        k = self.kind
        if k == 0:
            if step == -1:
                return -1.0
            for mod in reversed(self.d.get("stepMods", [])):
                if step in mod["steps"]:
                    return mod.get("amountNum", 1) / mod.get("amountDen", 1)
            return -1.0
        if k == 1:
            for mod in reversed(self.d.get("discreteStepMods", [])):
                if mod["discreteStep"] == step:
                    vals = mod["discreteVals"]
                    if arg >= len(vals):
                        return -1.0
                    num, den = vals[arg].get("num", 1), vals[arg].get("den", 1)
                    return -1.0 if num / den == -1 else num / den
            return -1.0
        if k == 2:
            if step == -1:
                return 1.0
            amount = self.d["randomMod"].get("amountNum", 1) / self.d["randomMod"].get("amountDen", 1)
            if self.random_mode in (0, 1):
                return amount
            if self.random_mode == 2:
                return amount if step in self.d["randomMod"]["steps"] else 1.0
            return 1.0
        if k == 4:
            if step < 0 or self.d.get("scaleMorphType", 0) != 0:
                return 1.0
            return self.morph_targets[step]
        if k == 5:
            if step == -1:
                return 1.0
            e = self.ratio("expandRangeNum", "expandRangeDen")
            c = self.ratio("collapseRangeNum", "collapseRangeDen")
            if self.op == 0:
                return e
            if self.op == 1:
                return 1 / c
            if self.op == 2:
                return e if arg > 0 else (1 / c if arg < 0 else 1.0)
            return 1.0
        if k == 6:
            if step < 0 or step >= len(self.snapped) or not 0 <= self.random_mode <= 2:
                return 1.0
            if self.random_mode == 2 and step not in self.d["randomMod"]["steps"]:
                return -1.0
            return self.snapped[step]
        if k == 8:
            return -1.0  # no adjuster step is held
        return 1.0


class ListModel:
    def __init__(self, macros, parallel, scale):
        self.macros = macros
        self.parallel = parallel
        self.scale = scale

    def step_ratio(self, step, i, x, a):
        if i < 0 or i >= len(self.macros):
            return 1.0
        m = self.macros[i]
        if m.bypass:
            return 1.0
        sc, v, k = self.scale, m.v, m.kind
        if k in (0, 8):
            r = m.lookup(step, m.s)
            return -1.0 if r == -1 else direction(m.op, r, v, 1.0)
        if k == 2:
            if m.random_mode == 0 and step == sc.n - 1:
                return 1.0
            g = 1.0 if step < 0 else m.random_table[step]
            return direction(m.op, m.lookup(step, m.s), v, g)
        if k == 1:
            r = m.lookup(step, m.p)
            return 1.0 if r == -1 else r / (sc.S(step) * x)
        if k == 4:
            return m.lookup(step, 0) ** v
        if k == 5:
            b = m.lookup(step, m.s)
            c = abs(2 * v - 1) if m.op == 2 else v
            span = math.log(sc.period * a)
            if span == 0:
                return 1.0
            return b ** (c * math.log(sc.S(step) * x) / span)
        if k == 6:
            if step < 0 or (m.random_mode == 0 and step == sc.n - 1):
                return -1.0
            o = m.lookup(step, 0)
            if o <= 0:
                return -1.0
            return (o / (sc.S(step) * x)) ** v
        if k == 7:
            tt = m.d.get("transposeType", 0)
            if step == -1 or tt == 2:
                return -1.0
            d = m.p - 64
            h = -d if tt == 3 else d
            n = sc.n
            r = pmod(h, n)
            mm = pmod(step + r, n)
            w = sc.S(mm) * (sc.period if mm < r else 1.0) / sc.S(r - 1)
            if abs(w - sc.S(step)) < SAME:
                return -1.0
            return w / sc.S(step)
        return 1.0

    def switch_ratio(self, step):
        for i in reversed(range(len(self.macros))):
            m = self.macros[i]
            if m.bypass or m.kind != 1:
                continue
            r = self.step_ratio(step, i, 1.0, 1.0)
            if r != -1:
                return r
        return -1.0

    def global_ratio(self, i, hold, mult):
        m = self.macros[i]
        if m.bypass:
            return -1.0
        sc = self.scale
        if m.kind == 3:
            return direction(m.op, m.ratio("refFreqRangeNum", "refFreqRangeDen"), m.v, 1.0, -1.0)
        if m.kind == 9:
            return m.ratio("refFreqStepNum", "refFreqStepDen") ** (m.p - 64)
        if m.kind != 7:
            return -1.0
        tt = m.d.get("transposeType", 0)
        mod_intervals = bool(m.d.get("modIntervals", False))
        drift = bool(m.d.get("allowDrift", False))
        if tt == 1:
            return -1.0
        n, P, d = sc.n, sc.period, m.p - 64
        M = (lambda j: mult[j]) if mult is not None else (lambda j: 1.0)

        def T(with_mult):
            q = math.floor(d / n)
            k = d - q * n
            a, u = sc.S(k - 1), P
            if mult is not None and with_mult:
                a *= M(k)
                u *= M(n)
            return a * u ** q

        if tt in (0, 4) or (tt == 2 and not drift):
            result = T(not mod_intervals or tt == 0)
        elif tt in (2, 3):
            k = pmod(-d, n)
            if k == 0:
                result = -1.0
            else:
                j = pmod(d, n)
                r0 = sc.S(j - 1) * (M(j) if not mod_intervals else 1.0)
                t = P * M(n) / (sc.S(k - 1) * M(k))
                result = -1.0 if abs(t - r0) < SAME or r0 / t == 1 else r0 / t
        else:
            result = -1.0
        if drift and not hold:
            o = m.drift_offset
            m.drift_offset = d
            if d != o:
                a, b, c = pmod(o, n), pmod(d, n), pmod(d - o, n)
                if mult is not None and not mod_intervals:
                    mm = sc.S(c - 1) * M(c)
                    t = sc.S(b - 1) * M(b) * (P * M(n) if b < a else 1.0) / (sc.S(a - 1) * M(a))
                else:
                    mm = sc.S(c - 1)
                    t = sc.S(b - 1) * (P if b < a else 1.0) / sc.S(a - 1)
                nxt = m.drift_ratio * (mm / t)
                if abs(t - mm) >= SAME and math.isfinite(nxt) and nxt > 0:
                    m.drift_ratio = fold_drift(nxt, P)
        if drift and tt == 2:
            return T(not mod_intervals) * m.drift_ratio
        if drift and m.drift_ratio != 1:
            result = (1.0 if result <= 0 else result) * m.drift_ratio
        return result

    def morph_key_ratio(self, key, i):
        m = self.macros[i]
        if m.bypass or m.kind != 4:
            return 1.0
        target = m.morph_targets[key] if m.d.get("scaleMorphType", 0) == 1 else 1.0
        return target ** m.v

    def snap_all(self, i, mult):
        m = self.macros[i]
        if m.bypass or m.kind != 6:
            m.snapped = []
            return
        sc = self.scale
        tol = m.d.get("convertErrorNum", 1.029302236643492) / m.d.get("convertErrorDen", 1)
        m.snapped = [1.0] * sc.n
        for j in range(sc.n - 1, -1, -1):
            g = mult[j + 1] if mult is not None else 1.0
            m.snapped[j] = snap(sc.S(j) * g, m.d.get("primeLimit", 5), tol)


def nearest(table, x):
    lo = max([t for t in table if t <= x], default=None)
    hi = min([t for t in table if t >= x], default=None)
    if lo is None:
        return hi
    if hi is None:
        return lo
    return lo if x - lo <= hi - x else hi


def compute_morph(m, source, target, mult):
    if m.d.get("scaleMorphType", 0) == 0:
        table = target.step_table()
        for i in range(source.n):
            t = source.S(i) * (mult[i + 1] if mult is not None else 1.0)
            if m.d.get("scaleMorphMode", 0) == 1:
                m.morph_targets[i] = nearest(table, t) / t
            else:
                m.morph_targets[i] = target.S(i) / t if i < target.n else 1.0
        for i in range(source.n, 2048):
            m.morph_targets[i] = 1.0
    else:
        shift = m.ratio("scaleMorphShiftNum", "scaleMorphShiftDen")
        ordered = sorted(target.freqs)
        for k in range(128):
            o = source.freqs[k] * (mult[k] if mult is not None else 1.0) / shift
            e = nearest(ordered, o) if m.d.get("scaleMorphMode", 0) == 1 else target.freqs[k]
            m.morph_targets[k] = e / o
        for k in range(128, 2048):
            m.morph_targets[k] = 1.0


# ---------------------------------------------------------------- the chain

def apply_degree_factors(values, scale, f, global_factor):
    n = len(f) - 1
    last, pending = None, False
    for k in range(128):
        d = scale.degree(k)
        if d >= 0:
            values[k] = global_factor * (f[d] if d <= n else 1.0) * values[k]
            last = values[k]
            if pending:
                for j in range(k):
                    values[j] = last
                pending = False
        elif last is not None:
            values[k] = last
        else:
            pending = True
    if f[n] != 1.0:
        for k in range(128):
            m = math.floor((k - scale.tonic) / scale.mapsize)
            if m != 0:
                values[k] *= f[n] ** m


def reference(state, randoms):
    scales = [ScaleModel(s["scaleDef"]) for s in state["scaleList"]]
    active = scales[0]
    params = state.get("parameters", {})

    def make_list(obj, prefix, list_index):
        obj = obj or {}
        macros = []
        for i, d in enumerate(obj.get("macros", [])):
            v = min(1.0, max(0.0, f32(params.get(f"{prefix}{i}", 0.0))))
            p = int(round_away(f32(127.0 * v)))
            macros.append(MacroModel(d, v, p, randoms.get((list_index, i))))
        return ListModel(macros, bool(obj.get("parallel", False)), active)

    global_list = make_list(state.get("macros"), "kMacro", -1)
    scale_list = make_list(state["scaleList"][0].get("macros"), "kScaleMacro", 0)
    values = list(active.freqs)
    n = active.n
    if not global_list.macros and not scale_list.macros:
        return values, 1.0

    # The load's request: parallel lists snap the scale's own ratios at once.
    for lst in (global_list, scale_list):
        if lst.parallel:
            for i in range(len(lst.macros)):
                lst.snap_all(i, None)

    product = 1.0
    total = [1.0] * (n + 1)
    scale_part = [1.0] * (n + 1)
    any_switch = False
    for d in range(n + 1):
        g = global_list.switch_ratio(d - 1)
        if g not in (1.0, -1.0):
            total[d] = g
            any_switch = True
            continue
        a = scale_list.switch_ratio(d - 1)
        if a != -1:
            total[d] = scale_part[d] = a
            any_switch = True
    if any_switch:
        apply_degree_factors(values, active, total, 1.0)

    def morph_scale(m):
        if m.d.get("fixedScale", False):
            idx = m.d.get("scaleIndex", 0)
            return scales[idx] if 0 <= idx < len(scales) else None
        return scales[0]  # the morph selection rests on scale 0

    for pass_no, lst in enumerate((scale_list, global_list)):
        ms = lst.macros
        if not ms:
            continue

        def mul(d, f):
            total[d] *= f
            if pass_no == 0:
                scale_part[d] *= f

        if lst.parallel:
            for m in ms:
                if not m.bypass and m.kind == 4 and morph_scale(m):
                    compute_morph(m, active, morph_scale(m), None)
            group = [1.0] * (n + 1)
            for d in range(n + 1):
                prod, answered = 1.0, False
                for i, m in enumerate(ms):
                    if not m.bypass and m.kind == 1:
                        continue
                    r = lst.step_ratio(d - 1, i, 1.0, 1.0)
                    if r != -1:
                        prod *= r
                        answered = True
                if answered:
                    group[d] = prod
                    mul(d, prod)
            g, answered = 1.0, False
            for i in range(len(ms)):
                r = lst.global_ratio(i, False, None)
                if r != -1:
                    g *= r
                    answered = True
            if answered and g > 0:
                product *= g
            elif answered:
                g = 1.0
            apply_degree_factors(values, active, group, g)
            for i, m in enumerate(ms):
                if not m.bypass and m.kind == 4 and m.d.get("scaleMorphType", 0) == 1:
                    for k in range(128):
                        values[k] *= lst.morph_key_ratio(k, i)
            continue

        def whole(i):
            nonlocal product
            D = lst.global_ratio(i, False, total)
            if D > 0:
                product *= D
                if D != 1:
                    for k in range(128):
                        values[k] *= D

        i = 0
        while i < len(ms):
            m = ms[i]
            live = not m.bypass
            if live and m.kind == 1:
                i += 1
                continue
            if live and m.kind == 4 and morph_scale(m):
                if m.d.get("scaleMorphType", 0) == 0:
                    compute_morph(m, active, morph_scale(m), list(total))
                else:
                    compute_morph(m, active, morph_scale(m), [values[k] / active.freqs[k] for k in range(128)])
            if live and m.kind == 6:
                lst.snap_all(i, total)
            tt = m.d.get("transposeType", 0)
            if live and (m.kind in (3, 9) or (m.kind == 7 and tt == 2)):
                whole(i)
                i += 1
                continue
            if live and m.kind == 4 and m.d.get("scaleMorphType", 0) == 1:
                for k in range(128):
                    values[k] *= lst.morph_key_ratio(k, i)
                i += 1
                continue
            if live and m.kind == 7:
                if tt != 1:
                    whole(i)
                shift = m.p - 64
                if tt == 3:
                    shift = -shift
                F = pmod(shift, n)
                if F:
                    P = active.period
                    factors = [1.0] * (n + 1)
                    for j in range(n):
                        a = (F + j) % n
                        w = P * total[n] if a < F else 1.0
                        L = active.S(a) * total[a + 1] * w / (active.S(F - 1) * total[F])
                        M = active.S(j) * total[j + 1]
                        factors[j + 1] = 1.0 if abs(L - M) < SAME else L / M
                    for j in range(n):
                        if factors[j + 1] != 1.0:
                            mul(j + 1, factors[j + 1])
                    apply_degree_factors(values, active, factors, 1.0)
                i += 1
                continue
            end = i + 1
            while end < len(ms) and not ms[end].bypass and ms[end].kind in (0, 2, 8):
                end += 1
            group = [1.0] * (n + 1)
            for d in range(n + 1):
                x, a = total[d], total[n]
                prod, answered = 1.0, False
                for k in range(i, end):
                    r = lst.step_ratio(d - 1, k, x, a)
                    if r != -1:
                        prod *= r
                        answered = True
                if answered:
                    group[d] = prod
                    mul(d, prod)
            apply_degree_factors(values, active, group, 1.0)
            i = end
    return values, product


# ---------------------------------------------------------------- states

def ratio_step(num, den):
    return {"num": num, "den": den}


def scale_def(steps, period, mapping=None, mapsize=None, tonic=60, refkey=60, reffreq=261.6255653005986, name="s"):
    n = len(steps) + 1
    d = {"name": name, "octsize": n, "tonickey": tonic, "refkey": refkey, "reffreq": reffreq,
         "octscale": period[0], "octscalediv": period[1], "steps": [ratio_step(*s) for s in steps]}
    d["mapsize"] = mapsize or n
    d["mapping"] = (mapping or list(range(d["mapsize"]))) + [0] * (128 - d["mapsize"])
    return d


JUST = [(16, 15), (9, 8), (6, 5), (5, 4), (4, 3), (45, 32), (3, 2), (8, 5), (5, 3), (9, 5), (15, 8)]
ET12 = [(2 ** (i / 12), 1) for i in range(1, 12)]
PENTA = [(9, 8), (5, 4), (3, 2), (5, 3)]


def switch_vals(entries):
    vals = [{"num": -1} for _ in range(128)]
    for value, (num, den) in entries.items():
        vals[value] = {"num": num, "den": den}
    return vals


def state(scales, scale_macros=(), global_macros=(), params=None, scale_parallel=False, global_parallel=False):
    sl = [{"scaleDef": s} for s in scales]
    if scale_macros:
        sl[0]["macros"] = {"macros": list(scale_macros), "parallel": scale_parallel}
    st = {"scaleList": sl}
    if global_macros:
        st["macros"] = {"macros": list(global_macros), "parallel": global_parallel}
    if params:
        st["parameters"] = {k: (p / 127.0) for k, p in params.items()}
    return st


def table_cases():
    just = scale_def(JUST, (2, 1))
    et = scale_def(ET12, (2, 1))
    penta = scale_def(PENTA, (3, 1), mapping=[0, 1, -1, 2, 3, -1, 4], mapsize=7, refkey=61, reffreq=300)
    bend = {"stepMods": [{"steps": [4, 6], "amountNum": 3, "amountDen": 2}, {"steps": [11], "amountNum": 2}]}
    cases = {
        "no macros": state([just]),
        "bend per operator": state([just], [dict(bend, operator=0), dict(bend, operator=1), dict(bend, operator=2)],
                                   params={"kScaleMacro0": 90, "kScaleMacro1": 30, "kScaleMacro2": 20}),
        "switch pre-pass": state([just], [{"type": 1, "discreteStepMods": [{"discreteStep": 3, "discreteVals": switch_vals({100: (5, 4)})}]}],
                                 [{"type": 1, "discreteStepMods": [{"discreteStep": 6, "discreteVals": switch_vals({90: (7, 5)})}]}],
                                 params={"kScaleMacro0": 100, "kMacro0": 90}),
        "randomise modes": state([et], [{"type": 2, "randomMode": m, "randomMod": {"steps": [2, 5], "amountNum": 9, "amountDen": 8}, "operator": m % 3}
                                        for m in range(3)], params={"kScaleMacro0": 127, "kScaleMacro1": 80, "kScaleMacro2": 40}),
        "reference bend and step": state([just], global_macros=[{"type": 3, "refFreqRangeNum": 3, "refFreqRangeDen": 2, "operator": 2},
                                                                {"type": 9, "refFreqStepNum": 9, "refFreqStepDen": 8}],
                                         params={"kMacro0": 100, "kMacro1": 61}),
        "expand contract": state([just], [{"type": 5, "expandRangeNum": 2, "operator": 0}], params={"kScaleMacro0": 127}),
        "snap": state([et], [{"type": 6, "randomMode": 1}, {"type": 6, "primeLimit": 4}], params={"kScaleMacro0": 127, "kScaleMacro1": 64}),
        "snap parallel": state([et], [{"type": 6}, bend], params={"kScaleMacro0": 100, "kScaleMacro1": 127}, scale_parallel=True),
        "morph per step": state([et, scale_def(JUST, (2, 1))], [{"type": 4, "fixedScale": True, "scaleIndex": 1, "scaleMorphMode": m} for m in (0, 1)],
                                params={"kScaleMacro0": 64, "kScaleMacro1": 100}),
        "morph per key": state([et, penta], global_macros=[{"type": 4, "scaleMorphType": 1, "fixedScale": True, "scaleIndex": 1, "scaleMorphMode": m,
                                                            "scaleMorphShiftNum": 1} for m in (0, 1)],
                               params={"kMacro0": 64, "kMacro1": 127}),
        "morph parallel": state([et, scale_def(JUST, (2, 1))], [{"type": 4, "fixedScale": True, "scaleIndex": 1}, bend],
                                params={"kScaleMacro0": 127, "kScaleMacro1": 127}, scale_parallel=True),
    }
    for tt in range(5):
        for p in (52, 63, 64, 65, 71, 76):
            cases[f"transpose {tt} at {p}"] = state([just], global_macros=[{"type": 7, "transposeType": tt}], params={"kMacro0": p})
        cases[f"transpose {tt} with drift"] = state([just], [{"type": 7, "transposeType": tt, "allowDrift": True}, bend],
                                                   params={"kScaleMacro0": 69, "kScaleMacro1": 127})
        cases[f"transpose {tt} modal intervals"] = state([penta], [bend, {"type": 7, "transposeType": tt, "modIntervals": True, "allowDrift": tt > 1}],
                                                        params={"kScaleMacro0": 127, "kScaleMacro1": 58})
        cases[f"transpose {tt} parallel"] = state([just], global_macros=[{"type": 7, "transposeType": tt}, bend],
                                                  params={"kMacro0": 66, "kMacro1": 127}, global_parallel=True)
        # A switched tonic leaves a factor on degree 0, so drift shows.
        tonic_switch = {"type": 1, "discreteStepMods": [{"discreteStep": -1, "discreteVals": switch_vals({100: (9, 8)})},
                                                        {"discreteStep": 11, "discreteVals": switch_vals({100: (40, 19)})}]}
        cases[f"transpose {tt} drift over a switched tonic"] = state(
            [just], [tonic_switch], [{"type": 7, "transposeType": tt, "allowDrift": True}],
            params={"kScaleMacro0": 100, "kMacro0": 59})
    cases["unmapped keys and a tritave"] = state([penta], [bend], params={"kScaleMacro0": 127})
    return cases


def random_macro(rng, n, scales):
    kind = rng.choice(range(10))
    d = {"type": kind} if kind else {}
    if rng.random() < 0.15:
        d["bypass"] = True
    d["operator"] = rng.choice((0, 1, 2))
    steps = lambda: sorted(rng.sample(range(n), rng.randint(1, min(3, n))))
    amount = lambda: rng.choice(((3, 2), (5, 4), (9, 8), (2, 1), (7, 6), (1.0293, 1)))
    if kind == 0:
        d["stepMods"] = [dict(zip(("amountNum", "amountDen"), amount()), steps=steps()) for _ in range(rng.randint(1, 2))]
    elif kind == 1:
        d["discreteStepMods"] = [{"discreteStep": s, "discreteVals": switch_vals({rng.randint(0, 127): amount() for _ in range(40)})}
                                 for s in steps() + ([-1] if rng.random() < 0.3 else [])]
    elif kind == 2:
        d["randomMode"] = rng.choice((0, 1, 2))
        a = amount()
        d["randomMod"] = {"steps": steps(), "amountNum": a[0], "amountDen": a[1]}
    elif kind == 3:
        a = amount()
        d.update(refFreqRangeNum=a[0], refFreqRangeDen=a[1])
    elif kind == 4:
        d.update(scaleMorphType=rng.choice((0, 1)), scaleMorphMode=rng.choice((0, 1)), fixedScale=rng.random() < 0.8,
                 scaleIndex=rng.randrange(len(scales)))
        if rng.random() < 0.3:
            d.update(scaleMorphShiftNum=9, scaleMorphShiftDen=8)
    elif kind == 5:
        a, c = amount(), amount()
        d.update(expandRangeNum=a[0], expandRangeDen=a[1], collapseRangeNum=c[0], collapseRangeDen=c[1])
    elif kind == 6:
        # Limits of 5 and above find a ratio within a few denominators: far inside the time cap.
        d.update(randomMode=rng.choice((0, 1, 2)), primeLimit=rng.choice((4, 5, 6)))
        d["randomMod"] = {"steps": steps()}
    elif kind == 7:
        d.update(transposeType=rng.choice((0, 1, 2, 3, 4)), allowDrift=rng.random() < 0.5, modIntervals=rng.random() < 0.4)
    elif kind == 8:
        d.update(adjusterRangeNum=5, adjusterRangeDen=4)
    elif kind == 9:
        a = amount()
        d.update(refFreqStepNum=a[0], refFreqStepDen=a[1])
    return d


def random_scale(rng, name):
    n = rng.randint(3, 14)
    period = rng.choice(((2, 1), (2, 1), (3, 1), (1.9, 1)))
    pv = period[0] / period[1]
    raw = sorted(rng.uniform(1.01, pv * 0.99) for _ in range(n - 1))
    steps = []
    for x in raw:
        if rng.random() < 0.5:
            den = rng.randint(2, 16)
            num = max(den + 1, round(x * den))
            steps.append((num, den))
        else:
            steps.append((x, 1))
    mapsize = rng.choice((n, n, n + 2))
    mapping = list(range(n)) + [-1] * (mapsize - n)
    if rng.random() < 0.3 and n > 3:
        mapping[rng.randrange(1, n)] = -1
    rng.shuffle(mapping) if rng.random() < 0.1 else None
    if all(m < 0 for m in mapping):
        mapping[0] = 0
    tonic = rng.randint(48, 72)
    # Any reference key: a state keeps an unmapped one, its octave's unison
    # sounding at the reference frequency.
    refkey = rng.randint(44, 79)
    return scale_def(steps, period, mapping=mapping, mapsize=mapsize, tonic=tonic,
                     refkey=refkey, reffreq=rng.uniform(200, 500), name=name)


def random_state(rng):
    scales = [random_scale(rng, "a"), random_scale(rng, "b")]
    n = scales[0]["octsize"]
    scale_macros = [random_macro(rng, n, scales) for _ in range(rng.randint(0, 4))]
    global_macros = [random_macro(rng, n, scales) for _ in range(rng.randint(0, 4))]
    params = {}
    for i in range(len(scale_macros)):
        params[f"kScaleMacro{i}"] = rng.randint(0, 127)
    for i in range(len(global_macros)):
        params[f"kMacro{i}"] = rng.randint(0, 127)
    return state(scales, scale_macros, global_macros, params, rng.random() < 0.3, rng.random() < 0.3)


# ---------------------------------------------------------------- comparison

def run_probe(probe, path, unclamped):
    args = [probe, "engine", path, "--macro-tables"] + (["--unclamped"] if unclamped else [])
    r = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise RuntimeError(f"probe failed ({r.returncode}): {r.stderr.strip()}")
    table, randoms = [0.0] * 128, {}
    for line in r.stdout.splitlines():
        parts = line.split()
        if parts[0] == "#":
            if parts[1] == "random":
                randoms[(int(parts[2]), int(parts[3]))] = [float(x) for x in parts[4:]]
            continue
        table[int(parts[0])] = float(parts[1])
    return table, randoms


def compare(name, probe, st, workdir, unclamped_too):
    path = os.path.join(workdir, "state.json")
    with open(path, "w") as f:
        json.dump(st, f)
    published, randoms = run_probe(probe, path, False)
    expected, _ = reference(st, randoms)
    problems = []
    checks = [("published", published, [max(1.0, v) if math.isfinite(v) else 1.0 for v in expected])]
    if unclamped_too:
        raw, _ = run_probe(probe, path, True)
        checks.append(("unclamped", raw, [v if math.isfinite(v) else 1.0 for v in expected]))
    for label, got, want in checks:
        for k in range(128):
            if abs(got[k] - want[k]) > REL * max(abs(want[k]), 1e-300):
                problems.append(f"{name} ({label}) key {k}: probe {got[k]!r} reference {want[k]!r}")
                break
    return problems


def main():
    probe = sys.argv[1]
    seed = int(os.environ.get("MACRO_REFERENCE_SEED", random.randrange(1 << 30)))
    count = int(os.environ.get("MACRO_REFERENCE_COUNT", "300"))
    args = sys.argv[2:]
    if "--seed" in args:
        seed = int(args[args.index("--seed") + 1])
    if "--count" in args:
        count = int(args[args.index("--count") + 1])
    if "--table" in args:
        path = args[args.index("--table") + 1]
        with open(path) as f:
            st = json.load(f)
        _, randoms = run_probe(probe, path, False)
        values, _ = reference(st, randoms)
        for k, v in enumerate(values):
            print(f"{k} {max(1.0, v) if math.isfinite(v) else 1.0:.17g}")
        return 0
    problems = []
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "macro-bank.json")
    with tempfile.TemporaryDirectory() as work:
        with open(fixture) as f:
            problems += compare("the macro bank fixture", probe, json.load(f), work, True)
        for name, st in table_cases().items():
            problems += compare(name, probe, st, work, True)
        rng = random.Random(seed)
        for i in range(count):
            st = random_state(rng)
            found = compare(f"random state {i}", probe, st, work, i % 4 == 0)
            if found:
                problems += found
                problems.append("  state: " + json.dumps(st))
    for p in problems[:20]:
        print("FAIL " + p)
    if problems:
        print(f"seed {seed}: {len(problems)} problem lines")
        return 1
    print(f"ok ({len(table_cases())} cases, {count} random states, seed {seed})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
