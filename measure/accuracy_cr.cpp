// SPDX-License-Identifier: MIT
// The constructed hard inputs of binary64, their distance to the rounding
// boundaries, and the parallel check of a routine on them against GNU MPC.
#include "accuracy_cr.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>

#include "check.h"
#include "input_classes.h"
#include "parallel.h"
#include "qera_libmc_fpbits.h"
#include "qera_libmc_wide.h"

namespace accuracy_cr {

namespace {

using u128 = unsigned __int128;
using accuracy::input_classes::with_bits;
using accuracy::input_classes::with_sign;
using qera::wide_int::bit_length;

constexpr int MIN_EXP = -1074;  // smallest subnormal, 2^-1074

// The binary64 `v` times 2^e, v an integer of at most 53 bits and the
// product a binary64 number (the callers keep it in range).
double scaled(std::uint64_t v, int e) { return std::ldexp(static_cast<double>(v), e); }

// (S + iQ)^2 scaled by 4^k: S, Q below 2^26 and not both even, the larger of
// at least 17 bits, so x = S^2 - Q^2 and y = 2SQ are exact binary64 numbers
// while x^2 + y^2 = (S^2 + Q^2)^2, in integers, exceeds 2^64. The root is
// (S + i sign(y) Q) 2^k exactly; Q > S makes x negative.
std::complex<double> exact_square(generator& g) {
    std::uint64_t s;
    std::uint64_t q;
    do {
        const std::uint64_t big = with_bits(g, g.uniform(17, 26));
        const std::uint64_t other = with_bits(g, g.uniform(1, 26)) >> g.uniform(0, 1);
        const bool swap = g.coin();
        s = swap ? other : big;
        q = swap ? big : other;
    } while (s == 0 || q == 0 || ((s | q) & 1) == 0);
    const int k = g.uniform(-537, 485);
    const auto x = static_cast<std::int64_t>(s * s) - static_cast<std::int64_t>(q * q);
    const double xd = std::ldexp(static_cast<double>(x), 2 * k);
    return {xd, with_sign(g, scaled(2 * s * q, 2 * k))};
}

// (S + iQ)^2 with S = 2^j u + Q of up to 50 bits and u, Q small and odd:
// x = 2^(j+1) u (2^(j-1) u + Q) and y = 2SQ still fit in binary64, and
// x^2 + y^2 in integers needs 4j + 16 bits and more.
std::complex<double> lopsided_exact_square(generator& g) {
    const int j = g.uniform(12, 46);
    const std::uint64_t u = 2 * static_cast<std::uint64_t>(g.uniform(0, 7)) + 1;
    const std::uint64_t q = 2 * static_cast<std::uint64_t>(g.uniform(0, 3)) + 1;
    const std::uint64_t s = (u << j) + q;
    const u128 x = static_cast<u128>(s) * s - q * q;
    const std::uint64_t y = 2 * s * q;
    const int e = g.uniform(-537, 460);
    const double xd = std::ldexp(static_cast<double>(x), 2 * e);  // exact: x has at most 53 significant bits
    const double yd = std::ldexp(static_cast<double>(y), 2 * e);
    return {g.coin() ? -xd : xd, g.coin() ? -yd : yd};
}

// An exact square of either kind with x or y moved by 1 to 4 ulps: the parts
// lie within a few 2^-53 relative of binary64 numbers.
std::complex<double> next_to_exact(generator& g) {
    const std::complex<double> z = g.coin() ? exact_square(g) : lopsided_exact_square(g);
    std::uint64_t x = __libm_internal_bits(z.real());
    std::uint64_t y = __libm_internal_bits(z.imag());
    const std::uint64_t d = static_cast<std::uint64_t>(g.uniform(1, 4));
    std::uint64_t& part = (g.coin() && (x << 1) != 0) ? x : y;
    // Away from zero or towards it; a magnitude below d moves away.
    part = (g.coin() || (part & 0x7FFF'FFFF'FFFF'FFFF) <= d) ? part + d : part - d;
    return {__libm_internal_from_bits(x), __libm_internal_from_bits(y)};
}

// A target m = M 2^e, M a 53-bit integer (a binary64 number) or a 54-bit odd
// one (a midpoint), with y the binary64 next to 2 m^2 below it (root) or
// above it (quotient), kept only when delta = |y - 2 m^2| / (2 m^2) is below
// 2^-59; then |x| = RN(|4 m^4 - y^2| / (4 m^2)) makes (|x| + |z|) / 2 = m^2
// (root part m) or y / (2 root) = m (quotient part m) up to the rounding of
// x, which moves the part by about delta / 4 ulp: within 2^-60 ulp of m.
std::complex<double> near_boundary(generator& g, bool quotient) {
    for (;;) {
        const bool midpoint = g.coin();
        const std::uint64_t mant = midpoint ? (with_bits(g, 54) | 1) : with_bits(g, 53);
        const u128 p = 2 * static_cast<u128>(mant) * mant;  // 2 M^2, up to 109 bits
        const int sh = bit_length(p) - 53;
        const u128 low_mask = (static_cast<u128>(1) << sh) - 1;
        const u128 r = p & low_mask;
        if (r == 0) {
            continue;
        }
        const u128 off = quotient ? (low_mask + 1 - r) : r;
        if ((off << 59) >= p) {
            continue;  // delta not below 2^-59
        }
        const auto ymant = static_cast<std::uint64_t>((p >> sh) + (quotient ? 1 : 0));
        // m between 2^-500 and 2^500: y normal.
        const int e = g.uniform(-500, 500) - (midpoint ? 53 : 52);
        const double y = std::ldexp(static_cast<double>(ymant), sh + 2 * e);
        // |x| = |(2 m^2)^2 - y^2| / (2 (2 m^2)), exact until the division.
        mpfr_t m2, yy, num;
        mpfr_inits2(256, m2, yy, num, static_cast<mpfr_ptr>(nullptr));
        mpfr_set_ui(m2, static_cast<unsigned long>(mant), MPFR_RNDN);
        mpfr_mul_2si(m2, m2, e, MPFR_RNDN);
        mpfr_sqr(m2, m2, MPFR_RNDN);
        mpfr_mul_2ui(m2, m2, 1, MPFR_RNDN);  // 2 m^2
        mpfr_sqr(num, m2, MPFR_RNDN);
        mpfr_set_d(yy, y, MPFR_RNDN);
        mpfr_sqr(yy, yy, MPFR_RNDN);
        mpfr_sub(num, num, yy, MPFR_RNDN);
        mpfr_abs(num, num, MPFR_RNDN);
        mpfr_mul_2ui(m2, m2, 1, MPFR_RNDN);
        mpfr_div(num, num, m2, MPFR_RNDN);
        const double x = mpfr_get_d(num, MPFR_RNDN);
        mpfr_clears(m2, yy, num, static_cast<mpfr_ptr>(nullptr));
        if (std::fabs(x) < 0x1p-1022) {
            continue;  // a subnormal x would lose the bits that place the part
        }
        return {g.coin() ? -x : x, g.coin() ? -y : y};
    }
}

std::complex<double> root_near_boundary(generator& g) { return near_boundary(g, false); }
std::complex<double> quotient_near_boundary(generator& g) { return near_boundary(g, true); }

// x = A^2 4^e with A odd and y within 2^-10 of a subnormal ulp of 2 A 2^e T,
// T = t 2^-1076 a target: the edges below 2^-1022 where tininess after
// rounding changes (2^-1022 - 2^-1076 to nearest, 2^-1022 - 2^-1075 upward),
// 2^-1022 itself and the midpoint above it, or a random subnormal number or
// midpoint. The root part is A 2^e (1 + (y/x)^2 / 8 ...), so the quotient
// part y / (2 root) lies next to T, just below it when y is exactly 2 A 2^e T.
std::complex<double> quotient_near_tiny(generator& g) {
    constexpr u128 EDGE = static_cast<u128>(1) << 54;  // 2^-1022 = 2^54 2^-1076
    const u128 edges[] = {EDGE - 1, EDGE - 2, EDGE, EDGE + 2};
    const int pick = g.uniform(0, 5);
    const u128 t = pick < 4 ? edges[pick] : static_cast<u128>(with_bits(g, g.uniform(1, 52))) << 1;
    for (int tries = 0;; ++tries) {
        const std::uint64_t a = with_bits(g, g.uniform(1, 26)) | 1;
        const u128 n = static_cast<u128>(a) * t;
        const int sh = std::max(0, bit_length(n) - 53);
        const u128 half = sh ? static_cast<u128>(1) << (sh - 1) : 0;
        const u128 ymant = (n + half) >> sh;
        const u128 back = ymant << sh;
        const u128 miss = back > n ? back - n : n - back;
        if ((miss << 8) >= a && tries < 100'000) {
            continue;
        }
        const int e = g.uniform(1, 480);
        const double x = scaled(a * a, 2 * e);
        const double y = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(ymant)), sh - 1075 + e);
        return {with_sign(g, x), with_sign(g, y)};
    }
}

// A big part and one 60 to 2100 binades below it; half the time the big one
// is an exact square (x) or twice one (y), so that the parts lie a hair off
// binary64 numbers.
std::complex<double> far_apart(generator& g) {
    const bool x_big = g.coin();
    double big;
    if (g.coin()) {
        const std::uint64_t m = with_bits(g, g.uniform(1, 26));
        const int k = g.uniform(-537, 485);
        big = scaled(m * m * (x_big ? 1 : 2), 2 * k);
    } else {
        big = accuracy::with_exponent(g, g.uniform(MIN_EXP + 60, 1023));
    }
    const int e_small = std::max(std::ilogb(big) - g.uniform(60, 2100), MIN_EXP);
    const double small = accuracy::with_exponent(g, e_small);
    return x_big ? std::complex<double>(with_sign(g, big), with_sign(g, small))
                 : std::complex<double>(with_sign(g, small), with_sign(g, big));
}

// Each part in the ten binades at the top (up to the largest finite) or at
// the bottom (down to 2^-1074) of the range.
std::complex<double> extreme_exponents(generator& g) {
    const auto part = [&g] {
        return with_sign(g, accuracy::with_exponent(g, g.coin() ? g.uniform(1014, 1023) : g.uniform(MIN_EXP, MIN_EXP + 9)));
    };
    const double x = part();
    return {x, part()};
}

// Operands below 2^-1021: both subnormal, or one subnormal and the other
// of any binade, either way round, all signs.
std::complex<double> subnormal_operands(generator& g) {
    const auto subnormal = [&g] { return with_sign(g, accuracy::with_exponent(g, g.uniform(MIN_EXP, -1023))); };
    const auto any = [&g] { return with_sign(g, accuracy::with_exponent(g, g.uniform(MIN_EXP, 1023))); };
    switch (g.uniform(0, 2)) {
        case 0: return {subnormal(), subnormal()};
        case 1: return {subnormal(), any()};
        default: return {any(), subnormal()};
    }
}

// x = A^2 4^e, an exact square, and y = A T 2^(e-1075) (a subnormal, a
// whole number of 2^-1074), moved by 0 to 4 units of 2^-1074 half the time:
// the root part is A 2^e (1 + (y/x)^2 / 8 ...) and the quotient part
// y / (2 A 2^e) lies a hair below T 2^-1076, a point of the grid (a
// subnormal for T a multiple of 4, a midpoint for T = 2 mod 4), or up to
// 2 / (A 2^e) of that spacing away from it.
std::complex<double> subnormal_y_near_grid(generator& g) {
    for (;;) {
        const int e = g.uniform(1, 30);
        const std::uint64_t a = with_bits(g, g.uniform(1, 22)) | 1;
        const int room = 52 - (e - 1) - bit_length(a);  // bits left for T below 2^52
        if (room < 2) {
            continue;
        }
        const std::uint64_t t = with_bits(g, g.uniform(1, room - 1));
        const std::uint64_t units = (a * t) << (e - 1);  // y / 2^-1074, below 2^52
        const std::uint64_t moved = g.coin() ? units + static_cast<std::uint64_t>(g.uniform(0, 4)) : units;
        const double x = scaled(a * a, 2 * e);
        const double y = std::ldexp(static_cast<double>(moved), MIN_EXP);
        return {with_sign(g, x), with_sign(g, y)};
    }
}

}  // namespace

const std::vector<input_class>& hard_classes() {
    static const std::vector<input_class> c = {
        {"exact_square", "(S + iQ)^2, S, Q below 2^26: exact roots, |z|^2 beyond 64 bits", exact_square},
        {"lopsided_exact_square", "(S + iQ)^2, S of up to 50 bits, Q small: exact roots", lopsided_exact_square},
        {"next_to_exact", "an exact square with x or y 1 to 4 ulps away", next_to_exact},
        {"root_near_boundary", "the root part within 2^-60 ulp of a binary64 number or midpoint",
         root_near_boundary},
        {"quotient_near_boundary", "the quotient part within 2^-60 ulp of a binary64 number or midpoint",
         quotient_near_boundary},
        {"quotient_near_tiny", "the quotient part at the subnormal boundaries and the tininess edges",
         quotient_near_tiny},
        {"far_apart", "one part 60 to 2100 binades below the other", far_apart},
        {"extreme_exponents", "each part in the top or the bottom ten binades", extreme_exponents},
        {"subnormal_operands", "x, y or both subnormal, the other of any binade", subnormal_operands},
        {"subnormal_y_near_grid", "y subnormal, the quotient part at or near a point of the subnormal grid",
         subnormal_y_near_grid},
    };
    return c;
}

// ---- the check --------------------------------------------------------------

namespace {

constexpr std::size_t FAILURES_KEPT = 5;

struct indexed_case {
    near_case c;
    std::uint64_t index;
};

bool nearer(const indexed_case& a, const indexed_case& b) {
    return a.c.distance < b.c.distance || (a.c.distance == b.c.distance && a.index < b.index);
}


// Per class, with the nearest cases' indices so that ties break the same way
// on any number of threads.
struct accumulator {
    std::vector<class_result> classes;
    std::vector<std::vector<indexed_case>> closest;
    unsigned keep = 0;

    void merge(const accumulator& other) {
        for (std::size_t k = 0; k < classes.size(); ++k) {
            classes[k].merge(other.classes[k]);
            auto& mine = closest[k];
            mine.insert(mine.end(), other.closest[k].begin(), other.closest[k].end());
            std::sort(mine.begin(), mine.end(), nearer);
            if (mine.size() > keep) mine.resize(keep);
        }
    }
};

}  // namespace

void class_result::merge(const class_result& o) {
    inputs += o.inputs;
    misrounded += o.misrounded;
    wrong_flags += o.wrong_flags;
    slow_calls += o.slow_calls;
    exact_decisions += o.exact_decisions;
    exact_parts += o.exact_parts;
    nearest = std::min(nearest, o.nearest);
    farthest = std::max(farthest, o.farthest);
    for (const std::string& f : o.failures) {
        if (failures.size() < FAILURES_KEPT) failures.push_back(f);
    }
}

std::vector<class_result> check_hard(const run_options& options, routine r, routine counted,
                                     unsigned long long (*slow_calls)(), unsigned long long (*exact_decisions)()) {
    const std::vector<input_class>& classes = hard_classes();
    const std::size_t n = classes.size();
    accumulator zero;
    zero.classes.resize(n);
    zero.closest.resize(n);
    zero.keep = options.keep;
    const auto body = [&](measure::oracle<double>& oracle, accumulator& acc, std::uint64_t i) {
        const std::size_t k = i % n;
        const std::uint64_t sample = i / n;
        generator g = accuracy::generator_for(options.seed, 200 + static_cast<int>(k), sample);
        const std::complex<double> z = classes[k].draw(g);
        class_result& res = acc.classes[k];
        ++res.inputs;
        oracle.compute(z.real(), z.imag());
        for (const auto& m : measure::ROUNDING_MODES) {
            // With the flags clear and with MXCSR's inexact raised before;
            // a mode's call is counted once, by the worse of the two.
            bool misrounded = false;
            bool wrong_flags = false;
            for (const int before : measure::MXCSR_BEFORE) {
                const measure::comparison<double> c = measure::compare(oracle, r, z, m.mode, before);
                if (c.got.re != c.want.re || c.got.im != c.want.im) {
                    misrounded = true;
                } else if (c.got.flags != c.want.flags) {
                    wrong_flags = true;
                }
                if (!c.matches() && res.failures.size() < FAILURES_KEPT) {
                    res.failures.push_back(classes[k].name + std::string(": csqrt_cr") +
                                           measure::describe_mismatch(z, m.mode, c, before));
                }
            }
            res.misrounded += misrounded;
            res.wrong_flags += wrong_flags && !misrounded;
            const unsigned long long slow_before = slow_calls();
            const unsigned long long exact_before = exact_decisions();
            (void)measure::observe(counted, z.real(), z.imag(), m.mode);
            res.slow_calls += slow_calls() - slow_before;
            res.exact_decisions += exact_decisions() - exact_before;
        }
        const double d = oracle.boundary_distance();
        if (d == 0) {
            ++res.exact_parts;
        } else {
            res.nearest = std::min(res.nearest, d);
            res.farthest = std::max(res.farthest, d);
        }
        if (acc.keep > 0) {
            auto& kept = acc.closest[k];
            const indexed_case c{{d, z}, i};
            if (kept.size() < acc.keep || nearer(c, kept.back())) {
                kept.insert(std::upper_bound(kept.begin(), kept.end(), c, nearer), c);
                if (kept.size() > acc.keep) kept.pop_back();
            }
        }
    };
    const accumulator all = measure::parallel_reduce<measure::oracle<double>>(options.count * n, options.threads, zero, body,
                                                              options.progress);
    std::vector<class_result> out = all.classes;
    for (std::size_t k = 0; k < n; ++k) {
        for (const indexed_case& c : all.closest[k]) out[k].closest.push_back(c.c);
    }
    return out;
}

}  // namespace accuracy_cr
