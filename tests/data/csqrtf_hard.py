#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Binary32 inputs whose root's larger part lies within 2^-55 of a binary32
midpoint (relative to the part), nearer than a binary64 evaluation's error:
x a binary32 number whose square root lies just below a midpoint M, and y
the binary32 number that lifts sqrt((|z| + |x|) / 2) nearest M. Exact
rational arithmetic decides the distance. Prints 'XBITS YBITS' pairs, in
all four sign combinations, with the distance as a comment.

    python3 tests/data/csqrtf_hard.py > tests/data/csqrtf_hard.txt
"""

import fractions
import math
import random
import struct

F = fractions.Fraction


def f32(v):
    """The binary32 number nearest the float v, as a Fraction, and its bits."""
    b = struct.unpack("<I", struct.pack("<f", v))[0]
    return F(struct.unpack("<f", struct.pack("<I", b))[0]), b


def isqrt_frac(q, bits):
    """sqrt(q) to `bits` fraction bits, as a Fraction (floor)."""
    scale = 1 << (2 * bits)
    return F(math.isqrt(q.numerator * scale // q.denominator), 1 << bits)


def part_p(x, y):
    """sqrt((|z| + |x|) / 2) to 200 bits."""
    modulus = isqrt_frac(x * x + y * y, 200)
    return isqrt_frac((modulus + abs(x)) / 2, 200)


def distance_to_midpoint(p):
    """|p - M| / p for the binary32 midpoint M nearest p."""
    e = math.floor(math.log2(p))
    unit = F(2) ** (e - 23)
    m = (math.floor(p / unit - F(1, 2)) + F(1, 2)) * unit
    nearest = min((m, m + unit, m - unit), key=lambda c: abs(p - c))
    return abs(p - nearest) / p


def main():
    rng = random.Random(20261219)
    found = []
    while len(found) < 24:
        e = rng.randint(-60, 60)
        m = rng.randint(1 << 23, (1 << 24) - 1) + F(1, 2)  # a midpoint's significand
        target = m * F(2) ** (e - 23)
        x, xb = f32(float(target * target * (1 - F(rng.randint(1, 64), 1 << 30))))
        if x <= 0 or not math.isfinite(float(x)):
            continue
        lift = target - isqrt_frac(x, 200)  # what y must add to p
        if lift <= 0:
            continue
        # p ~ sqrt(x) + y^2 / (8 x^1.5)
        y, yb = f32(math.sqrt(float(8 * lift * x) * math.sqrt(float(x))))
        if y == 0 or not math.isfinite(float(y)):
            continue
        d = distance_to_midpoint(part_p(x, y))
        if d < F(1, 1 << 55):
            found.append((xb, yb, d))
    print("# Binary32 inputs whose root's larger part lies within 2^-55 of a midpoint.")
    print("# Found by: python3 tests/data/csqrtf_hard.py > tests/data/csqrtf_hard.txt")
    print("# Lines: 'XBITS YBITS', raw binary32 patterns; '#' starts a comment.")
    for xb, yb, d in found:
        for sx in (0, 0x80000000):
            for sy in (0, 0x80000000):
                print(f"0x{xb | sx:08x} 0x{yb | sy:08x}  # 2^{math.log2(float(d)):.1f}")


if __name__ == "__main__":
    main()
