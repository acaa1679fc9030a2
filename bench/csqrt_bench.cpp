// SPDX-License-Identifier: MIT
// Benchmarks of csqrt_scalar and csqrt_cr_scalar beside the C library's
// csqrt, on the same inputs, per class of input, as throughput (independent
// calls) and latency (each call fed by the one before), csqrt_cr_scalar's
// throughput in round upward and downward too, plus the bare arithmetic of
// the general case as a bound that no implementation of this algorithm can
// beat, and csqrt_cr_array and csqrtf_array beside loops of the system
// csqrt and csqrtf and of csqrt_cr_scalar and csqrtf_scalar over the same
// arrays.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "counted.h"
#include "qera_libmc.h"
#include "qera_libmc_fpbits.h"
#include "system_csqrt.h"

namespace {

using cplx = std::complex<double>;

// 16384 inputs (256 KiB) are read in order, which the prefetcher keeps ahead
// of, and are too many for the branch predictor to learn a class's pattern of
// signs by heart, as it would for a short list run over and over.
constexpr std::size_t COUNT = 16384;

// The general case with nothing around it: widen, the squares and their sum,
// two fsqrt, the quotient and the two conversions, inline. |x| in place of x
// keeps one sequence of operations for every quadrant (the x < 0 branch forms
// r - x, the same operation as r + |x|), and the parts are left where they
// fall: no classification, no choice of places, no signs.
inline long double fsqrt(long double x) {
    __asm__("fsqrt" : "+t"(x));
    return x;
}
inline cplx bound(cplx z) {
    const long double xe = __builtin_fabs(z.real());
    const long double ye = z.imag();
    const long double r = fsqrt(xe * xe + ye * ye);
    const long double s = fsqrt((xe + r) * 0.5L);
    return {static_cast<double>(s), static_cast<double>((0.5L * ye) / s)};
}

struct input_class {
    const char* name;
    std::vector<cplx> inputs;
    bool general;              // also measure the bound
    bool clean_flags = false;  // every flag cleared before each pass
};

std::vector<input_class> make_classes() {
    std::mt19937_64 rng(20261218);
    auto magnitude = [&](int lo, int hi) {
        std::uniform_int_distribution<int> e(lo, hi);
        std::uniform_real_distribution<double> m(1.0, 2.0);
        return std::ldexp(m(rng), e(rng));
    };
    auto sign = [&] { return (rng() & 1) ? -1.0 : 1.0; };
    auto fill = [&](auto make) {
        std::vector<cplx> v(COUNT);
        for (auto& z : v) z = make();
        return v;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    std::vector<input_class> c;
    c.push_back({"general_one_quadrant",
                 fill([&] { return cplx(magnitude(-100, 100), magnitude(-100, 100)); }), true});
    c.push_back({"general_random_quadrants",
                 fill([&] {
                     return cplx(sign() * magnitude(-100, 100), sign() * magnitude(-100, 100));
                 }),
                 true});
    c.push_back({"real_axis",
                 fill([&] { return cplx(sign() * magnitude(-100, 100), sign() * 0.0); }), false});
    c.push_back({"imaginary_axis",
                 fill([&] { return cplx(sign() * 0.0, sign() * magnitude(-100, 100)); }), false});
    c.push_back({"infinities_nans", fill([&] {
                     const double f = sign() * magnitude(-100, 100);
                     const cplx cases[] = {{nan, inf},  {nan, -inf}, {-inf, nan}, {inf, nan},
                                           {nan, f},    {f, nan},    {nan, nan},  {-inf, f},
                                           {inf, f},    {f, inf},    {f, -inf},   {-inf, -inf}};
                     return cases[rng() % std::size(cases)];
                 }),
                 false});
    // |x| in [1, 256) and |y| near 2^-1040: the quotient part is subnormal.
    c.push_back({"subnormal_result",
                 fill([&] { return cplx(sign() * magnitude(0, 7), sign() * magnitude(-1045, -1035)); }),
                 false});
    return c;
}

// The classes of csqrt_cr_scalar: those of csqrt_scalar that it shares, the
// very same inputs, and its own.
std::vector<input_class> make_classes_cr(const std::vector<input_class>& scalar) {
    const auto same = [&](const char* name, const char* as) {
        for (const input_class& c : scalar) {
            if (std::string(c.name) == as) {
                return input_class{name, c.inputs, c.general, c.clean_flags};
            }
        }
        std::abort();
    };
    std::mt19937_64 rng(20261220);
    auto sign = [&] { return (rng() & 1) ? -1.0 : 1.0; };
    auto fill = [&](auto make) {
        std::vector<cplx> v(COUNT);
        for (auto& z : v) z = make();
        return v;
    };
    std::uniform_int_distribution<int> below_1000(1, 999);
    std::uniform_int_distribution<std::int64_t> below_2_26(1, (std::int64_t{1} << 26) - 1);
    std::uniform_int_distribution<std::uint64_t> subnormal_bits(1, 0x000F'FFFF'FFFF'FFFF);
    const auto subnormal = [&] { return sign() * __libm_internal_from_bits(subnormal_bits(rng)); };
    std::vector<input_class> c;
    c.push_back(same("cr_general_one_quadrant", "general_one_quadrant"));
    c.push_back(same("cr_general_random_quadrants", "general_random_quadrants"));
    c.push_back({"cr_small_integers",
                 fill([&] { return cplx(sign() * below_1000(rng), sign() * below_1000(rng)); }), false});
    c.push_back(same("cr_imaginary_axis", "imaginary_axis"));
    c.push_back(same("cr_real_axis", "real_axis"));
    // (S + iQ)^2 with S, Q below 2^26: S^2 - Q^2 and 2SQ are below 2^53, so
    // exact, and the root is S + iQ exactly. Timed with every flag cleared
    // before each pass, for ours and the system alike: exact results raise
    // nothing, so the flags stay clear for the whole pass of
    // csqrt_cr_scalar (the system csqrt raises inexact on these inputs, and
    // its pass runs with inexact raised from the first call on).
    c.push_back({"cr_exact_squares", fill([&] {
                     const std::int64_t s = below_2_26(rng);
                     const std::int64_t q = below_2_26(rng);
                     return cplx(static_cast<double>(s * s - q * q), static_cast<double>(2 * s * q));
                 }),
                 false, true});
    // Half with both parts subnormal, half with a subnormal quotient part
    // (|x| in [1, 256), |y| near 2^-1040).
    std::uniform_int_distribution<int> tiny_exponent(-1045, -1035);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    c.push_back({"cr_subnormal_parts", fill([&] {
                     if (rng() & 1) {
                         return cplx(subnormal(), subnormal());
                     }
                     return cplx(sign() * std::ldexp(mantissa(rng), static_cast<int>(rng() % 8)),
                                 sign() * std::ldexp(mantissa(rng), tiny_exponent(rng)));
                 }),
                 false});
    c.push_back(same("cr_infinities_nans", "infinities_nans"));
    return c;
}

template <class F>
void throughput(benchmark::State& state, const input_class& c, F f) {
    const std::vector<cplx>& in = c.inputs;
    for (auto _ : state) {
        if (c.clean_flags) {
            std::feclearexcept(FE_ALL_EXCEPT);
        }
        for (const cplx& z : in) {
            cplx w = f(z);
            benchmark::DoNotOptimize(w);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The same, every call in a directed rounding mode (set once, outside the loop).
template <class F>
void throughput_in(benchmark::State& state, int mode, const input_class& c, F f) {
    std::fesetround(mode);
    throughput(state, c, f);
    std::fesetround(FE_TONEAREST);
}

// Each input is xor-ed with the previous result's bits under a mask that is
// zero at run time but unknown to the compiler: the input is unchanged, yet
// the processor cannot start a call before the previous one has finished.
template <class F>
void latency(benchmark::State& state, const input_class& c, F f) {
    const std::vector<cplx>& in = c.inputs;
    std::uint64_t mask = 0;
    benchmark::DoNotOptimize(mask);
    double re = 0;
    double im = 0;
    for (auto _ : state) {
        if (c.clean_flags) {
            std::feclearexcept(FE_ALL_EXCEPT);
        }
        for (const cplx& z : in) {
            const double x = __libm_internal_from_bits(__libm_internal_bits(z.real()) ^ (__libm_internal_bits(re) & mask));
            const double y = __libm_internal_from_bits(__libm_internal_bits(z.imag()) ^ (__libm_internal_bits(im) & mask));
            const cplx w = f(cplx(x, y));
            re = w.real();
            im = w.imag();
        }
    }
    benchmark::DoNotOptimize(re);
    benchmark::DoNotOptimize(im);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

const auto ours = [](cplx z) { return csqrt_scalar(z); };
const auto ours_cr = [](cplx z) { return csqrt_cr_scalar(z); };
const auto libc = [](cplx z) { return system_csqrt(z); };

// The rounding modes of the rates, named as bench/compare prints them.
constexpr struct {
    int mode;
    const char* name;
} RATE_MODES[] = {{FE_TONEAREST, "nearest"}, {FE_UPWARD, "upward"}, {FE_DOWNWARD, "downward"}, {FE_TOWARDZERO, "towardzero"}};

// In each rounding mode, the share of csqrt_cr_scalar's calls that leave its
// fast path and of those decided by the exact comparison, from the counting
// front on the same inputs; not a timing.
void slow_path_rate_cr(benchmark::State& state, const std::vector<cplx>& in) {
    std::uint64_t slow[std::size(RATE_MODES)] = {};
    std::uint64_t exact[std::size(RATE_MODES)] = {};
    std::uint64_t calls = 0;
    for (auto _ : state) {
        for (std::size_t m = 0; m < std::size(RATE_MODES); ++m) {
            const unsigned long long slow0 = qera_libmc_csqrt_cr_slow_calls;
            const unsigned long long exact0 = qera_libmc_csqrt_cr_exact_decisions;
            std::fesetround(RATE_MODES[m].mode);
            for (const cplx& z : in) {
                cplx w = csqrt_cr_scalar_counted(z);
                benchmark::DoNotOptimize(w);
            }
            std::fesetround(FE_TONEAREST);
            slow[m] += qera_libmc_csqrt_cr_slow_calls - slow0;
            exact[m] += qera_libmc_csqrt_cr_exact_decisions - exact0;
        }
        calls += in.size();
    }
    for (std::size_t m = 0; m < std::size(RATE_MODES); ++m) {
        const std::string mode = RATE_MODES[m].name;
        state.counters["slow_rate_" + mode] = static_cast<double>(slow[m]) / static_cast<double>(calls);
        state.counters["exact_rate_" + mode] = static_cast<double>(exact[m]) / static_cast<double>(calls);
    }
}

// ---- arrays ------------------------------------------------------------------
// An array routine on the path the process runs (QERA_LIBMC_ARRAY_PATH
// forces it; the benchmark context names it as array_path), beside a loop of
// the system routine and one of our scalar routine writing the same output
// array.

template <class T>
struct array_class {
    const char* name;
    std::vector<std::complex<T>> inputs;
    std::size_t per_call;  // elements per call of the array routine; inputs.size() is a multiple
    bool whole;            // one call on all inputs: against the system loop too
    bool directed;         // also timed in the routine's directed modes
};

// The first count inputs of the class named as in classes.
template <class Class>
auto inputs_of(const std::vector<Class>& classes, const char* as, std::size_t count) {
    for (const Class& c : classes) {
        if (std::string(c.name) == as) {
            return decltype(c.inputs)(c.inputs.begin(), c.inputs.begin() + static_cast<std::ptrdiff_t>(count));
        }
    }
    std::abort();
}

// One call on the whole of in.
template <class T>
array_class<T> whole_array(const char* name, std::vector<std::complex<T>> in, bool directed) {
    const std::size_t n = in.size();
    return {name, std::move(in), n, true, directed};
}

// The general classes and the axes on the very inputs of csqrt_cr_scalar's,
// the general case in 1024 elements too (in the first level of cache),
// random bit patterns of finite doubles, and the general case in calls on
// a few elements at a time.
std::vector<array_class<double>> make_classes_array(const std::vector<input_class>& cr) {
    const auto inputs = [&](const char* as, std::size_t count) { return inputs_of(cr, as, count); };
    const auto whole = whole_array<double>;
    std::mt19937_64 rng(20261221);
    // Every exponent field but the largest (infinities and NaNs), so zeros
    // and subnormals as often as any one binade.
    const auto finite = [&] {
        for (;;) {
            const std::uint64_t b = rng();
            if ((b & 0x7FF0'0000'0000'0000) != 0x7FF0'0000'0000'0000) {
                return __libm_internal_from_bits(b);
            }
        }
    };
    std::vector<cplx> range(COUNT);
    for (cplx& z : range) {
        const double x = finite();
        z = cplx(x, finite());
    }
    std::vector<array_class<double>> c;
    c.push_back(whole("array_general_one_quadrant", inputs("cr_general_one_quadrant", COUNT), true));
    c.push_back(whole("array_general_random_quadrants", inputs("cr_general_random_quadrants", COUNT), true));
    c.push_back(whole("array_general_one_quadrant_1024", inputs("cr_general_one_quadrant", 1024), false));
    c.push_back(whole("array_general_random_quadrants_1024", inputs("cr_general_random_quadrants", 1024), false));
    c.push_back(whole("array_whole_range", std::move(range), false));
    c.push_back(whole("array_real_axis", inputs("cr_real_axis", COUNT), false));
    c.push_back(whole("array_imaginary_axis", inputs("cr_imaginary_axis", COUNT), false));
    static const char* const calls[] = {"array_n1", "array_n2", "array_n3", "array_n4",
                                        "array_n5", "array_n6", "array_n7"};
    for (std::size_t n = 1; n <= std::size(calls); ++n) {
        c.push_back({calls[n - 1], inputs("cr_general_random_quadrants", COUNT / n * n), n, false, false});
    }
    return c;
}

// The output escapes and every pass ends with a clobber of memory, so no
// store of any pass can be dropped.
template <class T, class Pass>
void array_throughput(benchmark::State& state, int mode, std::size_t count, Pass pass) {
    std::vector<std::complex<T>> w(count);
    benchmark::DoNotOptimize(w.data());
    std::fesetround(mode);
    for (auto _ : state) {
        pass(w.data());
        benchmark::ClobberMemory();
    }
    std::fesetround(FE_TONEAREST);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

template <class T, class Array>
void array_calls(benchmark::State& state, int mode, const array_class<T>& c, Array array) {
    const std::vector<std::complex<T>>& in = c.inputs;
    array_throughput<T>(state, mode, in.size(), [&](std::complex<T>* w) {
        for (std::size_t i = 0; i < in.size(); i += c.per_call) {
            array(in.data() + i, w + i, c.per_call);
        }
    });
}

template <class T, class F>
void array_loop(benchmark::State& state, int mode, const array_class<T>& c, F f) {
    const std::vector<std::complex<T>>& in = c.inputs;
    array_throughput<T>(state, mode, in.size(), [&](std::complex<T>* w) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            w[i] = f(in[i]);
        }
    });
}

using mode_group = std::pair<int, const char*>;
constexpr mode_group UPWARD{FE_UPWARD, "upward/"};
constexpr mode_group DOWNWARD{FE_DOWNWARD, "downward/"};

// In round to nearest and, for directed classes, in the modes of directed:
// "array" and, for whole arrays, "system"; in round to nearest "scalar" too.
template <class T, class Array, class System, class Scalar>
void register_array_class(const array_class<T>& c, std::initializer_list<mode_group> directed, Array array,
                          System system, Scalar scalar) {
    const std::string n = c.name;
    const array_class<T>* in = &c;
    std::vector<mode_group> modes = {{FE_TONEAREST, "throughput/"}};
    if (c.directed) {
        modes.insert(modes.end(), directed);
    }
    for (const auto& [mode, group] : modes) {
        const std::string at = group + n + "/";
        benchmark::RegisterBenchmark((at + "array").c_str(), [in, mode = mode, array](benchmark::State& s) {
            array_calls(s, mode, *in, array);
        });
        if (c.whole) {
            benchmark::RegisterBenchmark((at + "system").c_str(), [in, mode = mode, system](benchmark::State& s) {
                array_loop(s, mode, *in, system);
            });
        }
        if (mode == FE_TONEAREST) {
            benchmark::RegisterBenchmark((at + "scalar").c_str(), [in, mode = mode, scalar](benchmark::State& s) {
                array_loop(s, mode, *in, scalar);
            });
        }
    }
}

const auto ours_cr_array = [](const cplx* z, cplx* w, std::size_t n) { csqrt_cr_array(z, w, n); };

// ---- binary32 ---------------------------------------------------------------
// csqrtf_scalar beside the C library's csqrtf, the same way.

using cplxf = std::complex<float>;

// The latency chain passes each result to the next call in the register it
// is returned in. Written with std::complex<float>, the compilers move the
// value through the stack as two narrow stores read back by one wide load,
// which the processor cannot forward: a stall of tens of cycles timed as part
// of every call, of either routine. So the chain calls the same two symbols
// declared with __m128, which the ABI passes and returns in the very same
// register (a complex float is the low 8 bytes of xmm0).
extern "C" __m128 csqrtf_scalar_m128(__m128 z) noexcept __asm__("csqrtf_scalar");
extern "C" __m128 system_csqrtf_m128(__m128 z) noexcept __asm__("csqrtf");

struct input_class_f {
    const char* name;
    std::vector<cplxf> inputs;
};

std::vector<input_class_f> make_classes_f() {
    std::mt19937_64 rng(20261219);
    auto magnitude = [&](int lo, int hi) {
        std::uniform_int_distribution<int> e(lo, hi);
        std::uniform_real_distribution<float> m(1.0f, 2.0f);
        return std::ldexp(m(rng), e(rng));
    };
    auto sign = [&] { return (rng() & 1) ? -1.0f : 1.0f; };
    auto fill = [&](auto make) {
        std::vector<cplxf> v(COUNT);
        for (auto& z : v) z = make();
        return v;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<input_class_f> c;
    c.push_back({"f_general_one_quadrant", fill([&] { return cplxf(magnitude(-40, 40), magnitude(-40, 40)); })});
    c.push_back({"f_general_random_quadrants",
                 fill([&] { return cplxf(sign() * magnitude(-40, 40), sign() * magnitude(-40, 40)); })});
    // Half on the real axis, half on the imaginary axis, all signs.
    c.push_back({"f_axes", fill([&] {
                     const float f = sign() * magnitude(-40, 40);
                     const float zero = sign() * 0.0f;
                     return (rng() & 1) ? cplxf(f, zero) : cplxf(zero, f);
                 })});
    c.push_back({"f_infinities_nans", fill([&] {
                     const float f = sign() * magnitude(-40, 40);
                     const cplxf cases[] = {{nan, inf}, {nan, -inf}, {-inf, nan}, {inf, nan}, {nan, f},   {f, nan},
                                            {nan, nan}, {-inf, f},   {inf, f},    {f, inf},   {f, -inf}, {-inf, -inf}};
                     return cases[rng() % std::size(cases)];
                 })});
    return c;
}

template <class F>
void throughput_f(benchmark::State& state, const std::vector<cplxf>& in, F f) {
    for (auto _ : state) {
        for (const cplxf& z : in) {
            cplxf w = f(z);
            benchmark::DoNotOptimize(w);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

template <class F>
void latency_f(benchmark::State& state, const std::vector<cplxf>& in, F f) {
    __m128 mask = _mm_setzero_ps();
    benchmark::DoNotOptimize(mask);
    __m128 previous = _mm_setzero_ps();
    for (auto _ : state) {
        for (const cplxf& z : in) {
            const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&z)));  // both parts
            previous = f(_mm_xor_ps(v, _mm_and_ps(previous, mask)));
        }
    }
    benchmark::DoNotOptimize(previous);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// The share of calls that leave the fast path, and of those that make an
// exact comparison, from the instrumented build of the same source.
void slow_path_rate(benchmark::State& state, const std::vector<cplxf>& in) {
    const unsigned long long slow0 = qera_libmc_csqrtf_slow_calls;
    const unsigned long long exact0 = qera_libmc_csqrtf_exact_decisions;
    std::uint64_t calls = 0;
    for (auto _ : state) {
        for (const cplxf& z : in) {
            cplxf w = csqrtf_scalar_counted(z);
            benchmark::DoNotOptimize(w);
        }
        calls += in.size();
    }
    state.counters["slow_rate"] = static_cast<double>(qera_libmc_csqrtf_slow_calls - slow0) / static_cast<double>(calls);
    state.counters["exact_rate"] =
        static_cast<double>(qera_libmc_csqrtf_exact_decisions - exact0) / static_cast<double>(calls);
}

const auto ours_f = [](const cplxf& z) { return csqrtf_scalar(z); };
const auto libc_f = [](const cplxf& z) { return system_csqrtf(z); };
const auto ours_f_latency = [](__m128 z) { return csqrtf_scalar_m128(z); };
const auto libc_f_latency = [](__m128 z) { return system_csqrtf_m128(z); };
const auto ours_f_array = [](const cplxf* z, cplxf* w, std::size_t n) { csqrtf_array(z, w, n); };

// csqrtf_array's classes: the general classes and the axes on the very
// inputs of csqrtf_scalar's, one call on each whole array.
std::vector<array_class<float>> make_classes_array_f(const std::vector<input_class_f>& f) {
    std::vector<array_class<float>> c;
    c.push_back(whole_array("f_array_general_one_quadrant", inputs_of(f, "f_general_one_quadrant", COUNT), true));
    c.push_back(
        whole_array("f_array_general_random_quadrants", inputs_of(f, "f_general_random_quadrants", COUNT), true));
    c.push_back(whole_array("f_array_axes", inputs_of(f, "f_axes", COUNT), false));
    return c;
}

// One binary64 class against the system csqrt: throughput and latency of
// ours and the system's, and of the bound for the general case.
template <class F>
void register_class(const input_class& c, F ours_f) {
    const std::string n = c.name;
    const input_class* in = &c;
    benchmark::RegisterBenchmark(("throughput/" + n + "/qera").c_str(),
                                 [in, ours_f](benchmark::State& s) { throughput(s, *in, ours_f); });
    benchmark::RegisterBenchmark(("throughput/" + n + "/system").c_str(),
                                 [in](benchmark::State& s) { throughput(s, *in, libc); });
    benchmark::RegisterBenchmark(("latency/" + n + "/qera").c_str(),
                                 [in, ours_f](benchmark::State& s) { latency(s, *in, ours_f); });
    benchmark::RegisterBenchmark(("latency/" + n + "/system").c_str(),
                                 [in](benchmark::State& s) { latency(s, *in, libc); });
    if (c.general) {
        benchmark::RegisterBenchmark(("throughput/" + n + "/bound").c_str(),
                                     [in](benchmark::State& s) { throughput(s, *in, bound); });
        benchmark::RegisterBenchmark(("latency/" + n + "/bound").c_str(),
                                     [in](benchmark::State& s) { latency(s, *in, bound); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<input_class> classes = make_classes();
    for (const input_class& c : classes) {
        register_class(c, ours);
    }
    static const std::vector<input_class> classes_cr = make_classes_cr(classes);
    for (const input_class& c : classes_cr) {
        register_class(c, ours_cr);
        const std::string n = c.name;
        const input_class* in = &c;
        for (const auto& [mode, group] : {std::pair{FE_UPWARD, "upward/"}, std::pair{FE_DOWNWARD, "downward/"}}) {
            benchmark::RegisterBenchmark((group + n + "/qera").c_str(), [in, mode = mode](benchmark::State& s) {
                throughput_in(s, mode, *in, ours_cr);
            });
            benchmark::RegisterBenchmark((group + n + "/system").c_str(), [in, mode = mode](benchmark::State& s) {
                throughput_in(s, mode, *in, libc);
            });
        }
        benchmark::RegisterBenchmark(("rate/" + n + "/qera").c_str(),
                                     [in](benchmark::State& s) { slow_path_rate_cr(s, in->inputs); });
    }
    static const std::vector<array_class<double>> classes_array = make_classes_array(classes_cr);
    for (const array_class<double>& c : classes_array) {
        register_array_class(c, {UPWARD, DOWNWARD}, ours_cr_array, libc, ours_cr);
    }
    static const std::vector<input_class_f> classes_f = make_classes_f();
    for (const input_class_f& c : classes_f) {
        const std::string n = c.name;
        const std::vector<cplxf>* in = &c.inputs;
        benchmark::RegisterBenchmark(("throughput/" + n + "/qera").c_str(),
                                     [in](benchmark::State& s) { throughput_f(s, *in, ours_f); });
        benchmark::RegisterBenchmark(("throughput/" + n + "/system").c_str(),
                                     [in](benchmark::State& s) { throughput_f(s, *in, libc_f); });
        benchmark::RegisterBenchmark(("latency/" + n + "/qera").c_str(),
                                     [in](benchmark::State& s) { latency_f(s, *in, ours_f_latency); });
        benchmark::RegisterBenchmark(("latency/" + n + "/system").c_str(),
                                     [in](benchmark::State& s) { latency_f(s, *in, libc_f_latency); });
        benchmark::RegisterBenchmark(("rate/" + n + "/qera").c_str(),
                                     [in](benchmark::State& s) { slow_path_rate(s, *in); });
    }
    static const std::vector<array_class<float>> classes_array_f = make_classes_array_f(classes_f);
    for (const array_class<float>& c : classes_array_f) {
        register_array_class(c, {UPWARD}, ours_f_array, libc_f, ours_f);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::AddCustomContext("array_path", qera_libmc_array_path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
