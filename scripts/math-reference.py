#!/usr/bin/python3
"""Writes the reference analysis of about thirty functions, for the front end's math tests.

For each function on its interval: roots, poles, holes, jumps and domain edges; extrema with their
kind and value; the one-sided limits at each break; the variation table's points and the sign of
f' between them. Exact results come from sympy where it gives them (domains, solution sets,
limits); otherwise roots are refined with mpmath at 30 digits.

Usage: scripts/math-reference.py > frontend/src/math/reference.json
"""
import json
import sys

import mpmath
from sympy import (Abs, Interval, Pow, Rational, Symbol, FiniteSet, Union, cos, diff, exp, floor, lambdify, limit,
                   log, nan, oo, real_root, sin, solveset, sqrt, tan, zoo, S)
from sympy.calculus.util import continuous_domain

mpmath.mp.dps = 30
x = Symbol("x", real=True)
R = Rational

# (expression as the front end reads it, the same function for sympy, interval)
FUNCTIONS = [
    ("x^2 - 2x - 3", x**2 - 2*x - 3, -6.5, 6.5),
    ("x^2 - 4x", x**2 - 4*x, -2, 5),
    ("x^3 - 3x", x**3 - 3*x, -3, 3),
    ("(x-1)^2", (x - 1)**2, -6.5, 6.5),
    ("(x-1)^2(x+2)", (x - 1)**2 * (x + 2), -4, 3),
    ("(x - 0.3)^2 - 1e-8", (x - R(3, 10))**2 - R(1, 10**8), -1, 1),
    ("x^4 - 5x^2 + 4", x**4 - 5*x**2 + 4, -3, 3),
    ("1/x", 1/x, -6.5, 6.5),
    ("1/x^2", 1/x**2, -6.5, 6.5),
    ("(x^2 - 1)/(x - 1)", (x**2 - 1)/(x - 1), -6.5, 6.5),
    ("(x^2 + 1)/(x^2 - 4)", (x**2 + 1)/(x**2 - 4), -6, 6),
    ("(2x + 1)/(x - 1)", (2*x + 1)/(x - 1), -4, 5),
    ("(x^6 - 5x^4 + 4x^2 + x)/(x^2 - 1)", (x**6 - 5*x**4 + 4*x**2 + x)/(x**2 - 1), -3, 3),
    ("x/(x^2 + 1)", x/(x**2 + 1), -5, 5),
    ("sqrt x", sqrt(x), -1, 4),
    ("sqrt(4 - x^2)", sqrt(4 - x**2), -3, 3),
    ("cbrt x", real_root(x, 3), -2, 2),
    ("cbrt(x^2)", real_root(x**2, 3), -2, 2),
    ("|x|", Abs(x), -1, 2),
    ("|x^2 - 1|", Abs(x**2 - 1), -2, 2),
    ("tan x", tan(x), -6.5, 6.5),
    ("sin(x)/x", sin(x)/x, -6.5, 6.5),
    ("(1 - cos x)/x^2", (1 - cos(x))/x**2, -6.5, 6.5),
    ("1/sin(x)^2", 1/sin(x)**2, -6.5, 6.5),
    ("sin x + x", sin(x) + x, -6.5, 6.5),
    ("x e^(-x)", x*exp(-x), -1, 5),
    ("e^(1/x)", exp(1/x), -2, 2),
    ("ln x", log(x), -1, 3),
    ("x ln x", x*log(x), -1, 3),
    ("x/|x|", x/Abs(x), -2, 2),
    ("floor(x)", floor(x), 1.5, 4.5),
]


def num(v):
    """A JSON number, or "+inf"/"-inf"; None for no value."""
    if v is None or v in (nan, zoo) or (hasattr(v, "has") and v.has(S.ComplexInfinity)):
        return None
    if v == oo:
        return "+inf"
    if v == -oo:
        return "-inf"
    c = complex(mpmath.mpmathify(v.evalf(40)) if hasattr(v, "evalf") else v)
    if abs(c.imag) > 1e-20:
        return None
    return float(c.real)


def value_at(f, p):
    """f(p), or None where f is undefined or infinite there."""
    try:
        v = f.subs(x, p)
    except (ZeroDivisionError, ValueError):
        return None
    if v.has(nan, zoo, oo, -oo) or not v.is_finite or v.is_real is False:
        return None
    return v


def jumps_of(f, a, b):
    """Points where floor(g) steps inside (a, b): g(x) = k for whole k (here g is x)."""
    points = set()
    for node in f.atoms(floor):
        g = node.args[0]
        lo, hi = sorted([num(g.subs(x, a)), num(g.subs(x, b))])
        for k in range(int(mpmath.floor(lo)), int(mpmath.ceil(hi)) + 1):
            for s in solveset(g - k, x, Interval.open(a, b)):
                points.add(s)
    return points


def boundary_points(domain, a, b):
    if domain.is_empty:
        return set()
    return {p for p in domain.boundary if p not in (S(a), S(b))}


def real_function(expr):
    """expr as an mpmath function of a real number: NaN where it is undefined or not real."""
    fl = lambdify(x, expr, modules="mpmath")

    def fn(t):
        try:
            v = mpmath.mpmathify(fl(t))
        except (ZeroDivisionError, ValueError, TypeError):
            return mpmath.nan
        return v.real if abs(v.imag) < mpmath.mpf(10) ** -25 else mpmath.nan

    return fn


def roots_on(g, domain, numeric):
    """Zeros of g on the domain: exact where solveset gives a finite set, else those of `numeric`
    (g as an mpmath function) found at 30 digits."""
    try:
        found = solveset(g, x, domain)
    except Exception:  # sympy gives up on some forms; the numbers decide then
        found = None
    if isinstance(found, FiniteSet):
        return [p for p in found]
    if found is not None and found.is_empty:
        return []
    if found is not None:
        parts = found.args if isinstance(found, Union) else [found]
        if all(isinstance(part, (Interval, FiniteSet)) for part in parts):
            # g vanishes on whole stretches (f' of floor): only its isolated zeros are points.
            return [p for part in parts if isinstance(part, FiniteSet) for p in part]
    return numeric_zeros(numeric, domain)


def numeric_zeros(gf, domain):
    """Sign changes and touching zeros of the function gf on each interval of the domain."""
    zeros = []
    parts = domain.args if isinstance(domain, Union) else [domain]
    for part in parts:
        lo, hi = mpmath.mpf(float(part.inf)), mpmath.mpf(float(part.sup))
        n = 4000
        ts = [lo + (hi - lo) * (i + mpmath.mpf(0.5)) / n for i in range(n)]
        vs = [gf(t) for t in ts]
        for i in range(n - 1):
            if mpmath.isnan(vs[i]) or mpmath.isnan(vs[i + 1]):
                continue
            if vs[i] == 0:
                # A zero inside a stretch where g vanishes (f' of floor) is no isolated point.
                if not (i > 0 and vs[i - 1] == 0) and vs[i + 1] != 0:
                    zeros.append(ts[i])
            elif vs[i] * vs[i + 1] < 0:
                root = mpmath.findroot(gf, (ts[i], ts[i + 1]), solver="bisect")
                if abs(gf(root)) < mpmath.mpf(10) ** -15:
                    zeros.append(root)
            elif 0 < i and abs(vs[i]) < abs(vs[i - 1]) and abs(vs[i]) < abs(vs[i + 1]):
                try:
                    m = mpmath.findroot(lambda t: mpmath.diff(gf, t), (ts[i - 1], ts[i + 1]), solver="bisect")
                except (ValueError, ZeroDivisionError):
                    continue
                if abs(gf(m)) < mpmath.mpf(10) ** -20:
                    zeros.append(m)
    return [S(float(z)) for z in zeros]


def kinks_of(f, domain):
    """Corners and cusps: the zeros of every Abs and real-root argument."""
    points = set()
    for node in f.atoms(Abs):
        points |= set(roots_on(node.args[0], domain, real_function(node.args[0])))
    for node in f.atoms(Pow):
        if node.exp.is_Rational and not node.exp.is_Integer and node.base.has(x):
            points |= set(roots_on(node.base, domain, real_function(node.base)))
    return points


def one_sided(f, p, side, domain, a, b):
    """The limit from that side, or None when the side lies outside [a, b] or f is undefined there."""
    if (side == "-" and p <= a) or (side == "+" and p >= b):
        return None
    probe = p - R(1, 10**6) if side == "-" else p + R(1, 10**6)
    if not domain.contains(probe):
        return None
    return limit(f, x, p, side)


def derivative_sign(dfn, lo, hi):
    signs = set()
    for t in (mpmath.mpf(1) / 4, mpmath.mpf(1) / 2, mpmath.mpf(3) / 4):
        v = dfn(lo + (hi - lo) * t)
        if not mpmath.isnan(v):
            signs.add(0 if abs(v) < mpmath.mpf(10) ** -20 else 1 if v > 0 else -1)
    return "0" if signs == {0} else "+" if 1 in signs else "−" if -1 in signs else ""


def analyse(text, f, a, b):
    a_s, b_s = S(a) if isinstance(a, int) else R(str(a)), S(b) if isinstance(b, int) else R(str(b))
    domain = continuous_domain(f, x, Interval(a_s, b_s))
    defined_domain = domain
    jumps = jumps_of(f, a_s, b_s)
    breaks = []
    for p in sorted(boundary_points(domain, a_s, b_s) | jumps, key=lambda v: float(v)):
        value = value_at(f, p)
        left = one_sided(f, p, "-", defined_domain, a_s, b_s)
        right = one_sided(f, p, "+", defined_domain, a_s, b_s)
        sides = [v for v in (left, right) if v is not None]
        if not sides:
            continue
        if value is None:
            if any(v in (oo, -oo) for v in sides):
                kind = "pole"
            elif (left is None) != (right is None):
                kind = "edge"
            else:
                kind = "hole" if left == right else "jump"
        else:
            if (left is None) != (right is None) and a_s < p < b_s:
                kind = "edge"
            elif all(v == value for v in sides):
                continue
            else:
                kind = "jump"
        breaks.append({"x": p, "kind": kind, "value": value, "left": left, "right": right})

    # Roots: zeros of f where it is defined (including a defined edge such as sqrt x at 0).
    fn = real_function(f)
    dfn = lambda t: mpmath.diff(fn, t)
    roots = {p for p in roots_on(f, domain, fn) if value_at(f, p) is not None}
    for br in breaks:
        if br["value"] is not None and br["value"] == 0:
            roots.add(br["x"])

    # Extrema: zeros of f', corners and cusps inside the domain, where f is a strict local extremum.
    open_domain = domain - FiniteSet(a_s, b_s) - FiniteSet(*[br["x"] for br in breaks])
    critical = set(roots_on(diff(f, x), open_domain, dfn)) | kinks_of(f, open_domain)
    extrema = []
    eps = mpmath.mpf(10) ** -8 * (float(b_s) - float(a_s))
    for p in sorted(critical, key=lambda v: float(v)):
        if open_domain.contains(p) is not S.true:
            continue
        value = value_at(f, p)
        if value is None:
            continue
        here, before, after = fn(mpmath.mpf(num(p))), fn(mpmath.mpf(num(p)) - eps), fn(mpmath.mpf(num(p)) + eps)
        if before < here > after:
            extrema.append({"x": num(p), "y": num(value), "kind": "max"})
        elif before > here < after:
            extrema.append({"x": num(p), "y": num(value), "kind": "min"})

    # The variation table: ends (where defined), breaks and extrema, and the sign of f' between them.
    points = []
    for end, outside in ((a_s, "-"), (b_s, "+")):
        value = value_at(f, end)
        if value is not None:
            points.append({"x": num(end), "type": "end"})
        else:
            lim = one_sided(f, end, "+" if outside == "-" else "-", domain, a_s, b_s)
            if lim is not None:
                points.append({"x": num(end), "type": "break"})
    for br in breaks:
        if br["kind"] == "edge" and br["value"] is not None:
            points.append({"x": num(br["x"]), "type": "end"})
        else:
            points.append({"x": num(br["x"]), "type": "break" if br["value"] is None else "jump"})
    points += [{"x": e["x"], "type": "critical"} for e in extrema]
    points.sort(key=lambda p: p["x"])
    signs = []
    for lo, hi in zip(points, points[1:]):
        mid = (R(str(lo["x"])) + R(str(hi["x"]))) / 2
        signs.append(derivative_sign(dfn, mpmath.mpf(lo["x"]), mpmath.mpf(hi["x"])) if value_at(f, mid) is not None else "")

    limits = []
    for br in breaks:
        for side, v in (("left", br["left"]), ("right", br["right"])):
            if v is not None:
                limits.append({"x": num(br["x"]), "side": side, "value": num(v)})
    by_kind = lambda kind: [num(br["x"]) for br in breaks if br["kind"] == kind]
    return {
        "expr": text,
        "xMin": a,
        "xMax": b,
        "roots": sorted(num(p) for p in roots),
        "poles": by_kind("pole"),
        "holes": by_kind("hole"),
        "jumps": [{"x": num(br["x"]), "defined": br["value"] is not None} for br in breaks if br["kind"] == "jump"],
        "edges": by_kind("edge"),
        "extrema": extrema,
        "limits": limits,
        "table": {"points": points, "signs": signs},
    }


def main():
    out = []
    for row in FUNCTIONS:
        sys.stderr.write(f"{row[0]}\n")
        out.append(analyse(*row))
    json.dump(out, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
