// Measuring csqrt against GNU MPC: classes of inputs that stress a complex
// square root, the exact value of each part, and its error in ulps.
// Shared by the csqrt-accuracy tool and the accuracy tests.
#pragma once

#include <atomic>
#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace accuracy {

// ---- inputs -----------------------------------------------------------------

// A small, fast, reproducible generator (splitmix64); one per sample, seeded
// from the run's seed, the class and the sample's index, so a run's inputs do
// not depend on how the work is shared out between threads.
struct generator {
    std::uint64_t state;
    std::uint64_t next();
    int uniform(int lo, int hi);  // in [lo, hi]
    bool coin() { return next() >> 63; }
};
generator generator_for(std::uint64_t seed, int input_class, std::uint64_t index);

struct input_class {
    const char* name;
    const char* description;
    std::complex<double> (*draw)(generator&);
};

// All four quadrants with random exponents; near the negative real axis;
// near the positive real axis; |x| close to |y|; both parts at the extremes;
// one part subnormal and the other huge.
const std::vector<input_class>& classes();

// A binary64 in [2^e, 2^(e+1)) with a random fraction, e in [-1074, 1023];
// below 2^-1022 it is subnormal.
double with_exponent(generator& g, int e);

// ---- the exact value --------------------------------------------------------

// The square root of one input computed with mpc_sqrt at 256 bits, far more
// than binary64 needs to decide its rounding; one per thread.
class oracle {
public:
    oracle();
    ~oracle();
    oracle(const oracle&) = delete;
    oracle& operator=(const oracle&) = delete;

    void compute(double x, double y);

    // |got - exact| in ulps of binary64 at the exact value's binade (the ulp
    // of the subnormal range, 2^-1074, below 2^-1022). part 0 is the real
    // part, 1 the imaginary part. A NaN or infinite got counts as infinity.
    double ulp_error(int part, double got);

    // The exact part rounded once to binary64 in the given <cfenv> mode.
    double rounded(int part, int fe_mode) const;

private:
    struct impl;
    impl* p_;
};

// ---- bookkeeping ------------------------------------------------------------

// What one routine did on one class under one rounding mode. The worst
// input is the one with the largest error and, among equal errors, the
// smallest index, so that it does not depend on the order the samples were
// measured or merged in (nor on the number of threads).
struct tally {
    double max_error[2] = {0, 0};       // real, imaginary
    double max_part_error[2] = {0, 0};  // root, quotient
    double worst_error = -1;
    std::complex<double> worst_input;
    std::uint64_t worst_index = 0;
    std::uint64_t count = 0;
    std::uint64_t correctly_rounded = 0;  // both parts

    void add(std::complex<double> z, double err_re, double err_im, bool cr, std::uint64_t index = 0);
    void merge(const tally& other);
    double share_correctly_rounded() const { return count ? double(correctly_rounded) / double(count) : 1.0; }
};

// The proven error bounds of csqrt_scalar in ulps, per rounding mode and
// part, derived in doc/csqrt-error-analysis.md and rounded up in the seventh
// decimal. The root part is sqrt((|x| + |z|) / 2), the real part unless x is
// negative; the quotient part is (y / 2) / root, the other one. The search
// tool, the data file of worst cases and the README state these same figures.
constexpr int ROOT_PART = 0;
constexpr int QUOTIENT_PART = 1;
struct mode_bounds {
    int fe_mode;
    const char* name;  // as the csqrt tool and the worst-case file spell it
    double root;
    double quotient;
};
constexpr mode_bounds ERROR_BOUNDS[4] = {
    {FE_TONEAREST, "nearest", 0.5007621, 0.5014649},
    {FE_UPWARD, "upward", 2.0003663, 1.0024415},
    {FE_DOWNWARD, "downward", 1.0010359, 2.0014649},
    {FE_TOWARDZERO, "towardzero", 1.0010359, 1.0000000},
};
double error_bound(int fe_mode, int part);

// Which part of the result (0 real, 1 imaginary) is the root part for a
// given x: the real one, unless x has its sign bit set.
inline int root_index(double x) { return std::signbit(x) ? 1 : 0; }

// In round to nearest at least 99.9 % of results are correctly rounded: a
// statistical figure, checked on the whole of a run.
constexpr double NEAREST_MIN_CORRECTLY_ROUNDED = 0.999;

// Empty when t holds the proven bounds of both parts for fe_mode, otherwise
// what it breaks. These hold for every input, so they are checked per class.
std::string broken_error_bound(const tally& t, int fe_mode);

// The same for the share of correctly rounded results in round to nearest,
// a bound on the whole run: a class of a few thousand inputs can fall below it
// by chance.
std::string broken_share_bound(const tally& t, int fe_mode);

// While standard error is a terminal, a bar of done / total redrawn every
// 200 ms until done reaches total, then wiped; elsewhere it returns at once.
void show_progress(const std::atomic<std::uint64_t>& done, std::uint64_t total);

// A double as a hex float that the csqrt tool reads back exactly.
std::string hex(double v);

}  // namespace accuracy
