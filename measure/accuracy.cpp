// Inputs, the exact value from GNU MPC, and errors in ulps.
#include "accuracy.h"

#include <mpc.h>
#include <mpfr.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "input_classes.h"

namespace accuracy {

// ---- inputs -----------------------------------------------------------------

std::uint64_t generator::next() {
    std::uint64_t z = (state += 0x9E37'79B9'7F4A'7C15u);
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9u;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBu;
    return z ^ (z >> 31);
}

int generator::uniform(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
}

generator generator_for(std::uint64_t seed, int input_class, std::uint64_t index) {
    generator g{seed ^ (static_cast<std::uint64_t>(input_class) << 56) ^ (index * 0xD1B5'4A32'D192'ED03u)};
    g.next();
    return g;
}

double with_exponent(generator& g, int e) { return input_classes::with_exponent<double>(g, e); }

const std::vector<input_class>& classes() {
    namespace ic = input_classes;
    static const std::vector<input_class> c = {
        {"quadrants", "all four quadrants, random exponents", ic::quadrants<double>},
        {"near_negative_axis", "x < 0, |y| 1 to 1100 binades below |x|", ic::near_negative_axis<double>},
        {"near_positive_axis", "x > 0, |y| 1 to 1100 binades below |x|", ic::near_positive_axis<double>},
        {"near_diagonal", "|x| within 2^52 ulps of |y|", ic::near_diagonal<double>},
        {"extremes", "each part near the largest finite or subnormal", ic::extremes<double>},
        {"subnormal_and_huge", "one part subnormal, the other huge", ic::subnormal_and_huge<double>},
    };
    return c;
}

// ---- the exact value --------------------------------------------------------

namespace {
constexpr mpfr_prec_t EXACT_BITS = 256;
constexpr mpfr_prec_t SCRATCH_BITS = 2 * EXACT_BITS;

mpfr_rnd_t mpfr_mode(int fe_mode) {
    switch (fe_mode) {
        case FE_UPWARD: return MPFR_RNDU;
        case FE_DOWNWARD: return MPFR_RNDD;
        case FE_TOWARDZERO: return MPFR_RNDZ;
        default: return MPFR_RNDN;
    }
}
}  // namespace

struct oracle::impl {
    mpc_t z;
    mpc_t root;
    mpfr_t diff;
};

oracle::oracle() : p_(new impl) {
    mpc_init2(p_->z, EXACT_BITS);
    mpc_init2(p_->root, EXACT_BITS);
    mpfr_init2(p_->diff, SCRATCH_BITS);
}

oracle::~oracle() {
    mpc_clear(p_->z);
    mpc_clear(p_->root);
    mpfr_clear(p_->diff);
    delete p_;
}

void oracle::compute(double x, double y) {
    mpc_set_d_d(p_->z, x, y, MPC_RNDNN);  // exact
    mpc_sqrt(p_->root, p_->z, MPC_RNDNN);
}

double oracle::ulp_error(int part, double got) {
    if (!std::isfinite(got)) {
        return std::numeric_limits<double>::infinity();
    }
    mpfr_srcptr exact = part ? mpc_imagref(p_->root) : mpc_realref(p_->root);
    if (mpfr_zero_p(exact)) {
        return std::fabs(got) / 0x1p-1074;
    }
    // exact lies in [2^b, 2^(b+1)) with b = mpfr_get_exp - 1.
    const long binade = static_cast<long>(mpfr_get_exp(exact)) - 1;
    const long ulp_exponent = std::max(binade, -1022L) - 52;
    mpfr_set_d(p_->diff, got, MPFR_RNDN);  // exact
    mpfr_sub(p_->diff, p_->diff, exact, MPFR_RNDN);
    mpfr_mul_2si(p_->diff, p_->diff, -ulp_exponent, MPFR_RNDN);
    return std::fabs(mpfr_get_d(p_->diff, MPFR_RNDN));
}

double oracle::rounded(int part, int fe_mode) const {
    mpfr_srcptr exact = part ? mpc_imagref(p_->root) : mpc_realref(p_->root);
    return mpfr_get_d(exact, mpfr_mode(fe_mode));
}

// ---- bookkeeping ------------------------------------------------------------

namespace {
bool worse(double error, std::uint64_t index, double than_error, std::uint64_t than_index) {
    return error > than_error || (error == than_error && index < than_index);
}
}  // namespace

void tally::add(std::complex<double> z, double err_re, double err_im, bool cr, std::uint64_t index) {
    max_error[0] = std::max(max_error[0], err_re);
    max_error[1] = std::max(max_error[1], err_im);
    const int root = root_index(z.real());
    max_part_error[ROOT_PART] = std::max(max_part_error[ROOT_PART], root ? err_im : err_re);
    max_part_error[QUOTIENT_PART] = std::max(max_part_error[QUOTIENT_PART], root ? err_re : err_im);
    const double e = std::max(err_re, err_im);
    if (worse(e, index, worst_error, worst_index)) {
        worst_error = e;
        worst_input = z;
        worst_index = index;
    }
    ++count;
    correctly_rounded += cr;
}

void tally::merge(const tally& o) {
    max_error[0] = std::max(max_error[0], o.max_error[0]);
    max_error[1] = std::max(max_error[1], o.max_error[1]);
    max_part_error[0] = std::max(max_part_error[0], o.max_part_error[0]);
    max_part_error[1] = std::max(max_part_error[1], o.max_part_error[1]);
    if (o.count > 0 && (count == 0 || worse(o.worst_error, o.worst_index, worst_error, worst_index))) {
        worst_error = o.worst_error;
        worst_input = o.worst_input;
        worst_index = o.worst_index;
    }
    count += o.count;
    correctly_rounded += o.correctly_rounded;
}

double error_bound(int fe_mode, int part) {
    for (const auto& b : ERROR_BOUNDS) {
        if (b.fe_mode == fe_mode) {
            return part == ROOT_PART ? b.root : b.quotient;
        }
    }
    return 0;
}

std::string broken_error_bound(const tally& t, int fe_mode) {
    std::string broken;
    for (const int part : {ROOT_PART, QUOTIENT_PART}) {
        const double limit = error_bound(fe_mode, part);
        if (!(t.max_part_error[part] <= limit)) {
            char buf[120];
            std::snprintf(buf, sizeof buf, "%san error of %.7f ulp in the %s part, above %.7f",
                          broken.empty() ? "" : "; ", t.max_part_error[part],
                          part == ROOT_PART ? "root" : "quotient", limit);
            broken += buf;
        }
    }
    return broken;
}

std::string broken_share_bound(const tally& t, int fe_mode) {
    if (fe_mode != FE_TONEAREST || t.share_correctly_rounded() >= NEAREST_MIN_CORRECTLY_ROUNDED) {
        return {};
    }
    char buf[120];
    std::snprintf(buf, sizeof buf, "%.3f %% correctly rounded, below %.1f %%", 100 * t.share_correctly_rounded(),
                  100 * NEAREST_MIN_CORRECTLY_ROUNDED);
    return buf;
}

std::string hex(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

void show_progress(const std::atomic<std::uint64_t>& done, std::uint64_t total) {
    if (!isatty(STDERR_FILENO)) {
        return;
    }
    while (done.load() < total) {
        const double f = double(done.load()) / double(total);
        const int width = 40;
        const int filled = static_cast<int>(f * width);
        std::fprintf(stderr, "\r[%.*s%*s] %5.1f %%", filled, "########################################",
                     width - filled, "", 100 * f);
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::fprintf(stderr, "\r%*s\r", 60, "");
}

}  // namespace accuracy
