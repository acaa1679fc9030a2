// SPDX-License-Identifier: MIT
// csqrt_cr_scalar's rounding test at its margins: synthetic extended parts
// exactly at each proven distance from a point of B and one unit past it,
// through every predicate the test is made of.
//
// The verdicts are written from the error bounds of doc/csqrt-cr-rounding.md,
// not from the code's constants. In units of the part's last place, the
// extended root part lies within 2.5 + 5u of the exact one and the quotient
// part within 3.5 + 6u when evaluated in round to nearest (u = 2^-64), and
// within 5 + 18u and 5 + 8u in a directed mode; a point a whole number d of
// units away can lie between the two when d is at most 2, 3, 5 and 5. So a
// part 2 (3, 5) units from a point is near it and must leave the fast path,
// and 3 (4, 6) units away it is far. The directed quotient test keeps the
// looser distance 7, and the table pins that setting (7 near, 8 far): a
// narrower one is safe down to 5 but should be a deliberate change. A bound
// one unit narrower, or a comparison at it made strict, fails the cases at
// that bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "qera_libmc_csqrt_cr_path.h"

namespace {

namespace cr = qera::csqrt_cr;

// Which bound a case is measured with: the root and quotient parts
// evaluated in round to nearest, and in a directed mode (those enter only
// the directed fast test, which asks whether a part is near a number).
enum bound_of { R, Q, DR, DQ };

std::uint64_t bound(bound_of b) {
    switch (b) {
        case R: return cr::ROOT_BOUND;
        case Q: return cr::QUOTIENT_BOUND;
        case DR: return cr::DIRECTED_ROOT_BOUND;
        case DQ: return cr::DIRECTED_QUOTIENT_BOUND;
    }
    return 0;
}

const char* name(bound_of b) {
    constexpr const char* names[] = {"root", "quotient", "directed root", "directed quotient"};
    return names[b];
}

// A positive extended value m 2^(e - 63), m with its leading bit set: e is
// the binade, [2^e, 2^(e+1)).
struct part_bits {
    std::uint64_t m;
    int e;
};

cr::ext80 ext(part_bits p) { return {p.m, static_cast<std::uint16_t>(p.e + cr::EXT_BIAS)}; }

std::ostream& operator<<(std::ostream& os, part_bits p) {
    const auto flags = os.flags();
    os << "(0x" << std::hex << p.m << std::dec << ", " << p.e << ")";
    os.flags(flags);
    return os;
}

// ---- near a number, near a midpoint ------------------------------------------------
// The low 11 bits of the significand are the part's place, in units, above
// the binary64 number below it; 1024 is the midpoint. The significand's high
// bits play no part, and the number at the top of the binade (2^64 units)
// wraps to 0.

enum point { NUMBER, MIDPOINT, FAR };

struct near_case {
    bound_of b;
    std::uint64_t m;
    point near;  // what the part is near, if anything
};

constexpr near_case NEAR_CASES[] = {
    // root: near at 2 units, far at 3
    {R, 0xB504'F333'F9DE'6000, NUMBER},  // on a number
    {R, 0xB504'F333'F9DE'6001, NUMBER},  // a number + 1 unit
    {R, 0xB504'F333'F9DE'6002, NUMBER},  // a number + 2 units
    {R, 0xB504'F333'F9DE'6003, FAR},  // a number + 3 units
    {R, 0xB504'F333'F9DE'5FFF, NUMBER},  // a number - 1 unit
    {R, 0xB504'F333'F9DE'5FFE, NUMBER},  // a number - 2 units
    {R, 0xB504'F333'F9DE'5FFD, FAR},  // a number - 3 units
    {R, 0xB504'F333'F9DE'6400, MIDPOINT},  // on a midpoint
    {R, 0xB504'F333'F9DE'6401, MIDPOINT},  // a midpoint + 1 unit
    {R, 0xB504'F333'F9DE'6402, MIDPOINT},  // a midpoint + 2 units
    {R, 0xB504'F333'F9DE'6403, FAR},  // a midpoint + 3 units
    {R, 0xB504'F333'F9DE'63FF, MIDPOINT},  // a midpoint - 1 unit
    {R, 0xB504'F333'F9DE'63FE, MIDPOINT},  // a midpoint - 2 units
    {R, 0xB504'F333'F9DE'63FD, FAR},  // a midpoint - 3 units
    {R, 0xFFFF'FFFF'FFFF'FFFE, NUMBER},  // the number at the top of the binade - 2 units
    {R, 0x8000'0000'0000'0002, NUMBER},  // the number at the foot of the binade + 2 units
    {R, 0xFFFF'FFFF'FFFF'FFFD, FAR},  // the number at the top of the binade - 3 units
    {R, 0x8000'0000'0000'0003, FAR},  // the number at the foot of the binade + 3 units
    // quotient: near at 3 units, far at 4
    {Q, 0xB504'F333'F9DE'6000, NUMBER},  // on a number
    {Q, 0xB504'F333'F9DE'6001, NUMBER},  // a number + 1 unit
    {Q, 0xB504'F333'F9DE'6002, NUMBER},  // a number + 2 units
    {Q, 0xB504'F333'F9DE'6003, NUMBER},  // a number + 3 units
    {Q, 0xB504'F333'F9DE'6004, FAR},  // a number + 4 units
    {Q, 0xB504'F333'F9DE'5FFF, NUMBER},  // a number - 1 unit
    {Q, 0xB504'F333'F9DE'5FFE, NUMBER},  // a number - 2 units
    {Q, 0xB504'F333'F9DE'5FFD, NUMBER},  // a number - 3 units
    {Q, 0xB504'F333'F9DE'5FFC, FAR},  // a number - 4 units
    {Q, 0xB504'F333'F9DE'6400, MIDPOINT},  // on a midpoint
    {Q, 0xB504'F333'F9DE'6401, MIDPOINT},  // a midpoint + 1 unit
    {Q, 0xB504'F333'F9DE'6402, MIDPOINT},  // a midpoint + 2 units
    {Q, 0xB504'F333'F9DE'6403, MIDPOINT},  // a midpoint + 3 units
    {Q, 0xB504'F333'F9DE'6404, FAR},  // a midpoint + 4 units
    {Q, 0xB504'F333'F9DE'63FF, MIDPOINT},  // a midpoint - 1 unit
    {Q, 0xB504'F333'F9DE'63FE, MIDPOINT},  // a midpoint - 2 units
    {Q, 0xB504'F333'F9DE'63FD, MIDPOINT},  // a midpoint - 3 units
    {Q, 0xB504'F333'F9DE'63FC, FAR},  // a midpoint - 4 units
    {Q, 0xFFFF'FFFF'FFFF'FFFD, NUMBER},  // the number at the top of the binade - 3 units
    {Q, 0x8000'0000'0000'0003, NUMBER},  // the number at the foot of the binade + 3 units
    {Q, 0xFFFF'FFFF'FFFF'FFFC, FAR},  // the number at the top of the binade - 4 units
    {Q, 0x8000'0000'0000'0004, FAR},  // the number at the foot of the binade + 4 units
    // directed root: near at 5 units, far at 6
    {DR, 0xB504'F333'F9DE'6000, NUMBER},  // on a number
    {DR, 0xB504'F333'F9DE'6001, NUMBER},  // a number + 1 unit
    {DR, 0xB504'F333'F9DE'6002, NUMBER},  // a number + 2 units
    {DR, 0xB504'F333'F9DE'6003, NUMBER},  // a number + 3 units
    {DR, 0xB504'F333'F9DE'6004, NUMBER},  // a number + 4 units
    {DR, 0xB504'F333'F9DE'6005, NUMBER},  // a number + 5 units
    {DR, 0xB504'F333'F9DE'6006, FAR},  // a number + 6 units
    {DR, 0xB504'F333'F9DE'5FFF, NUMBER},  // a number - 1 unit
    {DR, 0xB504'F333'F9DE'5FFE, NUMBER},  // a number - 2 units
    {DR, 0xB504'F333'F9DE'5FFD, NUMBER},  // a number - 3 units
    {DR, 0xB504'F333'F9DE'5FFC, NUMBER},  // a number - 4 units
    {DR, 0xB504'F333'F9DE'5FFB, NUMBER},  // a number - 5 units
    {DR, 0xB504'F333'F9DE'5FFA, FAR},  // a number - 6 units
    {DR, 0xB504'F333'F9DE'6400, MIDPOINT},  // on a midpoint
    {DR, 0xB504'F333'F9DE'6401, MIDPOINT},  // a midpoint + 1 unit
    {DR, 0xB504'F333'F9DE'6402, MIDPOINT},  // a midpoint + 2 units
    {DR, 0xB504'F333'F9DE'6403, MIDPOINT},  // a midpoint + 3 units
    {DR, 0xB504'F333'F9DE'6404, MIDPOINT},  // a midpoint + 4 units
    {DR, 0xB504'F333'F9DE'6405, MIDPOINT},  // a midpoint + 5 units
    {DR, 0xB504'F333'F9DE'6406, FAR},  // a midpoint + 6 units
    {DR, 0xB504'F333'F9DE'63FF, MIDPOINT},  // a midpoint - 1 unit
    {DR, 0xB504'F333'F9DE'63FE, MIDPOINT},  // a midpoint - 2 units
    {DR, 0xB504'F333'F9DE'63FD, MIDPOINT},  // a midpoint - 3 units
    {DR, 0xB504'F333'F9DE'63FC, MIDPOINT},  // a midpoint - 4 units
    {DR, 0xB504'F333'F9DE'63FB, MIDPOINT},  // a midpoint - 5 units
    {DR, 0xB504'F333'F9DE'63FA, FAR},  // a midpoint - 6 units
    {DR, 0xFFFF'FFFF'FFFF'FFFB, NUMBER},  // the number at the top of the binade - 5 units
    {DR, 0x8000'0000'0000'0005, NUMBER},  // the number at the foot of the binade + 5 units
    {DR, 0xFFFF'FFFF'FFFF'FFFA, FAR},  // the number at the top of the binade - 6 units
    {DR, 0x8000'0000'0000'0006, FAR},  // the number at the foot of the binade + 6 units
    // directed quotient: near at 7 units, far at 8
    {DQ, 0xB504'F333'F9DE'6000, NUMBER},  // on a number
    {DQ, 0xB504'F333'F9DE'6001, NUMBER},  // a number + 1 unit
    {DQ, 0xB504'F333'F9DE'6002, NUMBER},  // a number + 2 units
    {DQ, 0xB504'F333'F9DE'6003, NUMBER},  // a number + 3 units
    {DQ, 0xB504'F333'F9DE'6004, NUMBER},  // a number + 4 units
    {DQ, 0xB504'F333'F9DE'6005, NUMBER},  // a number + 5 units
    {DQ, 0xB504'F333'F9DE'6006, NUMBER},  // a number + 6 units
    {DQ, 0xB504'F333'F9DE'6007, NUMBER},  // a number + 7 units
    {DQ, 0xB504'F333'F9DE'6008, FAR},  // a number + 8 units
    {DQ, 0xB504'F333'F9DE'5FFF, NUMBER},  // a number - 1 unit
    {DQ, 0xB504'F333'F9DE'5FFE, NUMBER},  // a number - 2 units
    {DQ, 0xB504'F333'F9DE'5FFD, NUMBER},  // a number - 3 units
    {DQ, 0xB504'F333'F9DE'5FFC, NUMBER},  // a number - 4 units
    {DQ, 0xB504'F333'F9DE'5FFB, NUMBER},  // a number - 5 units
    {DQ, 0xB504'F333'F9DE'5FFA, NUMBER},  // a number - 6 units
    {DQ, 0xB504'F333'F9DE'5FF9, NUMBER},  // a number - 7 units
    {DQ, 0xB504'F333'F9DE'5FF8, FAR},  // a number - 8 units
    {DQ, 0xB504'F333'F9DE'6400, MIDPOINT},  // on a midpoint
    {DQ, 0xB504'F333'F9DE'6401, MIDPOINT},  // a midpoint + 1 unit
    {DQ, 0xB504'F333'F9DE'6402, MIDPOINT},  // a midpoint + 2 units
    {DQ, 0xB504'F333'F9DE'6403, MIDPOINT},  // a midpoint + 3 units
    {DQ, 0xB504'F333'F9DE'6404, MIDPOINT},  // a midpoint + 4 units
    {DQ, 0xB504'F333'F9DE'6405, MIDPOINT},  // a midpoint + 5 units
    {DQ, 0xB504'F333'F9DE'6406, MIDPOINT},  // a midpoint + 6 units
    {DQ, 0xB504'F333'F9DE'6407, MIDPOINT},  // a midpoint + 7 units
    {DQ, 0xB504'F333'F9DE'6408, FAR},  // a midpoint + 8 units
    {DQ, 0xB504'F333'F9DE'63FF, MIDPOINT},  // a midpoint - 1 unit
    {DQ, 0xB504'F333'F9DE'63FE, MIDPOINT},  // a midpoint - 2 units
    {DQ, 0xB504'F333'F9DE'63FD, MIDPOINT},  // a midpoint - 3 units
    {DQ, 0xB504'F333'F9DE'63FC, MIDPOINT},  // a midpoint - 4 units
    {DQ, 0xB504'F333'F9DE'63FB, MIDPOINT},  // a midpoint - 5 units
    {DQ, 0xB504'F333'F9DE'63FA, MIDPOINT},  // a midpoint - 6 units
    {DQ, 0xB504'F333'F9DE'63F9, MIDPOINT},  // a midpoint - 7 units
    {DQ, 0xB504'F333'F9DE'63F8, FAR},  // a midpoint - 8 units
    {DQ, 0xFFFF'FFFF'FFFF'FFF9, NUMBER},  // the number at the top of the binade - 7 units
    {DQ, 0x8000'0000'0000'0007, NUMBER},  // the number at the foot of the binade + 7 units
    {DQ, 0xFFFF'FFFF'FFFF'FFF8, FAR},  // the number at the top of the binade - 8 units
    {DQ, 0x8000'0000'0000'0008, FAR},  // the number at the foot of the binade + 8 units
};

TEST(CsqrtCrMargins, NearANumberOrAMidpointAtEachBound) {
    for (const near_case& c : NEAR_CASES) {
        const std::uint64_t b = bound(c.b);
        EXPECT_EQ(cr::near_multiple(c.m, b, cr::NUMBER_MASK) != 0, c.near == NUMBER)
            << name(c.b) << " bound, significand 0x" << std::hex << c.m << ": near a number";
        EXPECT_EQ(cr::near_multiple(c.m, b, cr::POINT_MASK) != 0, c.near != FAR)
            << name(c.b) << " bound, significand 0x" << std::hex << c.m << ": near a number or a midpoint";
    }
}

// ---- the fast test ---------------------------------------------------------------------
// Both parts from the evaluation in round to nearest (the one the test reads
// in every mode), the rounding control rc 0 nearest, 1 downward, 2 upward, 3
// toward zero. In round to nearest a part near a midpoint leaves the fast
// path, and so do two parts both near numbers (the inexact flag is then
// unsettled); in a directed mode a part near a number does. The quotient part
// must be at least 2^-1021.

enum path { FAST, SLOW };

struct settle_case {
    unsigned rc;
    part_bits root;
    part_bits quotient;
    path takes;
};

constexpr settle_case SETTLE_CASES[] = {
    // round to nearest: a part near a midpoint, the other far
    {0, {0xB504'F333'F9DE'6400, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root on a midpoint
    {0, {0xB504'F333'F9DE'6401, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a midpoint + 1 unit
    {0, {0xB504'F333'F9DE'6402, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a midpoint + 2 units
    {0, {0xB504'F333'F9DE'6403, 0}, {0xD413'CCCF'E779'9A00, -3}, FAST},  // root at a midpoint + 3 units
    {0, {0xB504'F333'F9DE'63FF, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a midpoint - 1 unit
    {0, {0xB504'F333'F9DE'63FE, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a midpoint - 2 units
    {0, {0xB504'F333'F9DE'63FD, 0}, {0xD413'CCCF'E779'9A00, -3}, FAST},  // root at a midpoint - 3 units
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9C00, -3}, SLOW},  // quotient on a midpoint
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9C01, -3}, SLOW},  // quotient at a midpoint + 1 unit
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9C02, -3}, SLOW},  // quotient at a midpoint + 2 units
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9C03, -3}, SLOW},  // quotient at a midpoint + 3 units
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9C04, -3}, FAST},  // quotient at a midpoint + 4 units
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9BFF, -3}, SLOW},  // quotient at a midpoint - 1 unit
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9BFE, -3}, SLOW},  // quotient at a midpoint - 2 units
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9BFD, -3}, SLOW},  // quotient at a midpoint - 3 units
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9BFC, -3}, FAST},  // quotient at a midpoint - 4 units
    // round to nearest: both near numbers, one of them on one
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9800, -3}, SLOW},  // root on a number
    {0, {0xB504'F333'F9DE'6001, 0}, {0xD413'CCCF'E779'9800, -3}, SLOW},  // root at a number + 1 unit
    {0, {0xB504'F333'F9DE'6002, 0}, {0xD413'CCCF'E779'9800, -3}, SLOW},  // root at a number + 2 units
    {0, {0xB504'F333'F9DE'6003, 0}, {0xD413'CCCF'E779'9800, -3}, FAST},  // root at a number + 3 units
    {0, {0xB504'F333'F9DE'5FFF, 0}, {0xD413'CCCF'E779'9800, -3}, SLOW},  // root at a number - 1 unit
    {0, {0xB504'F333'F9DE'5FFE, 0}, {0xD413'CCCF'E779'9800, -3}, SLOW},  // root at a number - 2 units
    {0, {0xB504'F333'F9DE'5FFD, 0}, {0xD413'CCCF'E779'9800, -3}, FAST},  // root at a number - 3 units
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9800, -3}, SLOW},  // quotient on a number
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9801, -3}, SLOW},  // quotient at a number + 1 unit
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9802, -3}, SLOW},  // quotient at a number + 2 units
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9803, -3}, SLOW},  // quotient at a number + 3 units
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9804, -3}, FAST},  // quotient at a number + 4 units
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'97FF, -3}, SLOW},  // quotient at a number - 1 unit
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'97FE, -3}, SLOW},  // quotient at a number - 2 units
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'97FD, -3}, SLOW},  // quotient at a number - 3 units
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'97FC, -3}, FAST},  // quotient at a number - 4 units
    // round to nearest: one part near a number, the other far, settles
    {0, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9A00, -3}, FAST},  // root on a number
    {0, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9800, -3}, FAST},  // quotient on a number
    // directed (the evaluation rounded to nearest): a part near a number, the other far
    {2, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root on a number
    {2, {0xB504'F333'F9DE'6001, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a number + 1 unit
    {2, {0xB504'F333'F9DE'6002, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a number + 2 units
    {2, {0xB504'F333'F9DE'6003, 0}, {0xD413'CCCF'E779'9A00, -3}, FAST},  // root at a number + 3 units
    {2, {0xB504'F333'F9DE'5FFF, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a number - 1 unit
    {2, {0xB504'F333'F9DE'5FFE, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a number - 2 units
    {2, {0xB504'F333'F9DE'5FFD, 0}, {0xD413'CCCF'E779'9A00, -3}, FAST},  // root at a number - 3 units
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9800, -3}, SLOW},  // quotient on a number
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9801, -3}, SLOW},  // quotient at a number + 1 unit
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9802, -3}, SLOW},  // quotient at a number + 2 units
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9803, -3}, SLOW},  // quotient at a number + 3 units
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9804, -3}, FAST},  // quotient at a number + 4 units
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'97FF, -3}, SLOW},  // quotient at a number - 1 unit
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'97FE, -3}, SLOW},  // quotient at a number - 2 units
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'97FD, -3}, SLOW},  // quotient at a number - 3 units
    {1, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'97FC, -3}, FAST},  // quotient at a number - 4 units
    {3, {0xB504'F333'F9DE'6000, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root on a number
    {3, {0xB504'F333'F9DE'6001, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a number + 1 unit
    {3, {0xB504'F333'F9DE'6002, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a number + 2 units
    {3, {0xB504'F333'F9DE'6003, 0}, {0xD413'CCCF'E779'9A00, -3}, FAST},  // root at a number + 3 units
    {3, {0xB504'F333'F9DE'5FFF, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a number - 1 unit
    {3, {0xB504'F333'F9DE'5FFE, 0}, {0xD413'CCCF'E779'9A00, -3}, SLOW},  // root at a number - 2 units
    {3, {0xB504'F333'F9DE'5FFD, 0}, {0xD413'CCCF'E779'9A00, -3}, FAST},  // root at a number - 3 units
    // directed: midpoints do not matter
    {1, {0xB504'F333'F9DE'6400, 0}, {0xD413'CCCF'E779'9C00, -3}, FAST},  // both on midpoints
    {2, {0xB504'F333'F9DE'6400, 0}, {0xD413'CCCF'E779'9C00, -3}, FAST},  // both on midpoints
    {3, {0xB504'F333'F9DE'6400, 0}, {0xD413'CCCF'E779'9C00, -3}, FAST},  // both on midpoints
    // the quotient part from 2^-1021 up, far from every point
    {0, {0xB504'F333'F9DE'6200, 0}, {0xFFFF'FFFF'FFFF'FE00, -1022}, SLOW},  // quotient in [2^-1022, 2^-1021)
    {0, {0xB504'F333'F9DE'6200, 0}, {0x8000'0000'0000'0200, -1021}, FAST},  // quotient in [2^-1021, 2^-1020)
    {0, {0xB504'F333'F9DE'6200, 0}, {0x8000'0000'0000'0200, -1022}, SLOW},  // quotient in [2^-1022, 2^-1021)
    {2, {0xB504'F333'F9DE'6200, 0}, {0xFFFF'FFFF'FFFF'FE00, -1022}, SLOW},  // quotient in [2^-1022, 2^-1021)
    {2, {0xB504'F333'F9DE'6200, 0}, {0x8000'0000'0000'0200, -1021}, FAST},  // quotient in [2^-1021, 2^-1020)
    {2, {0xB504'F333'F9DE'6200, 0}, {0x8000'0000'0000'0200, -1022}, SLOW},  // quotient in [2^-1022, 2^-1021)
};

TEST(CsqrtCrMargins, FastTestAtEachBoundInEveryMode) {
    for (const settle_case& c : SETTLE_CASES) {
        const cr::extended_parts p = {ext(c.root), ext(c.quotient), 0.0, 0.0};
        EXPECT_EQ(cr::settles_fast(p, c.rc), c.takes == FAST)
            << "root " << c.root << ", quotient " << c.quotient << ", rounding control " << c.rc;
    }
}

// ---- the first look -----------------------------------------------------------------
// The evaluation under the caller's control word, read before anything is
// evaluated again: under 0x037F (round to nearest) a part near any point of
// B, numbers and midpoints alike, leaves the fastest path; under 0x037F with
// a directed rounding control a part near a number leaves the directed one
// (the evaluation itself rounded in that mode, so the directed bounds hold);
// any other control word leaves both. May-be-exact asks whether both parts
// are near numbers (round-to-nearest bounds).

enum look { NEAREST, DIRECTED, EXACT_CANDIDATE };

struct first_look_case {
    look predicate;
    std::uint16_t cw;
    part_bits root;
    part_bits quotient;
    bool holds;
};

constexpr std::uint16_t CW_NEAREST = 0x037F, CW_DOWN = 0x077F, CW_UP = 0x0B7F, CW_ZERO = 0x0F7F;

constexpr first_look_case FIRST_LOOK_CASES[] = {
    // round to nearest: within 2 (root) or 3 (quotient) units of a number or
    // a midpoint leaves; one unit further stays
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9A00, -3}, true},   // both far
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6002, 0}, {0xD413'CCCF'E779'9A00, -3}, false},  // root number + 2
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6003, 0}, {0xD413'CCCF'E779'9A00, -3}, true},   // root number + 3
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'5FFE, 0}, {0xD413'CCCF'E779'9A00, -3}, false},  // root number - 2
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'5FFD, 0}, {0xD413'CCCF'E779'9A00, -3}, true},   // root number - 3
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6402, 0}, {0xD413'CCCF'E779'9A00, -3}, false},  // root midpoint + 2
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6403, 0}, {0xD413'CCCF'E779'9A00, -3}, true},   // root midpoint + 3
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'63FE, 0}, {0xD413'CCCF'E779'9A00, -3}, false},  // root midpoint - 2
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'63FD, 0}, {0xD413'CCCF'E779'9A00, -3}, true},   // root midpoint - 3
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9803, -3}, false},  // quotient number + 3
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9804, -3}, true},   // quotient number + 4
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'97FD, -3}, false},  // quotient number - 3
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'97FC, -3}, true},   // quotient number - 4
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9C03, -3}, false},  // quotient midpoint + 3
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9C04, -3}, true},   // quotient midpoint + 4
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9BFD, -3}, false},  // quotient midpoint - 3
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9BFC, -3}, true},   // quotient midpoint - 4
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xFFFF'FFFF'FFFF'FE00, -1022}, false},  // quotient < 2^-1021
    {NEAREST, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0x8000'0000'0000'0200, -1021}, true},   // quotient 2^-1021 up
    {NEAREST, CW_UP, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9A00, -3}, false},       // another control word
    {NEAREST, 0x027F, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9A00, -3}, false},      // 53-bit precision
    // a directed mode: within 5 (root) or 7 (quotient) units of a number
    // leaves, one unit further stays; midpoints do not matter
    {DIRECTED, CW_UP, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9A00, -3}, true},       // both far
    {DIRECTED, CW_UP, {0xB504'F333'F9DE'6400, 0}, {0xD413'CCCF'E779'9C00, -3}, true},       // both on midpoints
    {DIRECTED, CW_UP, {0xB504'F333'F9DE'6005, 0}, {0xD413'CCCF'E779'9A00, -3}, false},      // root number + 5
    {DIRECTED, CW_UP, {0xB504'F333'F9DE'6006, 0}, {0xD413'CCCF'E779'9A00, -3}, true},       // root number + 6
    {DIRECTED, CW_DOWN, {0xB504'F333'F9DE'5FFB, 0}, {0xD413'CCCF'E779'9A00, -3}, false},    // root number - 5
    {DIRECTED, CW_DOWN, {0xB504'F333'F9DE'5FFA, 0}, {0xD413'CCCF'E779'9A00, -3}, true},     // root number - 6
    {DIRECTED, CW_ZERO, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9807, -3}, false},    // quotient number + 7
    {DIRECTED, CW_ZERO, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9808, -3}, true},     // quotient number + 8
    {DIRECTED, CW_DOWN, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'97F9, -3}, false},    // quotient number - 7
    {DIRECTED, CW_DOWN, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'97F8, -3}, true},     // quotient number - 8
    {DIRECTED, CW_UP, {0xB504'F333'F9DE'6200, 0}, {0xFFFF'FFFF'FFFF'FE00, -1022}, false},   // quotient < 2^-1021
    {DIRECTED, CW_UP, {0xB504'F333'F9DE'6200, 0}, {0x8000'0000'0000'0200, -1021}, true},    // quotient 2^-1021 up
    {DIRECTED, CW_NEAREST, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9A00, -3}, false},  // round to nearest
    {DIRECTED, 0x0A7F, {0xB504'F333'F9DE'6200, 0}, {0xD413'CCCF'E779'9A00, -3}, false},     // upward at 53 bits
    // an exact root's candidates: both parts near numbers, quotient from 2^-1021
    {EXACT_CANDIDATE, CW_NEAREST, {0xB504'F333'F9DE'6002, 0}, {0xD413'CCCF'E779'97FD, -3}, true},
    {EXACT_CANDIDATE, CW_NEAREST, {0xB504'F333'F9DE'6003, 0}, {0xD413'CCCF'E779'97FD, -3}, false},
    {EXACT_CANDIDATE, CW_NEAREST, {0xB504'F333'F9DE'6002, 0}, {0xD413'CCCF'E779'97FC, -3}, false},
    {EXACT_CANDIDATE, CW_NEAREST, {0xB504'F333'F9DE'6000, 0}, {0x8000'0000'0000'0000, -1021}, true},
    {EXACT_CANDIDATE, CW_NEAREST, {0xB504'F333'F9DE'6000, 0}, {0xFFFF'FFFF'FFFF'F800, -1022}, false},
};

TEST(CsqrtCrMargins, FirstLookAtEachBound) {
    for (const first_look_case& c : FIRST_LOOK_CASES) {
        const cr::extended_parts p = {ext(c.root), ext(c.quotient), 0.0, 0.0};
        const bool got = c.predicate == NEAREST    ? cr::settles_nearest(p, c.cw)
                         : c.predicate == DIRECTED ? cr::settles_directed(p, c.cw)
                                                   : cr::may_be_exact(p);
        EXPECT_EQ(got, c.holds) << "predicate " << c.predicate << ", control word 0x" << std::hex << c.cw << std::dec
                                << ", root " << c.root << ", quotient " << c.quotient;
    }
}

// ---- the axes' check of sqrtsd's root ---------------------------------------------------
// t = T 2^e is x = sqrt(v) rounded to nearest exactly when (t - l/2)^2 < v <
// (t + u/2)^2, u the unit of t and l the distance to its lower neighbour: for
// r = (v - t^2) / 2^(2e), when -T < r <= T, or -T/2 < r <= T for a power of
// two T = 2^52 (whose lower neighbour is half a unit away).

struct nearest_case {
    std::int64_t r;
    std::uint64_t T;
    bool nearest;
};

constexpr std::uint64_t T_ODD = 0x0018'0000'0000'0001;  // any T but 2^52
constexpr std::uint64_t T_TWO = 0x0010'0000'0000'0000;  // 2^52
constexpr std::int64_t S_ODD = static_cast<std::int64_t>(T_ODD);
constexpr std::int64_t S_TWO = static_cast<std::int64_t>(T_TWO);

constexpr nearest_case NEAREST_CASES[] = {
    {0, T_ODD, true},           {S_ODD, T_ODD, true},        {S_ODD + 1, T_ODD, false},
    {-S_ODD + 1, T_ODD, true},  {-S_ODD, T_ODD, false},      {0, T_TWO, true},
    {S_TWO, T_TWO, true},       {S_TWO + 1, T_TWO, false},   {-S_TWO / 2 + 1, T_TWO, true},
    {-S_TWO / 2, T_TWO, false}, {-S_TWO + 1, T_TWO, false},
};

TEST(CsqrtCrMargins, AxisRootNearestAtEachBound) {
    for (const nearest_case& c : NEAREST_CASES) {
        EXPECT_EQ(cr::is_nearest({c.r, c.T}), c.nearest) << "r " << c.r << ", T 0x" << std::hex << c.T;
    }
}

// ---- the point of B near a part --------------------------------------------------------
// B holds, from 2^-1022 up, the binary64 numbers and midpoints (multiples of
// 2^(e-53) in [2^e, 2^(e+1))); below, the multiples of 2^-1075; and
// 2^-1022 - 2^-1076. The point is given as B 2^eb with B odd (NONE: no point
// within the bound); only the quotient part ever lies below 2^-1022.

struct point_of_b {
    std::uint64_t B;  // 0 for none
    int eb;
};

constexpr point_of_b NONE = {0, 0};

struct boundary_case {
    bound_of b;
    std::uint64_t m;
    int e;
    point_of_b want;
};

constexpr boundary_case BOUNDARY_CASES[] = {
    // root bound, normal range
    {R, 0x8000'0000'0000'0000, 0, {0x1, 0}},  // on 1
    {R, 0x8000'0000'0000'0001, 0, {0x1, 0}},  // 1 + 1 unit
    {R, 0x8000'0000'0000'0002, 0, {0x1, 0}},  // 1 + 2 units
    {R, 0x8000'0000'0000'0003, 0, NONE},  // 1 + 3 units
    {R, 0xFFFF'FFFF'FFFF'FFFF, 0, {0x1, 1}},  // 2 - 1 unit
    {R, 0xFFFF'FFFF'FFFF'FFFE, 0, {0x1, 1}},  // 2 - 2 units
    {R, 0xFFFF'FFFF'FFFF'FFFD, 0, NONE},  // 2 - 3 units
    {R, 0x8000'0000'0000'0400, 0, {0x20'0000'0000'0001, -53}},  // on 1 + 2^-53
    {R, 0x8000'0000'0000'0401, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 + 1 unit
    {R, 0x8000'0000'0000'0402, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 + 2 units
    {R, 0x8000'0000'0000'0403, 0, NONE},  // 1 + 2^-53 + 3 units
    {R, 0x8000'0000'0000'03FF, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 - 1 unit
    {R, 0x8000'0000'0000'03FE, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 - 2 units
    {R, 0x8000'0000'0000'03FD, 0, NONE},  // 1 + 2^-53 - 3 units
    {R, 0xB504'F333'F9DE'6000, 700, {0x5'A827'999F'CEF3, 650}},  // on a number
    {R, 0xB504'F333'F9DE'6001, 700, {0x5'A827'999F'CEF3, 650}},  // a number + 1 unit
    {R, 0xB504'F333'F9DE'6002, 700, {0x5'A827'999F'CEF3, 650}},  // a number + 2 units
    {R, 0xB504'F333'F9DE'6003, 700, NONE},  // a number + 3 units
    {R, 0xB504'F333'F9DE'5FFF, 700, {0x5'A827'999F'CEF3, 650}},  // a number - 1 unit
    {R, 0xB504'F333'F9DE'5FFE, 700, {0x5'A827'999F'CEF3, 650}},  // a number - 2 units
    {R, 0xB504'F333'F9DE'5FFD, 700, NONE},  // a number - 3 units
    {R, 0xB504'F333'F9DE'6400, -700, {0x2D'413C'CCFE'7799, -753}},  // on a midpoint
    {R, 0xB504'F333'F9DE'6401, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint + 1 unit
    {R, 0xB504'F333'F9DE'6402, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint + 2 units
    {R, 0xB504'F333'F9DE'6403, -700, NONE},  // a midpoint + 3 units
    {R, 0xB504'F333'F9DE'63FF, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint - 1 unit
    {R, 0xB504'F333'F9DE'63FE, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint - 2 units
    {R, 0xB504'F333'F9DE'63FD, -700, NONE},  // a midpoint - 3 units
    // quotient bound, normal range
    {Q, 0x8000'0000'0000'0000, 0, {0x1, 0}},  // on 1
    {Q, 0x8000'0000'0000'0001, 0, {0x1, 0}},  // 1 + 1 unit
    {Q, 0x8000'0000'0000'0002, 0, {0x1, 0}},  // 1 + 2 units
    {Q, 0x8000'0000'0000'0003, 0, {0x1, 0}},  // 1 + 3 units
    {Q, 0x8000'0000'0000'0004, 0, NONE},  // 1 + 4 units
    {Q, 0xFFFF'FFFF'FFFF'FFFF, 0, {0x1, 1}},  // 2 - 1 unit
    {Q, 0xFFFF'FFFF'FFFF'FFFE, 0, {0x1, 1}},  // 2 - 2 units
    {Q, 0xFFFF'FFFF'FFFF'FFFD, 0, {0x1, 1}},  // 2 - 3 units
    {Q, 0xFFFF'FFFF'FFFF'FFFC, 0, NONE},  // 2 - 4 units
    {Q, 0x8000'0000'0000'0400, 0, {0x20'0000'0000'0001, -53}},  // on 1 + 2^-53
    {Q, 0x8000'0000'0000'0401, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 + 1 unit
    {Q, 0x8000'0000'0000'0402, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 + 2 units
    {Q, 0x8000'0000'0000'0403, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 + 3 units
    {Q, 0x8000'0000'0000'0404, 0, NONE},  // 1 + 2^-53 + 4 units
    {Q, 0x8000'0000'0000'03FF, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 - 1 unit
    {Q, 0x8000'0000'0000'03FE, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 - 2 units
    {Q, 0x8000'0000'0000'03FD, 0, {0x20'0000'0000'0001, -53}},  // 1 + 2^-53 - 3 units
    {Q, 0x8000'0000'0000'03FC, 0, NONE},  // 1 + 2^-53 - 4 units
    {Q, 0xB504'F333'F9DE'6000, 700, {0x5'A827'999F'CEF3, 650}},  // on a number
    {Q, 0xB504'F333'F9DE'6001, 700, {0x5'A827'999F'CEF3, 650}},  // a number + 1 unit
    {Q, 0xB504'F333'F9DE'6002, 700, {0x5'A827'999F'CEF3, 650}},  // a number + 2 units
    {Q, 0xB504'F333'F9DE'6003, 700, {0x5'A827'999F'CEF3, 650}},  // a number + 3 units
    {Q, 0xB504'F333'F9DE'6004, 700, NONE},  // a number + 4 units
    {Q, 0xB504'F333'F9DE'5FFF, 700, {0x5'A827'999F'CEF3, 650}},  // a number - 1 unit
    {Q, 0xB504'F333'F9DE'5FFE, 700, {0x5'A827'999F'CEF3, 650}},  // a number - 2 units
    {Q, 0xB504'F333'F9DE'5FFD, 700, {0x5'A827'999F'CEF3, 650}},  // a number - 3 units
    {Q, 0xB504'F333'F9DE'5FFC, 700, NONE},  // a number - 4 units
    {Q, 0xB504'F333'F9DE'6400, -700, {0x2D'413C'CCFE'7799, -753}},  // on a midpoint
    {Q, 0xB504'F333'F9DE'6401, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint + 1 unit
    {Q, 0xB504'F333'F9DE'6402, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint + 2 units
    {Q, 0xB504'F333'F9DE'6403, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint + 3 units
    {Q, 0xB504'F333'F9DE'6404, -700, NONE},  // a midpoint + 4 units
    {Q, 0xB504'F333'F9DE'63FF, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint - 1 unit
    {Q, 0xB504'F333'F9DE'63FE, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint - 2 units
    {Q, 0xB504'F333'F9DE'63FD, -700, {0x2D'413C'CCFE'7799, -753}},  // a midpoint - 3 units
    {Q, 0xB504'F333'F9DE'63FC, -700, NONE},  // a midpoint - 4 units
    // at 2^-1022, the foot of the normal range
    {Q, 0x8000'0000'0000'0000, -1022, {0x1, -1022}},  // on 2^-1022
    {Q, 0x8000'0000'0000'0001, -1022, {0x1, -1022}},  // 2^-1022 + 1 unit
    {Q, 0x8000'0000'0000'0002, -1022, {0x1, -1022}},  // 2^-1022 + 2 units
    {Q, 0x8000'0000'0000'0003, -1022, {0x1, -1022}},  // 2^-1022 + 3 units
    {Q, 0x8000'0000'0000'0004, -1022, NONE},  // 2^-1022 + 4 units
    {Q, 0xFFFF'FFFF'FFFF'FFFF, -1023, {0x1, -1022}},  // 2^-1022 - 1 unit
    {Q, 0xFFFF'FFFF'FFFF'FFFE, -1023, {0x1, -1022}},  // 2^-1022 - 2 units
    {Q, 0xFFFF'FFFF'FFFF'FFFD, -1023, {0x1, -1022}},  // 2^-1022 - 3 units
    {Q, 0xFFFF'FFFF'FFFF'FFFC, -1023, NONE},  // 2^-1022 - 4 units
    {Q, 0x8000'0000'0000'0400, -1022, {0x20'0000'0000'0001, -1075}},  // on 2^-1022 + 2^-1075
    {Q, 0x8000'0000'0000'0401, -1022, {0x20'0000'0000'0001, -1075}},  // 2^-1022 + 2^-1075 + 1 unit
    {Q, 0x8000'0000'0000'0402, -1022, {0x20'0000'0000'0001, -1075}},  // 2^-1022 + 2^-1075 + 2 units
    {Q, 0x8000'0000'0000'0403, -1022, {0x20'0000'0000'0001, -1075}},  // 2^-1022 + 2^-1075 + 3 units
    {Q, 0x8000'0000'0000'0404, -1022, NONE},  // 2^-1022 + 2^-1075 + 4 units
    {Q, 0x8000'0000'0000'03FF, -1022, {0x20'0000'0000'0001, -1075}},  // 2^-1022 + 2^-1075 - 1 unit
    {Q, 0x8000'0000'0000'03FE, -1022, {0x20'0000'0000'0001, -1075}},  // 2^-1022 + 2^-1075 - 2 units
    {Q, 0x8000'0000'0000'03FD, -1022, {0x20'0000'0000'0001, -1075}},  // 2^-1022 + 2^-1075 - 3 units
    {Q, 0x8000'0000'0000'03FC, -1022, NONE},  // 2^-1022 + 2^-1075 - 4 units
    // the subnormal grid: multiples of 2^-1075
    {Q, 0x8000'0000'0000'0800, -1023, {0x10'0000'0000'0001, -1075}},  // on 2^-1023 + 2^-1075
    {Q, 0x8000'0000'0000'0801, -1023, {0x10'0000'0000'0001, -1075}},  // 2^-1023 + 2^-1075 + 1 unit
    {Q, 0x8000'0000'0000'0802, -1023, {0x10'0000'0000'0001, -1075}},  // 2^-1023 + 2^-1075 + 2 units
    {Q, 0x8000'0000'0000'0803, -1023, {0x10'0000'0000'0001, -1075}},  // 2^-1023 + 2^-1075 + 3 units
    {Q, 0x8000'0000'0000'0804, -1023, NONE},  // 2^-1023 + 2^-1075 + 4 units
    {Q, 0x8000'0000'0000'07FF, -1023, {0x10'0000'0000'0001, -1075}},  // 2^-1023 + 2^-1075 - 1 unit
    {Q, 0x8000'0000'0000'07FE, -1023, {0x10'0000'0000'0001, -1075}},  // 2^-1023 + 2^-1075 - 2 units
    {Q, 0x8000'0000'0000'07FD, -1023, {0x10'0000'0000'0001, -1075}},  // 2^-1023 + 2^-1075 - 3 units
    {Q, 0x8000'0000'0000'07FC, -1023, NONE},  // 2^-1023 + 2^-1075 - 4 units
    {Q, 0x8000'0000'0000'0C00, -1023, NONE},  // on 2^-1023 + 1.5 2^-1075
    {Q, 0x8000'0000'0000'0C01, -1023, NONE},  // 2^-1023 + 1.5 2^-1075 + 1 unit
    {Q, 0x8000'0000'0000'0C02, -1023, NONE},  // 2^-1023 + 1.5 2^-1075 + 2 units
    {Q, 0x8000'0000'0000'0C03, -1023, NONE},  // 2^-1023 + 1.5 2^-1075 + 3 units
    {Q, 0x8000'0000'0000'0C04, -1023, NONE},  // 2^-1023 + 1.5 2^-1075 + 4 units
    {Q, 0x8000'0000'0000'0BFF, -1023, NONE},  // 2^-1023 + 1.5 2^-1075 - 1 unit
    {Q, 0x8000'0000'0000'0BFE, -1023, NONE},  // 2^-1023 + 1.5 2^-1075 - 2 units
    {Q, 0x8000'0000'0000'0BFD, -1023, NONE},  // 2^-1023 + 1.5 2^-1075 - 3 units
    {Q, 0x8000'0000'0000'0BFC, -1023, NONE},  // 2^-1023 + 1.5 2^-1075 - 4 units
    {Q, 0xA000'0000'0004'0000, -1030, {0x2800'0000'0001, -1075}},  // on 5 2^-1032 + 2^-1075
    {Q, 0xA000'0000'0004'0001, -1030, {0x2800'0000'0001, -1075}},  // 5 2^-1032 + 2^-1075 + 1 unit
    {Q, 0xA000'0000'0004'0002, -1030, {0x2800'0000'0001, -1075}},  // 5 2^-1032 + 2^-1075 + 2 units
    {Q, 0xA000'0000'0004'0003, -1030, {0x2800'0000'0001, -1075}},  // 5 2^-1032 + 2^-1075 + 3 units
    {Q, 0xA000'0000'0004'0004, -1030, NONE},  // 5 2^-1032 + 2^-1075 + 4 units
    {Q, 0xA000'0000'0003'FFFF, -1030, {0x2800'0000'0001, -1075}},  // 5 2^-1032 + 2^-1075 - 1 unit
    {Q, 0xA000'0000'0003'FFFE, -1030, {0x2800'0000'0001, -1075}},  // 5 2^-1032 + 2^-1075 - 2 units
    {Q, 0xA000'0000'0003'FFFD, -1030, {0x2800'0000'0001, -1075}},  // 5 2^-1032 + 2^-1075 - 3 units
    {Q, 0xA000'0000'0003'FFFC, -1030, NONE},  // 5 2^-1032 + 2^-1075 - 4 units
    {Q, 0xA000'0000'0004'2000, -1030, NONE},  // on 5 2^-1032 + 1.03125 2^-1075
    {Q, 0xA000'0000'0004'2001, -1030, NONE},  // 5 2^-1032 + 1.03125 2^-1075 + 1 unit
    {Q, 0xA000'0000'0004'2002, -1030, NONE},  // 5 2^-1032 + 1.03125 2^-1075 + 2 units
    {Q, 0xA000'0000'0004'2003, -1030, NONE},  // 5 2^-1032 + 1.03125 2^-1075 + 3 units
    {Q, 0xA000'0000'0004'2004, -1030, NONE},  // 5 2^-1032 + 1.03125 2^-1075 + 4 units
    {Q, 0xA000'0000'0004'1FFF, -1030, NONE},  // 5 2^-1032 + 1.03125 2^-1075 - 1 unit
    {Q, 0xA000'0000'0004'1FFE, -1030, NONE},  // 5 2^-1032 + 1.03125 2^-1075 - 2 units
    {Q, 0xA000'0000'0004'1FFD, -1030, NONE},  // 5 2^-1032 + 1.03125 2^-1075 - 3 units
    {Q, 0xA000'0000'0004'1FFC, -1030, NONE},  // 5 2^-1032 + 1.03125 2^-1075 - 4 units
    {Q, 0x8000'0000'0000'0000, -1075, {0x1, -1075}},  // on 2^-1075
    {Q, 0x8000'0000'0000'0001, -1075, {0x1, -1075}},  // 2^-1075 + 1 unit
    {Q, 0x8000'0000'0000'0002, -1075, {0x1, -1075}},  // 2^-1075 + 2 units
    {Q, 0x8000'0000'0000'0003, -1075, {0x1, -1075}},  // 2^-1075 + 3 units
    {Q, 0x8000'0000'0000'0004, -1075, NONE},  // 2^-1075 + 4 units
    {Q, 0xFFFF'FFFF'FFFF'FFFF, -1075, {0x1, -1074}},  // 2^-1074 - 1 unit
    {Q, 0xFFFF'FFFF'FFFF'FFFE, -1075, {0x1, -1074}},  // 2^-1074 - 2 units
    {Q, 0xFFFF'FFFF'FFFF'FFFD, -1075, {0x1, -1074}},  // 2^-1074 - 3 units
    {Q, 0xFFFF'FFFF'FFFF'FFFC, -1075, NONE},  // 2^-1074 - 4 units
    {Q, 0xC000'0000'0000'0000, -1075, NONE},  // on 1.5 2^-1075
    {Q, 0xC000'0000'0000'0001, -1075, NONE},  // 1.5 2^-1075 + 1 unit
    {Q, 0xC000'0000'0000'0002, -1075, NONE},  // 1.5 2^-1075 + 2 units
    {Q, 0xC000'0000'0000'0003, -1075, NONE},  // 1.5 2^-1075 + 3 units
    {Q, 0xC000'0000'0000'0004, -1075, NONE},  // 1.5 2^-1075 + 4 units
    {Q, 0xBFFF'FFFF'FFFF'FFFF, -1075, NONE},  // 1.5 2^-1075 - 1 unit
    {Q, 0xBFFF'FFFF'FFFF'FFFE, -1075, NONE},  // 1.5 2^-1075 - 2 units
    {Q, 0xBFFF'FFFF'FFFF'FFFD, -1075, NONE},  // 1.5 2^-1075 - 3 units
    {Q, 0xBFFF'FFFF'FFFF'FFFC, -1075, NONE},  // 1.5 2^-1075 - 4 units
    // just below 2^-1075, the one point 2^64 units away
    {Q, 0xFFFF'FFFF'FFFF'FFFF, -1076, {0x1, -1075}},  // 2^-1075 - 1 unit
    {Q, 0xFFFF'FFFF'FFFF'FFFE, -1076, {0x1, -1075}},  // 2^-1075 - 2 units
    {Q, 0xFFFF'FFFF'FFFF'FFFD, -1076, {0x1, -1075}},  // 2^-1075 - 3 units
    {Q, 0xFFFF'FFFF'FFFF'FFFC, -1076, NONE},  // 2^-1075 - 4 units
    // 2^-1022 - 2^-1076, where round to nearest stops being tiny
    {Q, 0xFFFF'FFFF'FFFF'FC00, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // on 2^-1022 - 2^-1076
    {Q, 0xFFFF'FFFF'FFFF'FC01, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 + 1 unit
    {Q, 0xFFFF'FFFF'FFFF'FC02, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 + 2 units
    {Q, 0xFFFF'FFFF'FFFF'FC03, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 + 3 units
    {Q, 0xFFFF'FFFF'FFFF'FC04, -1023, NONE},  // 2^-1022 - 2^-1076 + 4 units
    {Q, 0xFFFF'FFFF'FFFF'FBFF, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 - 1 unit
    {Q, 0xFFFF'FFFF'FFFF'FBFE, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 - 2 units
    {Q, 0xFFFF'FFFF'FFFF'FBFD, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 - 3 units
    {Q, 0xFFFF'FFFF'FFFF'FBFC, -1023, NONE},  // 2^-1022 - 2^-1076 - 4 units
    {R, 0xFFFF'FFFF'FFFF'FC00, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // on 2^-1022 - 2^-1076
    {R, 0xFFFF'FFFF'FFFF'FC01, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 + 1 unit
    {R, 0xFFFF'FFFF'FFFF'FC02, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 + 2 units
    {R, 0xFFFF'FFFF'FFFF'FC03, -1023, NONE},  // 2^-1022 - 2^-1076 + 3 units
    {R, 0xFFFF'FFFF'FFFF'FBFF, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 - 1 unit
    {R, 0xFFFF'FFFF'FFFF'FBFE, -1023, {0x3F'FFFF'FFFF'FFFF, -1076}},  // 2^-1022 - 2^-1076 - 2 units
    {R, 0xFFFF'FFFF'FFFF'FBFD, -1023, NONE},  // 2^-1022 - 2^-1076 - 3 units
    // no point near
    {Q, 0x8000'0000'0000'0000, -1076, NONE},  // 2^-1076
    {Q, 0x8000'0000'0000'0001, -1076, NONE},  // 2^-1076 + 1
    {Q, 0xFFFF'FFFF'FFFF'FFFF, -1077, NONE},  // below 2^-1076
    {Q, 0x8000'0000'0000'0000, -1100, NONE},  // 2^-1100
    {Q, 0x8000'0000'0000'0200, 0, NONE},  // 1 + 2^-54
    {Q, 0xFFFF'FFFF'FFFF'FA00, -1023, NONE},  // below the edge
};

// B 2^eb with B odd, or 0.
point_of_b odd_form(std::uint64_t B, int eb) {
    if (B == 0) {
        return NONE;
    }
    const int z = __builtin_ctzll(B);
    return {B >> z, eb + z};
}

TEST(CsqrtCrMargins, PointNearAPartAtEachBound) {
    for (const boundary_case& c : BOUNDARY_CASES) {
        const part_bits v = {c.m, c.e};
        const cr::boundary got = cr::boundary_near(ext(v), bound(c.b));
        EXPECT_EQ(got.found, c.want.B != 0) << name(c.b) << " part " << v;
        if (got.found && c.want.B != 0) {
            const point_of_b p = odd_form(got.B, got.e);
            EXPECT_TRUE(p.B == c.want.B && p.eb == c.want.eb)
                << name(c.b) << " part " << v << ": got 0x" << std::hex << p.B << std::dec << " 2^" << p.eb
                << ", want 0x" << std::hex << c.want.B << std::dec << " 2^" << c.want.eb;
        }
    }
}

}  // namespace
