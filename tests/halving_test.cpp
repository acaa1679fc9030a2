// SPDX-License-Identifier: MIT
// csqrt_scalar against the general case with its halvings on the x87 stack,
// bit for bit with every x87 and SSE flag, under every rounding mode, x87
// precision control and MXCSR flush-to-zero / denormals-are-zero setting.
//
// The library halves |x| and y on their bits before the x87 chain; the chain
// here multiplies by 0.5 on the stack instead, as the library did before. The
// two must agree on every input. QERA_LIBMC_HALVING_PAIRS sets the number of
// random pairs (100,000 by default, seconds; 10,000,000 for a full run).
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fp_support.h"
#include "parallel.h"

namespace {

constexpr std::uint64_t SIGN = 0x8000'0000'0000'0000;
constexpr std::uint64_t EXPONENT = 0x7FF0'0000'0000'0000;
constexpr std::uint64_t FRACTION = 0x000F'FFFF'FFFF'FFFF;

std::uint64_t magnitude(std::uint64_t b) { return b & ~SIGN; }
bool finite_nonzero(std::uint64_t b) { return magnitude(b) != 0 && (b & EXPONENT) != EXPONENT; }
bool subnormal(std::uint64_t b) { return (b & EXPONENT) == 0 && magnitude(b) != 0; }

constexpr float HALF = 0.5f;

// n = a*a + y*y, r = sqrt(n), s = sqrt((a + r) * 0.5), root = s and quotient =
// (0.5 * y) / s in the x87 unit, each part rounded to binary64 by its store.
void stacked_core(double a, double y, double& root, double& quotient) {
    __asm__ volatile(
        "fldl %[a]\n\t"
        "fld %%st(0)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fldl %[y]\n\t"
        "fmul %%st(0), %%st\n\t"
        "faddp %%st, %%st(1)\n\t"
        "fsqrt\n\t"
        "faddp %%st, %%st(1)\n\t"
        "fmuls %[half]\n\t"
        "fsqrt\n\t"
        "fstl %[root]\n\t"
        "fldl %[y]\n\t"
        "fmuls %[half]\n\t"
        "fdivp %%st, %%st(1)\n\t"
        "fstpl %[quotient]"
        : [root] "=m"(root), [quotient] "=m"(quotient)
        : [a] "m"(a), [y] "m"(y), [half] "m"(HALF)
        : "st", "st(1)", "st(2)");
}

// The whole routine with the general case on the stacked chain: a quotient
// part that comes out subnormal (possible only for |y| < 2^-508) gets
// underflow from the same SSE product the library uses, the parts trade
// places for a negative x. Any other input never reaches the chain, and the
// library's own answer stands for it.
std::complex<double> stacked_csqrt(std::complex<double> z) {
    const std::uint64_t x = measure::bits_of(z.real());
    const std::uint64_t y = measure::bits_of(z.imag());
    if (!finite_nonzero(x) || !finite_nonzero(y)) {
        return csqrt_scalar(z);
    }
    double root;
    double quotient;
    stacked_core(measure::from_bits<double>(magnitude(x)), z.imag(), root, quotient);
    if (magnitude(y) < 0x2030'0000'0000'0000 && subnormal(measure::bits_of(quotient))) {
        volatile double tiny = measure::from_bits<double>(0x0010'0000'0000'0000);
        const double t = tiny;
        [[maybe_unused]] volatile double scratch;
        scratch = t * t;
    }
    if ((x & SIGN) == 0) {
        return {root, quotient};
    }
    const double re = measure::from_bits<double>(magnitude(measure::bits_of(quotient)));
    const double im = measure::from_bits<double>(magnitude(measure::bits_of(root)) | (y & SIGN));
    return {re, im};
}

std::complex<double> library_csqrt(std::complex<double> z) { return csqrt_scalar(z); }

// MXCSR's flush-to-zero (bit 15) and denormals-are-zero (bit 6); its flags
// are bits 0-5, the x87 status word's exception flags bits 0-5 too.
constexpr unsigned FTZ = 0x8000;
constexpr unsigned DAZ = 0x0040;
constexpr unsigned FLAG_BITS = 0x3F;

struct setting {
    int mode;
    unsigned short precision;  // x87 control word bits 8-9
    unsigned mxcsr;
};

std::vector<setting> all_settings() {
    std::vector<setting> v;
    for (const auto& r : measure::ROUNDING_MODES) {
        for (const unsigned short precision : {0x300, 0x200, 0x000}) {
            for (const unsigned mxcsr : {0u, FTZ, DAZ, FTZ | DAZ}) {
                v.push_back({r.mode, precision, mxcsr});
            }
        }
    }
    return v;
}
const std::vector<setting> SETTINGS = all_settings();

std::string describe(const setting& s) {
    static const char* const precision_names[] = {"24", "?", "53", "64"};
    std::string d = measure::mode_name(s.mode);
    d += ", x87 precision ";
    d += precision_names[s.precision >> 8];
    d += (s.mxcsr & FTZ) ? ", FTZ" : "";
    d += (s.mxcsr & DAZ) ? ", DAZ" : "";
    return d;
}

// Both parts and every flag of each unit, denormal-operand included.
struct seen {
    std::uint64_t re;
    std::uint64_t im;
    unsigned x87_flags;
    unsigned sse_flags;
    bool operator==(const seen&) const = default;
};

std::string describe(const seen& s) {
    char flags[64];
    std::snprintf(flags, sizeof flags, " x87 flags %02x, SSE flags %02x", s.x87_flags, s.sse_flags);
    std::string d = "(";  // built by appending: g++ 12 warns falsely on "(" + std::string
    d += fp::hex64(s.re);
    d += ", ";
    d += fp::hex64(s.im);
    d += ")";
    d += flags;
    return d;
}

unsigned short x87_control() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void set_x87_control(unsigned short cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

// One call under the thread's current environment, both units' flags cleared
// first. The operands and parts go through volatile, so nothing of the call
// moves past the flag reads.
template <class F>
seen call(F f, std::uint64_t x, std::uint64_t y) {
    volatile double vx = measure::from_bits<double>(x);
    volatile double vy = measure::from_bits<double>(y);
    __asm__ volatile("fnclex");
    _mm_setcsr(_mm_getcsr() & ~FLAG_BITS);
    const std::complex<double> r = f(std::complex<double>(vx, vy));
    volatile double re = r.real();
    volatile double im = r.imag();
    unsigned short status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    const unsigned sse = _mm_getcsr() & FLAG_BITS;
    return {measure::bits_of<double>(re), measure::bits_of<double>(im), status & FLAG_BITS, sse};
}

struct tally {
    std::uint64_t calls = 0;
    std::uint64_t mismatches = 0;
    std::vector<std::string> first;
    void merge(const tally& o) {
        calls += o.calls;
        mismatches += o.mismatches;
        for (const std::string& s : o.first) {
            if (first.size() < 10) first.push_back(s);
        }
    }
};

// Both routines on one pair under every setting, the thread's environment
// restored after each.
void compare_everywhere(std::uint64_t x, std::uint64_t y, tally& t) {
    const unsigned short cw = x87_control();
    const unsigned csr = _mm_getcsr();
    for (const setting& s : SETTINGS) {
        set_x87_control(static_cast<unsigned short>((cw & ~0x300) | s.precision));
        _mm_setcsr(csr | s.mxcsr);
        std::fesetround(s.mode);
        const seen got = call(library_csqrt, x, y);
        const seen want = call(stacked_csqrt, x, y);
        std::fesetround(FE_TONEAREST);
        _mm_setcsr(csr);
        set_x87_control(cw);
        ++t.calls;
        if (got != want && ++t.mismatches <= 10) {
            t.first.push_back("csqrt(" + fp::hex64(x) + ", " + fp::hex64(y) + ") under " + describe(s) +
                              "\n  got  " + describe(got) + "\n  want " + describe(want));
        }
    }
}

void expect_no_mismatch(const tally& t) {
    for (const std::string& s : t.first) {
        ADD_FAILURE() << s;
    }
    EXPECT_EQ(t.mismatches, 0u) << "of " << t.calls << " calls";
}

// Magnitudes at the edges of the halved chain's range and of the library's
// other limits: the smallest |x| and |y| it takes (2^-1021, 2^-508) with
// their neighbours, the subnormals below them, and the largest finite.
constexpr std::uint64_t EDGES[] = {
    0x0000'0000'0000'0001,  // 2^-1074
    0x0008'0000'0000'0000,  // 2^-1023
    0x000F'FFFF'FFFF'FFFF,  // largest subnormal
    0x0010'0000'0000'0000,  // 2^-1022
    0x0010'0000'0000'0001,
    0x001F'FFFF'FFFF'FFFF,  // just below 2^-1021
    0x0020'0000'0000'0000,  // 2^-1021
    0x0020'0000'0000'0001,
    0x202F'FFFF'FFFF'FFFF,  // just below 2^-508
    0x2030'0000'0000'0000,  // 2^-508
    0x2030'0000'0000'0001,
    0x3FF0'0000'0000'0000,  // 1
    0x7FEF'FFFF'FFFF'FFFF,  // largest finite
};

std::vector<std::uint64_t> special_parts() {
    std::vector<std::uint64_t> v = fp::SPECIAL_INPUTS;
    for (const std::uint64_t m : EDGES) {
        v.push_back(m);
        v.push_back(m | SIGN);
    }
    return v;
}
const std::vector<std::uint64_t> SPECIAL_PARTS = special_parts();

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E37'79B9'7F4A'7C15);
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
    return z ^ (z >> 31);
}

std::uint64_t with_exponent(std::uint64_t r, std::uint64_t e) { return (r & (SIGN | FRACTION)) | (e << 52); }

// One part: mostly finite and non-zero, weighted towards the edges of the
// halved chain's range; some special inputs.
std::uint64_t draw_part(std::uint64_t& state) {
    const std::uint64_t r = splitmix(state);
    const std::uint64_t s = splitmix(state);
    switch (r & 7) {
        case 0: return SPECIAL_PARTS[(r >> 8) % SPECIAL_PARTS.size()];
        case 1: return (s & (SIGN | FRACTION)) | 1;                            // subnormal
        case 2: return with_exponent(s, 1 + (r >> 8) % 8);                    // near 2^-1021
        case 3: return with_exponent(s, 1023 - 508 - 6 + (r >> 8) % 12);      // near 2^-508
        case 4: return with_exponent(s, 0x7F6 + (r >> 8) % 9);                // huge
        default: return with_exponent(s, 1 + (r >> 8) % 0x7FE);               // any normal binade
    }
}

// The pair numbered i, the same on any number of threads: with one in four
// the exponent of y is drawn below x's, where the quotient part nears or
// enters the subnormal range.
void draw_pair(std::uint64_t i, std::uint64_t& x, std::uint64_t& y) {
    std::uint64_t state = 0x5EED'0000'0000'0000 ^ (i * 0xD1B5'4A32'D192'ED03);
    x = draw_part(state);
    y = draw_part(state);
    const std::uint64_t r = splitmix(state);
    if ((r & 3) == 0 && finite_nonzero(x)) {
        const std::uint64_t ex = (x >> 52) & 0x7FF;
        const std::uint64_t drop = (r >> 8) % 1100;
        y = with_exponent(y, ex > drop ? ex - drop : 0);
        y = finite_nonzero(y) ? y : y | 1;
    }
}

std::uint64_t random_pairs() {
    const char* n = std::getenv("QERA_LIBMC_HALVING_PAIRS");
    return n ? std::strtoull(n, nullptr, 10) : 100'000;
}

struct no_context {};

TEST(Halving, EveryPairOfSpecialAndEdgeParts) {
    tally t;
    for (const std::uint64_t x : SPECIAL_PARTS) {
        for (const std::uint64_t y : SPECIAL_PARTS) {
            compare_everywhere(x, y, t);
        }
    }
    expect_no_mismatch(t);
}

// |x| below 2^-1021, where halving on the bits would not be exact (it would
// wreck a subnormal), against every kind of y: these stay on the stacked
// chain.
TEST(Halving, SmallRealParts) {
    tally t;
    std::uint64_t state = 21;
    for (int i = 0; i < 20'000; ++i) {
        const std::uint64_t r = splitmix(state);
        const std::uint64_t x = (r & 1) ? (r & (SIGN | FRACTION)) | 1 : with_exponent(r, 1);
        compare_everywhere(x, draw_part(state), t);
    }
    expect_no_mismatch(t);
}

TEST(Halving, RandomPairs) {
    const std::uint64_t pairs = random_pairs();
    const tally t = measure::parallel_reduce<no_context>(
        pairs, std::min(4u, measure::default_threads()), tally{},
        [](no_context&, tally& acc, std::uint64_t i) {
            std::uint64_t x;
            std::uint64_t y;
            draw_pair(i, x, y);
            compare_everywhere(x, y, acc);
        });
    expect_no_mismatch(t);
    RecordProperty("pairs", std::to_string(pairs));
    std::printf("%llu random pairs, %llu calls of each routine\n", static_cast<unsigned long long>(pairs),
                static_cast<unsigned long long>(t.calls));
}

}  // namespace
