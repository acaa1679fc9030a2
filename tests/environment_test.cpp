// SPDX-License-Identifier: MIT
// The caller's environment: many threads each under its own rounding mode,
// flush-to-zero and denormals-are-zero in the SSE unit, and a lowered x87
// precision control. The routine sets none of these; what it gives under
// them is pinned down here against the same calls in the default setting.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "directed_table.h"
#include "fp_support.h"
#include "qera_libmc_fpbits.h"

namespace {

struct input {
    std::uint64_t x;
    std::uint64_t y;
};

std::vector<input> mixed_inputs(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<input> v;
    for (const std::uint64_t x : fp::SPECIAL_INPUTS) {
        for (const std::uint64_t y : fp::SPECIAL_INPUTS) {
            v.push_back({x, y});
        }
    }
    while (v.size() < n) {
        v.push_back({fp::draw_part(rng), fp::draw_part(rng)});
    }
    return v;
}

// One call in whatever environment the thread has, flags cleared first.
measure::outcome<double> call_here(const input& in) {
    volatile double vx = measure::from_bits<double>(in.x);
    volatile double vy = measure::from_bits<double>(in.y);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::complex<double> r = csqrt_scalar(std::complex<double>(vx, vy));
    const int raised = std::fetestexcept(measure::IEEE_FLAGS);
    return {measure::bits_of(r.real()), measure::bits_of(r.imag()), raised};
}

bool is_finite(std::uint64_t b) { return (b & 0x7FF0'0000'0000'0000) != 0x7FF0'0000'0000'0000; }
bool is_zero(std::uint64_t b) { return (b << 1) == 0; }
bool is_subnormal(std::uint64_t b) { return (b & 0x7FF0'0000'0000'0000) == 0 && !is_zero(b); }

// 16 threads at once, each under one of the four rounding modes, set once
// and never touched again, run the same inputs over and over; every result
// and every call's flags must be those of the call made alone, and each
// thread must end in the mode it started in.
template <typename Input, typename Call>
void expect_threads_match_calls_alone(const std::vector<Input>& inputs, Call call) {
    std::vector<std::vector<measure::outcome<double>>> alone(4);
    for (int m = 0; m < 4; ++m) {
        std::fesetround(measure::ROUNDING_MODES[m].mode);
        for (const Input& in : inputs) {
            alone[m].push_back(call(in));
        }
    }
    std::fesetround(FE_TONEAREST);

    constexpr int THREADS = 16;
    constexpr int PASSES = 10;
    std::latch start(THREADS);
    std::vector<long> mismatches(THREADS, 0);
    std::vector<int> mode_at_end(THREADS, -1);
    std::vector<std::thread> pool;
    for (int t = 0; t < THREADS; ++t) {
        pool.emplace_back([&, t] {
            const int m = t % 4;
            std::fesetround(measure::ROUNDING_MODES[m].mode);
            start.arrive_and_wait();
            for (int pass = 0; pass < PASSES; ++pass) {
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    mismatches[t] += !(call(inputs[i]) == alone[m][i]);
                }
            }
            mode_at_end[t] = std::fegetround();
        });
    }
    for (auto& th : pool) {
        th.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t << " under " << measure::ROUNDING_MODES[t % 4].name;
        EXPECT_EQ(mode_at_end[t], measure::ROUNDING_MODES[t % 4].mode) << "thread " << t;
    }
}

TEST(Environment, ThreadsEachUnderTheirOwnRoundingMode) {
    expect_threads_match_calls_alone(mixed_inputs(20'000, 3), call_here);
}

// MXCSR's flush-to-zero (bit 15) and denormals-are-zero (bit 6).
constexpr unsigned FTZ = 0x8000;
constexpr unsigned DAZ = 0x0040;

// The arithmetic of the general case and of the imaginary axis runs in the
// x87 unit, which these SSE modes do not reach, and the classification reads
// bits. Only one SSE operation meets a subnormal operand: the binary64 root
// of a subnormal x on the real axis, which denormals-are-zero reads as 0, so
// that csqrt(x, +-0) becomes (+0, +-0), exact. Flush-to-zero changes nothing:
// the one SSE product that underflows exists only for its flags, which are
// the same.
TEST(Environment, FlushToZeroAndDenormalsAreZero) {
    const std::vector<input> inputs = mixed_inputs(300'000, 5);
    for (const unsigned modes : {FTZ, DAZ, FTZ | DAZ}) {
        long unexpected = 0;
        for (const input& in : inputs) {
            const measure::outcome<double> normal = call_here(in);
            const unsigned saved = _mm_getcsr();
            _mm_setcsr(saved | modes);
            const measure::outcome<double> got = call_here(in);
            _mm_setcsr(saved);
            measure::outcome<double> want = normal;
            if ((modes & DAZ) && is_subnormal(in.x) && is_zero(in.y)) {
                want = {0, in.y & 0x8000'0000'0000'0000, 0};
            }
            if (got != want && ++unexpected <= 5) {
                ADD_FAILURE() << "MXCSR modes " << std::hex << modes << ": csqrt(" << fp::hex64(in.x) << ", "
                              << fp::hex64(in.y) << ") gave " << measure::describe(got) << ", expected "
                              << measure::describe(want);
            }
        }
        EXPECT_EQ(unexpected, 0);
    }
}

unsigned short x87_control() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void set_x87_control(unsigned short cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

// Distance in units of the last place between two finite values of the same
// sign.
double ulps_apart(std::uint64_t a, std::uint64_t b) {
    const std::int64_t d = static_cast<std::int64_t>(a - b);
    return std::fabs(static_cast<double>(d));
}

// With the x87 precision control lowered (bits 8-9: 10 for a 53-bit, 00 for
// a 24-bit significand), the extended arithmetic rounds to fewer bits. Inputs
// with a NaN, an infinity or a zero part give exactly what they gave, flags
// included, except on the imaginary axis, whose one extended root now rounds
// to the lowered precision. General results keep their signs and stay finite:
// within 2 ulps of the default result at 53 bits, within 2^31 ulps (a
// relative 2^-21) at 24 bits; never invalid, divide-by-zero or overflow.
TEST(Environment, LoweredX87PrecisionControl) {
    const std::vector<input> inputs = mixed_inputs(300'000, 7);
    const unsigned short saved = x87_control();
    struct setting {
        unsigned short bits;
        double max_ulps;
    };
    for (const setting s : {setting{0x200, 2.0}, setting{0x000, 0x1p+31}}) {
        long unexpected = 0;
        for (const input& in : inputs) {
            const measure::outcome<double> normal = call_here(in);
            set_x87_control(static_cast<unsigned short>((saved & ~0x300) | s.bits));
            const measure::outcome<double> got = call_here(in);
            set_x87_control(saved);
            const bool imaginary_axis = is_zero(in.x) && is_finite(in.y);
            const bool special = !is_finite(in.x) || !is_finite(in.y) || is_zero(in.x) || is_zero(in.y);
            bool ok;
            if (imaginary_axis) {
                // One extended root, rounded to the lowered precision: the
                // parts stay equal in magnitude, only inexact may be raised.
                ok = got.re == (got.im & 0x7FFF'FFFF'FFFF'FFFF) && (got.im >> 63) == (in.y >> 63) &&
                     ulps_apart(got.re, normal.re) <= s.max_ulps && (got.flags & ~FE_INEXACT) == 0;
            } else if (special) {
                ok = got == normal;
            } else {
                ok = is_finite(got.re) && is_finite(got.im) && (got.re >> 63) == 0 &&
                     (got.im >> 63) == (in.y >> 63) && ulps_apart(got.re, normal.re) <= s.max_ulps &&
                     ulps_apart(got.im, normal.im) <= s.max_ulps &&
                     !(got.flags & (FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID));
            }
            if (!ok && ++unexpected <= 5) {
                ADD_FAILURE() << "precision bits " << std::hex << s.bits << ": csqrt(" << fp::hex64(in.x) << ", "
                              << fp::hex64(in.y) << ") gave " << measure::describe(got) << ", by default "
                              << measure::describe(normal);
            }
        }
        EXPECT_EQ(unexpected, 0);
    }
    EXPECT_EQ(x87_control(), saved);
}

// ---- csqrtf_scalar ----------------------------------------------------------
// It uses the SSE unit alone and reads every input from its bits (a subnormal
// part is widened by integer arithmetic, not by cvtss2sd), and it converts a
// part below 2^-126 with flush-to-zero lifted, so neither flush-to-zero nor
// denormals-are-zero changes a result or a flag, and it leaves MXCSR's control
// bits as the caller set them; the x87 precision control changes nothing. Many
// threads under their own rounding modes get what each call gets alone.

struct input_f {
    std::uint32_t x;
    std::uint32_t y;
};

std::uint32_t draw_part_f(std::mt19937_64& rng) {
    static const std::uint32_t special[] = {0x0000'0000, 0x0000'0001, 0x007F'FFFF, 0x0080'0000, 0x3F80'0000,
                                            0x4080'0000, 0x7F7F'FFFF, 0x7F80'0000, 0x7FC0'0000, 0x7FC0'0123,
                                            0x7F80'0001, 0x7FA0'0ABC};
    const std::uint64_t r = rng();
    const std::uint32_t sign = static_cast<std::uint32_t>(r >> 63) << 31;
    const std::uint32_t fraction = static_cast<std::uint32_t>(rng()) & 0x007F'FFFF;
    switch (r & 7) {
        case 0: return sign | special[(r >> 8) % std::size(special)];
        case 1: return sign | 0x7F80'0000 | (fraction ? fraction : 1);  // NaN
        case 2: return sign | fraction;                                   // subnormal or zero
        case 3: return sign | (static_cast<std::uint32_t>(((r >> 8) % 20) + 1) << 23) | fraction;  // tiny
        default: return static_cast<std::uint32_t>(rng());
    }
}

std::vector<input_f> mixed_inputs_f(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<input_f> v;
    while (v.size() < n) {
        v.push_back({draw_part_f(rng), draw_part_f(rng)});
    }
    return v;
}

measure::outcome<double> call_here_f(const input_f& in) {
    volatile float vx = __libm_internal_from_bits32(in.x);
    volatile float vy = __libm_internal_from_bits32(in.y);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::complex<float> r = csqrtf_scalar(std::complex<float>(vx, vy));
    const int raised = std::fetestexcept(measure::IEEE_FLAGS);
    return {__libm_internal_bits32(r.real()), __libm_internal_bits32(r.imag()), raised};
}

TEST(Environment, CsqrtfThreadsEachUnderTheirOwnRoundingMode) {
    expect_threads_match_calls_alone(mixed_inputs_f(20'000, 11), call_here_f);
}

// MXCSR without its six status flags.
constexpr unsigned MXCSR_CONTROL = ~0x3Fu;

TEST(Environment, CsqrtfUnderFlushToZeroDenormalsAreZeroAndLoweredX87Precision) {
    const std::vector<input_f> inputs = mixed_inputs_f(300'000, 13);
    const unsigned short x87_saved = x87_control();
    for (int m = 0; m < 4; ++m) {
        std::fesetround(measure::ROUNDING_MODES[m].mode);
        long unexpected = 0;
        long changed = 0;
        for (const input_f& in : inputs) {
            const measure::outcome<double> normal = call_here_f(in);
            const unsigned saved = _mm_getcsr();
            const struct {
                const char* name;
                unsigned csr;
                unsigned short x87;
            } settings[] = {
                {"flush-to-zero", saved | FTZ, x87_saved},
                {"denormals-are-zero", saved | DAZ, x87_saved},
                {"both", saved | FTZ | DAZ, x87_saved},
                {"x87 at 24 bits", saved, static_cast<unsigned short>(x87_saved & ~0x300)},
            };
            for (const auto& s : settings) {
                _mm_setcsr(s.csr);
                set_x87_control(s.x87);
                const measure::outcome<double> got = call_here_f(in);
                const unsigned csr_after = _mm_getcsr();
                set_x87_control(x87_saved);
                _mm_setcsr(saved);
                if (got != normal && ++unexpected <= 5) {
                    ADD_FAILURE() << s.name << " under " << measure::ROUNDING_MODES[m].name << ": csqrtf(" << std::hex
                                  << in.x << ", " << in.y << ") gave " << measure::describe(got) << ", by default "
                                  << measure::describe(normal);
                }
                if ((csr_after & MXCSR_CONTROL) != (s.csr & MXCSR_CONTROL) && ++changed <= 5) {
                    ADD_FAILURE() << s.name << " under " << measure::ROUNDING_MODES[m].name << ": csqrtf(" << std::hex
                                  << in.x << ", " << in.y << ") left MXCSR " << csr_after << " (set " << s.csr << ")";
                }
            }
        }
        EXPECT_EQ(unexpected, 0) << measure::ROUNDING_MODES[m].name;
        EXPECT_EQ(changed, 0) << measure::ROUNDING_MODES[m].name;
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(x87_control(), x87_saved);
}

// cvtsd2ss under whatever MXCSR holds: volatile, with a memory clobber, so
// that it stays between the MXCSR writes around it.
float convert(double v) {
    float f;
    __asm__ volatile("cvtsd2ss %1, %0" : "=x"(f) : "x"(v) : "memory");
    return f;
}

// Where flush-to-zero would show: quotient parts that are subnormal, from a
// subnormal y and from normal parts on the fast path, and the window that the
// random inputs do not reach, a quotient part whose correctly rounded value
// is +-2^-126 but which is tiny after rounding (upward, from 2^-126 - 2^-149
// to 2^-126 - 2^-150; to nearest, from 2^-126 - 2^-150 to 2^-126 - 2^-151),
// off the fast path. Each gives the same result and flags under flush-to-zero
// and denormals-are-zero (the start-up setting of a program linked with
// -ffast-math) as without, where the hardware conversion of a binary64 in the
// window gives zero.
TEST(Environment, CsqrtfKeepsTinyPartsUnderFlushToZero) {
    const struct {
        input_f in;
        int mode;
        measure::outcome<double> want;
    } rows[] = {
        // 4 + 2^-140 i: 2 + 2^-142 i, subnormal and exact in binary32 but not
        // the exact root, so underflow and inexact.
        {{0x4080'0000, 0x0000'0200}, FE_TONEAREST, {0x4000'0000, 0x0000'0080, FE_UNDERFLOW | FE_INEXACT}},
        // 2^21 + 2^-120 i: 2^10.5 + 2^-131.5 i, both inputs normal: the fast
        // path.
        {{0x4A00'0000, 0x0380'0000}, FE_TONEAREST, {0x44B5'04F3, 0x0002'D414, FE_UNDERFLOW | FE_INEXACT}},
        {{0x4280'0000, 0x027F'FFFF}, FE_UPWARD, {0x4100'0001, 0x0080'0000, FE_UNDERFLOW | FE_INEXACT}},
        {{0x4280'0000, 0x827F'FFFF}, FE_DOWNWARD, {0x4100'0000, 0x8080'0000, FE_UNDERFLOW | FE_INEXACT}},
        {{0xE9DC'7FFF, 0x1627'FFFF}, FE_TONEAREST, {0x0080'0000, 0x54A8'0000, FE_UNDERFLOW | FE_INEXACT}},
        {{0x69DC'7FFF, 0x9627'FFFF}, FE_TONEAREST, {0x54A8'0000, 0x8080'0000, FE_UNDERFLOW | FE_INEXACT}},
        // Upward the same part is not tiny.
        {{0xE9DC'7FFF, 0x1627'FFFF}, FE_UPWARD, {0x0080'0000, 0x54A8'0000, FE_INEXACT}},
    };
    for (const auto& r : rows) {
        std::fesetround(r.mode);
        const unsigned saved = _mm_getcsr();
        const measure::outcome<double> normal = call_here_f(r.in);
        _mm_setcsr(saved | FTZ);
        const measure::outcome<double> flushed = call_here_f(r.in);
        _mm_setcsr(saved | FTZ | DAZ);
        const measure::outcome<double> both = call_here_f(r.in);
        const unsigned csr_after = _mm_getcsr();
        _mm_setcsr(saved);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(normal, r.want) << std::hex << r.in.x << ", " << r.in.y << ": " << measure::describe(normal);
        EXPECT_EQ(flushed, r.want) << std::hex << r.in.x << ", " << r.in.y << ": " << measure::describe(flushed);
        EXPECT_EQ(both, r.want) << std::hex << r.in.x << ", " << r.in.y << ": " << measure::describe(both);
        EXPECT_EQ(csr_after & MXCSR_CONTROL, (saved | FTZ | DAZ) & MXCSR_CONTROL) << std::hex << csr_after;
    }
    const struct {
        double v;
        int mode;
    } conversions[] = {{0x1p-126 - 0x1.8p-150, FE_UPWARD}, {0x1p-126 - 0x1.8p-151, FE_TONEAREST}};
    for (const auto& c : conversions) {
        std::fesetround(c.mode);
        const unsigned saved = _mm_getcsr();
        const float normal = convert(c.v);
        _mm_setcsr(saved | FTZ);
        const float flushed = convert(c.v);
        _mm_setcsr(saved);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(__libm_internal_bits32(normal), 0x0080'0000u) << c.v;
        EXPECT_EQ(__libm_internal_bits32(flushed), 0u) << c.v;
    }
}

// ---- csqrt_cr_scalar -------------------------------------------------------
// Its results and flags depend on the x87 control word's rounding mode alone:
// not on MXCSR's rounding control, nor on the x87 precision control, nor on
// flush-to-zero or denormals-are-zero. It leaves every control setting of
// both units as the caller set it, keeps the caller's flags in both status
// registers, and adds none of its own where both parts are exact.

// With mxcsr_before raised in MXCSR first: after an inexact there, the
// routine takes paths of its own.
measure::outcome<double> call_here_cr_after(const input& in, int mxcsr_before) {
    volatile double vx = measure::from_bits<double>(in.x);
    volatile double vy = measure::from_bits<double>(in.y);
    std::feclearexcept(FE_ALL_EXCEPT);
    _mm_setcsr(_mm_getcsr() | static_cast<unsigned>(mxcsr_before));
    const std::complex<double> r = csqrt_cr_scalar(std::complex<double>(vx, vy));
    const int raised = std::fetestexcept(measure::IEEE_FLAGS);
    return {measure::bits_of(r.real()), measure::bits_of(r.imag()), raised};
}

measure::outcome<double> call_here_cr(const input& in) { return call_here_cr_after(in, 0); }

TEST(Environment, CsqrtCrThreadsEachUnderTheirOwnRoundingMode) {
    expect_threads_match_calls_alone(mixed_inputs(20'000, 17), call_here_cr);
}

// n inputs on the axes: one part +-0, the other random (normal, subnormal
// or special), where the root is taken in SSE and checked in integers.
std::vector<input> axis_inputs(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<input> v;
    while (v.size() < n) {
        const std::uint64_t zero = (rng() & 1) << 63;
        const std::uint64_t part = fp::draw_part(rng);
        v.push_back((rng() & 1) ? input{zero, part} : input{part, zero});
    }
    return v;
}

// The rows of the directed table: the parts at the tininess edges, the
// subnormal ones and the exact ones, where flush-to-zero and the flags
// raised before a call would show.
void add_table_rows(std::vector<input>& v) {
    for (const fp::table_row& r : fp::read_table("csqrt_cr_directed.txt", 64)) {
        v.push_back({r.x, r.y});
    }
}

// The mixed inputs, the axes and the directed table.
std::vector<input> cr_environment_inputs() {
    std::vector<input> v = mixed_inputs(100'000, 19);
    const std::vector<input> axes = axis_inputs(20'000, 29);
    v.insert(v.end(), axes.begin(), axes.end());
    add_table_rows(v);
    return v;
}

// The x87 status word's six exception flags, and MXCSR's.
constexpr unsigned short X87_FLAGS = 0x3F;
constexpr unsigned SSE_FLAGS = 0x3F;

unsigned short x87_status() {
    unsigned short sw;
    __asm__ volatile("fnstsw %0" : "=m"(sw));
    return sw;
}

// Sets the x87 exception flags to `flags`, through the environment image
// (its status word is the second 32-bit field).
void set_x87_flags(unsigned short flags) {
    unsigned env[7];
    __asm__ volatile("fnstenv %0" : "=m"(env));
    env[1] = (env[1] & ~unsigned{X87_FLAGS}) | flags;
    __asm__ volatile("fldenv %0" : : "m"(env));
}

struct cr_setting {
    const char* name;
    unsigned short x87_clear;  // control word bits cleared, then
    unsigned short x87_set;    // these set
    unsigned csr_set;          // MXCSR bits set
};

// Each setting against the default one, in each of the four modes (set by
// fesetround in both units), with the flags clear and with MXCSR's inexact
// raised before: the same results and flags, and the control words of both
// units left as they were set.
void expect_cr_unaffected_by(const std::vector<cr_setting>& settings) {
    const std::vector<input> inputs = cr_environment_inputs();
    const unsigned short x87_saved = x87_control();
    const unsigned csr_saved = _mm_getcsr();
    for (const auto& m : measure::ROUNDING_MODES) {
        std::fesetround(m.mode);
        const unsigned short x87_mode = x87_control();
        const unsigned csr_mode = _mm_getcsr();
        long unexpected = 0;
        long changed = 0;
        for (const int before : {0, FE_INEXACT}) {
            const std::string when = before ? " (MXCSR's inexact raised before)" : "";
            for (const input& in : inputs) {
                const measure::outcome<double> normal = call_here_cr_after(in, before);
                for (const cr_setting& s : settings) {
                    const auto cw = static_cast<unsigned short>((x87_mode & ~s.x87_clear) | s.x87_set);
                    const unsigned csr = csr_mode | s.csr_set;
                    set_x87_control(cw);
                    _mm_setcsr(csr);
                    const measure::outcome<double> got = call_here_cr_after(in, before);
                    const unsigned short cw_after = x87_control();
                    const unsigned csr_after = _mm_getcsr();
                    set_x87_control(x87_mode);
                    _mm_setcsr(csr_mode);
                    if (got != normal && ++unexpected <= 5) {
                        ADD_FAILURE() << s.name << " under " << m.name << when << ": csqrt_cr(" << fp::hex64(in.x)
                                      << ", " << fp::hex64(in.y) << ") gave " << measure::describe(got)
                                      << ", by default " << measure::describe(normal);
                    }
                    if ((cw_after != cw || (csr_after & ~SSE_FLAGS) != (csr & ~SSE_FLAGS)) && ++changed <= 5) {
                        ADD_FAILURE() << s.name << " under " << m.name << when << ": csqrt_cr(" << fp::hex64(in.x)
                                      << ", " << fp::hex64(in.y) << ") left the x87 control word " << std::hex
                                      << cw_after << " (set " << cw << "), MXCSR " << csr_after << " (set " << csr
                                      << ")";
                    }
                }
            }
        }
        EXPECT_EQ(unexpected, 0) << m.name;
        EXPECT_EQ(changed, 0) << m.name;
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(x87_control(), x87_saved);
    EXPECT_EQ(_mm_getcsr() & ~SSE_FLAGS, csr_saved & ~SSE_FLAGS);
}

// x87 precision control (bits 8-9: 00 24 bits, 10 53, 11 64), flush-to-zero
// and denormals-are-zero.
TEST(Environment, CsqrtCrIgnoresX87PrecisionFlushToZeroAndDenormalsAreZero) {
    expect_cr_unaffected_by({
        {"x87 at 24 bits", 0x300, 0x000, 0},
        {"x87 at 53 bits", 0x300, 0x200, 0},
        {"x87 at 64 bits", 0x300, 0x300, 0},
        {"flush-to-zero", 0, 0, FTZ},
        {"denormals-are-zero", 0, 0, DAZ},
        {"both", 0, 0, FTZ | DAZ},
        {"x87 at 24 bits with both", 0x300, 0x000, FTZ | DAZ},
    });
}

// The caller's rounding mode is the x87 control word's: MXCSR's rounding
// control (bits 13-14) set apart from it changes nothing.
TEST(Environment, CsqrtCrRoundsInTheX87ModeWhateverMxcsrRoundingControl) {
    expect_cr_unaffected_by({
        {"MXCSR rounding downward", 0, 0, 0x2000},
        {"MXCSR rounding upward", 0, 0, 0x4000},
        {"MXCSR rounding toward zero", 0, 0, 0x6000},
    });
}

// Flags raised before the call, in either unit, stay raised: each one alone
// and all at once, and the call adds exactly its own IEEE flags.
TEST(Environment, CsqrtCrKeepsTheCallersFlagsInBothUnits) {
    std::vector<input> inputs = mixed_inputs(3'000, 23);
    const std::vector<input> axes = axis_inputs(1'000, 31);
    inputs.insert(inputs.end(), axes.begin(), axes.end());
    add_table_rows(inputs);
    long unexpected = 0;
    for (const auto& m : measure::ROUNDING_MODES) {
        std::fesetround(m.mode);
        for (const input& in : inputs) {
            const measure::outcome<double> own = call_here_cr(in);
            for (const unsigned short before : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3F}) {
                for (const bool x87 : {false, true}) {
                    volatile double vx = measure::from_bits<double>(in.x);
                    volatile double vy = measure::from_bits<double>(in.y);
                    std::feclearexcept(FE_ALL_EXCEPT);
                    if (x87) {
                        set_x87_flags(before);
                    } else {
                        _mm_setcsr(_mm_getcsr() | before);
                    }
                    const std::complex<double> r = csqrt_cr_scalar(std::complex<double>(vx, vy));
                    const unsigned short sw = x87_status() & X87_FLAGS;
                    const unsigned csr = _mm_getcsr() & SSE_FLAGS;
                    const int raised = std::fetestexcept(measure::IEEE_FLAGS);
                    std::feclearexcept(FE_ALL_EXCEPT);
                    const bool kept = ((x87 ? sw : csr) & before) == before;
                    // The IEEE flags are the x87 and SSE bits alike (DE,
                    // bit 1, is none of them).
                    const int want = own.flags | (before & measure::IEEE_FLAGS);
                    const bool same = measure::bits_of(r.real()) == own.re && measure::bits_of(r.imag()) == own.im;
                    if ((!kept || raised != want || !same) && ++unexpected <= 5) {
                        ADD_FAILURE() << (x87 ? "x87" : "SSE") << " flags " << std::hex << before << " before csqrt_cr("
                                      << fp::hex64(in.x) << ", " << fp::hex64(in.y) << ") under " << m.name
                                      << ": x87 " << sw << ", MXCSR " << csr << " after, flags "
                                      << measure::flag_names(raised) << ", alone " << measure::flag_names(own.flags);
                    }
                }
            }
        }
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(unexpected, 0);
}

// The axes read their operand's size on its bits: a subnormal operand
// leaves MXCSR's denormal-operand flag as it was, as in 0.4.0.
TEST(Environment, CsqrtCrAxesLeaveMxcsrDenormalFlagAlone) {
    constexpr unsigned DE = 0x02;
    for (const std::uint64_t sub : {std::uint64_t{1}, std::uint64_t{0x000F'FFFF'FFFF'FFFF}, std::uint64_t{0x8000'0000'0000'0003}}) {
        for (const bool real_axis : {false, true}) {
            volatile double a = measure::from_bits<double>(sub);
            const std::complex<double> z = real_axis ? std::complex<double>(a, 0.0) : std::complex<double>(0.0, a);
            std::feclearexcept(FE_ALL_EXCEPT);
            _mm_setcsr(_mm_getcsr() & ~SSE_FLAGS);
            const std::complex<double> r = csqrt_cr_scalar(z);
            const unsigned csr = _mm_getcsr() & SSE_FLAGS;
            std::feclearexcept(FE_ALL_EXCEPT);
            EXPECT_EQ(csr & DE, 0u) << fp::hex64(sub) << (real_axis ? " on the real axis" : " on the imaginary axis")
                                    << " gave " << measure::bits_of(r.real());
        }
    }
}

// Where both parts are exact, no IEEE flag is raised in either unit, whatever
// the caller had raised already: the evaluation's own inexact results (x^2 + y^2
// of up to 106 bits) never reach the caller. In every mode.
TEST(Environment, CsqrtCrRaisesNothingForExactParts) {
    const struct {
        input in;
        measure::outcome<double> want;
    } cases[] = {
        {{0x4008'0000'0000'0000, 0x4010'0000'0000'0000}, {0x4000'0000'0000'0000, 0x3FF0'0000'0000'0000, 0}},
        {{0xC008'0000'0000'0000, 0xC010'0000'0000'0000}, {0x3FF0'0000'0000'0000, 0xC000'0000'0000'0000, 0}},
        {{0x0000'0000'0000'0000, 0x4000'0000'0000'0000}, {0x3FF0'0000'0000'0000, 0x3FF0'0000'0000'0000, 0}},
        {{0x4010'0000'0000'0000, 0x8000'0000'0000'0000}, {0x4000'0000'0000'0000, 0x8000'0000'0000'0000, 0}},
        // (S + iQ)^2 with S = 2^26 - 1, Q = 0x2aaaaab, and S = 3 2^40 + 1, Q = 1.
        {{0x4321'C71C'5E38'E390, 0x4335'5555'52AA'AAAA}, {0x418F'FFFF'F800'0000, 0x4185'5555'5800'0000, 0}},
        {{0xC522'0000'0000'0C00, 0xC298'0000'0000'0800}, {0x3FF0'0000'0000'0000, 0xC288'0000'0000'0800, 0}},
        // Operands below 2^-1021: (8 + 6i) 2^-1074 = ((3 + i) 2^-537)^2, and x
        // subnormal, y normal: (2^-511 + (2^26 - 1) 2^-537 i)^2.
        {{0x0000'0000'0000'0008, 0x0000'0000'0000'0006}, {0x1E78'0000'0000'0000, 0x1E60'0000'0000'0000, 0}},
        {{0x0000'0000'07FF'FFFF, 0x001F'FFFF'F800'0000}, {0x2000'0000'0000'0000, 0x1FFF'FFFF'F800'0000, 0}},
    };
    long unexpected = 0;
    for (const auto& m : measure::ROUNDING_MODES) {
        std::fesetround(m.mode);
        for (const auto& c : cases) {
            for (const unsigned short before : {0x00, 0x01, 0x08, 0x10, 0x20, 0x3F}) {
                volatile double vx = measure::from_bits<double>(c.in.x);
                volatile double vy = measure::from_bits<double>(c.in.y);
                std::feclearexcept(FE_ALL_EXCEPT);
                set_x87_flags(before);
                _mm_setcsr(_mm_getcsr() | before);
                const std::complex<double> r = csqrt_cr_scalar(std::complex<double>(vx, vy));
                // The IEEE flags; the denormal-operand flag (bit 1) is none.
                const unsigned short sw = x87_status() & X87_FLAGS & measure::IEEE_FLAGS;
                const unsigned csr = _mm_getcsr() & SSE_FLAGS & measure::IEEE_FLAGS;
                std::feclearexcept(FE_ALL_EXCEPT);
                const measure::outcome<double> got{measure::bits_of(r.real()), measure::bits_of(r.imag()), 0};
                const unsigned want_flags = before & measure::IEEE_FLAGS;
                if ((sw != want_flags || csr != want_flags || got != c.want) && ++unexpected <= 5) {
                    ADD_FAILURE() << "csqrt_cr(" << fp::hex64(c.in.x) << ", " << fp::hex64(c.in.y) << ") under "
                                  << m.name << " with flags " << std::hex << before << " before: x87 " << sw
                                  << ", MXCSR " << csr << " after, result " << measure::describe(got);
                }
            }
            // From clear flags with every SSE exception unmasked: an exact
            // root raises nothing, so nothing traps (a trap ends the test).
            volatile double vx = measure::from_bits<double>(c.in.x);
            volatile double vy = measure::from_bits<double>(c.in.y);
            const std::complex<double> z(vx, vy);
            std::feclearexcept(FE_ALL_EXCEPT);
            const unsigned masked = _mm_getcsr();
            _mm_setcsr(masked & ~0x1F80u);
            const std::complex<double> r = csqrt_cr_scalar(z);
            const unsigned after = _mm_getcsr();
            _mm_setcsr(masked);
            const measure::outcome<double> got{measure::bits_of(r.real()), measure::bits_of(r.imag()), 0};
            if ((got != c.want || after != (masked & ~0x1F80u)) && ++unexpected <= 5) {
                ADD_FAILURE() << "csqrt_cr(" << fp::hex64(c.in.x) << ", " << fp::hex64(c.in.y) << ") under "
                              << m.name << " with SSE exceptions unmasked: " << measure::describe(got)
                              << ", MXCSR " << std::hex << after << " after";
            }
        }
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(unexpected, 0);
}

// With the inexact trap unmasked, an exact result whose binary64 evaluation
// is not exact traps inside the evaluation: (2^46 + 2^24) + (2^24 + 2)i has
// the root (2^23 + 1) + i, but its x^2 + y^2 rounds. The flags are those of
// the masked default. The child's own handler reports an inexact-result trap
// as exit status 3 (a sanitizer's handler would otherwise take the signal).
void exit_on_inexact_trap(int, siginfo_t* info, void*) { std::_Exit(info->si_code == FPE_FLTRES ? 3 : 4); }

TEST(EnvironmentDeathTest, CsqrtfExactResultTrapsUnderAnUnmaskedInexact) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction action = {};
            action.sa_sigaction = exit_on_inexact_trap;
            action.sa_flags = SA_SIGINFO;
            sigaction(SIGFPE, &action, nullptr);
            volatile float vx = 0x1.000004p46f;
            volatile float vy = 0x1.000002p24f;
            feenableexcept(FE_INEXACT);
            const std::complex<float> r = csqrtf_scalar(std::complex<float>(vx, vy));
            fedisableexcept(FE_INEXACT);
            std::_Exit(r.real() == 0x1.000002p23f && r.imag() == 1.0f ? 0 : 1);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
