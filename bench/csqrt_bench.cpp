// Benchmarks of csqrt_scalar beside the C library's csqrt, on the same inputs,
// per class of input, as throughput (independent calls) and latency (each
// call fed by the one before), plus the bare arithmetic of the general case
// as a bound that no implementation of this algorithm can beat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qera_libmc.h"
#include "system_csqrt.h"

namespace {

using cplx = std::complex<double>;

std::uint64_t bits(double x) { return __builtin_bit_cast(std::uint64_t, x); }
double from_bits(std::uint64_t b) { return __builtin_bit_cast(double, b); }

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
    bool general;  // also measure the bound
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

template <class F>
void throughput(benchmark::State& state, const std::vector<cplx>& in, F f) {
    for (auto _ : state) {
        for (const cplx& z : in) {
            cplx w = f(z);
            benchmark::DoNotOptimize(w);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// Each input is xor-ed with the previous result's bits under a mask that is
// zero at run time but unknown to the compiler: the input is unchanged, yet
// the processor cannot start a call before the previous one has finished.
template <class F>
void latency(benchmark::State& state, const std::vector<cplx>& in, F f) {
    std::uint64_t mask = 0;
    benchmark::DoNotOptimize(mask);
    double re = 0;
    double im = 0;
    for (auto _ : state) {
        for (const cplx& z : in) {
            const double x = from_bits(bits(z.real()) ^ (bits(re) & mask));
            const double y = from_bits(bits(z.imag()) ^ (bits(im) & mask));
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
const auto libc = [](cplx z) { return system_csqrt(z); };

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<input_class> classes = make_classes();
    for (const input_class& c : classes) {
        const std::string n = c.name;
        const std::vector<cplx>* in = &c.inputs;
        benchmark::RegisterBenchmark(("throughput/" + n + "/qera").c_str(),
                                     [in](benchmark::State& s) { throughput(s, *in, ours); });
        benchmark::RegisterBenchmark(("throughput/" + n + "/system").c_str(),
                                     [in](benchmark::State& s) { throughput(s, *in, libc); });
        benchmark::RegisterBenchmark(("latency/" + n + "/qera").c_str(),
                                     [in](benchmark::State& s) { latency(s, *in, ours); });
        benchmark::RegisterBenchmark(("latency/" + n + "/system").c_str(),
                                     [in](benchmark::State& s) { latency(s, *in, libc); });
        if (c.general) {
            benchmark::RegisterBenchmark(("throughput/" + n + "/bound").c_str(),
                                         [in](benchmark::State& s) { throughput(s, *in, bound); });
            benchmark::RegisterBenchmark(("latency/" + n + "/bound").c_str(),
                                         [in](benchmark::State& s) { latency(s, *in, bound); });
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
