#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The binary32 principal complex square root from its definition, in exact
integer arithmetic, independent of the library's code: special values by the
rules of Annex G and this library's NaN choices, finite parts correctly
rounded in each of the four modes, and the flags of one correctly rounded
binary32 operation per part on x86 (tininess after rounding).

  csqrtf_rules.py pairs          writes the table of every pair of the
                                 special inputs (csqrtf_pairs.txt)
  csqrtf_rules.py check FILE     checks a table in the directed format
"""

import math
import sys

MODES = "nudz"  # nearest, upward, downward, toward zero


def sign(b):
    return b >> 31


def is_nan(b):
    return (b & 0x7FFFFFFF) > 0x7F800000


def is_inf(b):
    return (b & 0x7FFFFFFF) == 0x7F800000


def is_snan(b):
    return is_nan(b) and not (b & 0x00400000)


def quiet(b):
    return b | 0x00400000


def value(b):
    """|b| as an integer count of 2^-150 (every binary32 number is a multiple
    of 2^-149)."""
    e = (b >> 23) & 0xFF
    f = b & 0x7FFFFF
    if e == 0:
        return 2 * f  # f 2^-149
    return (f | 0x800000) << e  # (f + 2^23) 2^(e - 150)


def round_binary32(n, scale, sticky, mode, negative):
    """Rounds v = (n + s) 2^-scale, with s = 0 or, when sticky, some s in (0, 1),
    to binary32 in `mode`, as the magnitude of -v when negative. Returns the
    pattern of the rounded magnitude and the flags ("", "x" or "ux")."""
    if n == 0 and not sticky:
        return 0, ""
    assert n > 0
    m = mode
    if negative and mode in "ud":
        m = "d" if mode == "u" else "u"

    def rnd(qe):
        """v rounded to a multiple of 2^qe: the multiple, and whether exact."""
        shift = scale + qe  # v / 2^qe = (n + s) / 2^shift
        if shift <= 0:
            q, rem, den = n << -shift, 0, 1
        else:
            q, rem, den = n >> shift, n & ((1 << shift) - 1), 1 << shift
        if rem == 0 and not sticky:
            return q, True
        if m == "n":
            # Compare the fraction (rem + s) / den with one half.
            if 2 * rem > den or (2 * rem == den and sticky):
                q += 1
            elif 2 * rem == den:
                q += q & 1  # a tie, to even
        elif m == "u":
            q += 1
        return q, False

    lead = n.bit_length() - 1 - scale  # v lies in [2^lead, 2^(lead + 1))
    quantum = max(lead - 23, -149)
    q, exact = rnd(quantum)
    flags = ""
    if not exact:
        # Tiny: below 2^-126 once rounded to 24 bits with an unbounded exponent.
        tiny = False
        if lead < -126:
            qt, _ = rnd(lead - 23)
            tiny = qt < (1 << (-103 - lead))  # 2^-126 in units of 2^(lead - 23)
        flags = "ux" if tiny else "x"
    if quantum == -149:
        return q, flags  # subnormal quanta; 2^23 of them is 2^-126, the same pattern
    return ((quantum + 150) << 23) + (q - (1 << 23)), flags  # a carry to 2^24 bumps the exponent


def finite_root(bx, by, mode):
    """Both parts and the flags for finite x, y."""
    X = value(bx)  # |x| 2^150
    Y = value(by)
    N = X * X + Y * Y
    K = 400  # extra bits: parts are computed as floor(part 2^(75 + K)) and a sticky bit
    # root part s = sqrt((X + R) / 2) 2^-75, quotient part |q| = sqrt((R - X) / 2) 2^-75.
    four = 4 ** (2 * K - 1)
    rN = math.isqrt(N * four)  # floor(R 2^(2K-1))
    r_exact = rN * rN == N * four
    inner_s = X * 2 ** (2 * K - 1) + rN  # floor((X + R) / 2 * 2^(2K))
    inner_q = rN - X * 2 ** (2 * K - 1)  # floor((R - X) / 2 * 2^(2K))
    parts = []
    for inner in (inner_s, inner_q):
        S = math.isqrt(inner)
        sticky = not (r_exact and S * S == inner)
        parts.append((S, 75 + K, sticky))
    root, quot = parts
    flags = set()
    out = []
    x_negative = sign(bx)
    y_negative = sign(by)
    # For x >= 0: (s, q with the sign of y); for x < 0: (|q|, s with the sign of y).
    re_part, im_part = (quot, root) if x_negative else (root, quot)
    re_bits, f = round_binary32(*re_part, mode, False)
    flags |= set(f)
    im_bits, f = round_binary32(*im_part, mode, bool(y_negative))
    flags |= set(f)
    im_bits |= y_negative << 31
    return re_bits, im_bits, "".join(c for c in "ux" if c in flags) or "-"


def root(bx, by, mode):
    """The whole rule: (re, im, flags) for any pair of patterns."""
    PINF = 0x7F800000
    if is_inf(by):
        return PINF, by, "-"
    if is_nan(bx) or is_nan(by):
        invalid = "i" if (is_snan(bx) or is_snan(by)) else "-"
        if is_inf(bx):  # y is the NaN
            n = quiet(by)
            return (n, PINF, invalid) if sign(bx) else (PINF, n, invalid)
        n = quiet(bx) if is_nan(bx) else quiet(by)
        return n, n, invalid
    if is_inf(bx):
        if sign(bx):
            return 0, PINF | (by & 0x80000000), "-"
        return PINF, by & 0x80000000, "-"
    return finite_root(bx, by, mode)


SPECIAL = []
for m in (0x00000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x3F800000, 0x40800000, 0x7F7FFFFF,
          0x7F800000, 0x7FC00000, 0x7FC00123, 0x7F800001, 0x7FA00ABC):
    SPECIAL += [m, m | 0x80000000]


def merged_rows(bx, by):
    """One line per distinct outcome, with the modes it holds in."""
    outcomes = {}
    for m in MODES:
        outcomes.setdefault(root(bx, by, m), []).append(m)
    rows = []
    for (u, v, f), ms in outcomes.items():
        rows.append("0x%08x 0x%08x  0x%08x 0x%08x  %s  %s" % (bx, by, u, v, f, "*" if len(ms) == 4 else "".join(ms)))
    return rows


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "pairs":
        print("# Every pair of the special inputs, in all four modes, from tests/data/csqrtf_rules.py:")
        print("#   python3 tests/data/csqrtf_rules.py pairs > tests/data/csqrtf_pairs.txt")
        print("# Inputs: +-0, +-smallest and largest subnormal, +-smallest normal, +-1, +-4,")
        print("# +-largest finite, +-inf, quiet NaNs (with and without a payload) and")
        print("# signalling NaNs (with and without a payload), both signs.")
        print("# Format as in csqrtf_directed.txt: x y u v flags modes.")
        for bx in SPECIAL:
            for by in SPECIAL:
                for row in merged_rows(bx, by):
                    print(row)
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        bad = 0
        for number, line in enumerate(open(sys.argv[2]), 1):
            fields = line.split("#")[0].split()
            if not fields:
                continue
            x, y, u, v = (int(f, 16) for f in fields[:4])
            flags, modes = fields[4], fields[5]
            for m in (MODES if modes == "*" else modes):
                want = root(x, y, m)
                if want != (u, v, flags):
                    bad += 1
                    print("%s:%d mode %s: table (%08x %08x %s), rules (%08x %08x %s)" %
                          (sys.argv[2], number, m, u, v, flags, *want))
        print("%d rows differ" % bad)
        return 1 if bad else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
