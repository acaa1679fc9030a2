// SPDX-License-Identifier: MIT
// Inputs, and the bookkeeping of errors against the limits.
#include "accuracy.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "input_classes.h"

namespace accuracy {

// ---- inputs -----------------------------------------------------------------

std::uint64_t generator::next() {
    // The state advances by a fixed odd step and the output is a bijective mix of it (SplitMix64),
    // so the sequence depends on the starting state alone.
    std::uint64_t z = (state += 0x9E37'79B9'7F4A'7C15u);
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9u;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBu;
    return z ^ (z >> 31);
}

// Both ends are included: uniform(-1, 1) reduces next() modulo 3 to 0, 1 or 2 and returns -1, 0 or
// 1. It needs lo <= hi, and hi - lo + 1 must fit in an int, since that sum is formed before the
// cast.
int generator::uniform(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
}

// Each sample has a generator of its own, fixed by seed, class and index, so one sample can be
// drawn again without those before it and the order of the work does not matter. The class sits in
// the top 8 bits, so classes that differ only above 255 would share streams. The index multiplier
// is odd, so distinct indices give distinct products modulo 2^64.
generator generator_for(std::uint64_t seed, int input_class, std::uint64_t index) {
    generator g{seed ^ (static_cast<std::uint64_t>(input_class) << 56) ^ (index * 0xD1B5'4A32'D192'ED03u)};
    // The first output is dropped; removing this call would change the input that every index
    // stands for.
    g.next();
    return g;
}

double with_exponent(generator& g, int e) { return input_classes::with_exponent<double>(g, e); }

const std::vector<input_class>& classes() {
    namespace ic = input_classes;
    // Built once, on the first call, and kept for the life of the program, so references to it
    // stay valid.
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

const std::vector<input_class>& path_classes() {
    namespace ic = input_classes;
    static const std::vector<input_class> c = {
        {"real_axis", "x normal, y = +-0", ic::real_axis<double>},
        {"real_axis_subnormal", "x subnormal, y = +-0", ic::real_axis_subnormal<double>},
        {"imaginary_axis", "x = +-0, y normal", ic::imaginary_axis<double>},
        {"imaginary_axis_subnormal", "x = +-0, y subnormal", ic::imaginary_axis_subnormal<double>},
        {"axis_squares", "on an axis, the root exact or within 2^-30 ulp of a number or midpoint",
         ic::axis_squares<double>},
        {"subnormal_parts", "both parts subnormal, or one beside a part within 2^+-100", ic::subnormal_parts<double>},
        {"small_squares", "(a + ib)^2 4^k, a and b below 2^15: exact roots", ic::small_squares<double>},
        {"small_integers", "integer parts below 2^10", ic::small_integers<double>},
        {"infinities_nans", "a part infinite or a NaN (quiet or signalling)", ic::infinities_nans<double>},
    };
    return c;
}

// ---- bookkeeping ------------------------------------------------------------

namespace {
// Ties go to the lower index, so the worst sample does not depend on the order of adding or
// merging: with 0.5 ulp at indices 7 and 3, index 3 is kept either way.
bool worse(double error, std::uint64_t index, double than_error, std::uint64_t than_index) {
    return error > than_error || (error == than_error && index < than_index);
}
}  // namespace

void tally::add(std::complex<double> z, double err_re, double err_im, bool cr, std::uint64_t index) {
    max_error[0] = std::max(max_error[0], err_re);
    max_error[1] = std::max(max_error[1], err_im);
    // A nonzero index means that the imaginary part is the root part and the real part the
    // quotient; zero means the reverse.
    const int root = root_index(z.real());
    max_part_error[measure::ROOT_PART] = std::max(max_part_error[measure::ROOT_PART], root ? err_im : err_re);
    max_part_error[measure::QUOTIENT_PART] = std::max(max_part_error[measure::QUOTIENT_PART], root ? err_re : err_im);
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
    // An empty tally has no worst sample to offer, and one that is itself empty takes the other's
    // without comparing against its own initial values.
    if (o.count > 0 && (count == 0 || worse(o.worst_error, o.worst_index, worst_error, worst_index))) {
        worst_error = o.worst_error;
        worst_input = o.worst_input;
        worst_index = o.worst_index;
    }
    count += o.count;
    correctly_rounded += o.correctly_rounded;
}

// Returns an empty string when both parts keep their limits, otherwise one clause per broken
// limit, joined by "; ".
std::string broken_error_bound(const tally& t, int fe_mode, const measure::routine_limits& r) {
    std::string broken;
    for (const int part : {measure::ROOT_PART, measure::QUOTIENT_PART}) {
        const double limit = measure::limit_of(r, fe_mode, part);
        // Written as a negated <= so that a NaN on either side counts as broken; an error equal to
        // the limit passes.
        if (!(t.max_part_error[part] <= limit)) {
            char buf[120];
            std::snprintf(buf, sizeof buf, "%san error of %.7f ulp in the %s part, above %.7f",
                          broken.empty() ? "" : "; ", t.max_part_error[part],
                          part == measure::ROOT_PART ? "root" : "quotient", limit);
            broken += buf;
        }
    }
    return broken;
}

bool shows_share_below(const tally& t, double share) {
    // Under a share p, the number of wrong results is binomial(n, 1 - p);
    // the tally shows a shortfall when P(wrong >= observed) < 1 - confidence.
    const std::uint64_t n = t.count;
    // Cannot wrap, because add and merge never let correctly_rounded exceed count.
    const std::uint64_t wrong = n - t.correctly_rounded;
    const double q = 1 - share;
    if (wrong == 0 || static_cast<double>(wrong) <= q * static_cast<double>(n)) {
        return false;  // at most the expected count: P(wrong >= it) is at least 1/2
    }
    // With a required share of 1 a single wrong result is proof enough, and log(q) below would not
    // be finite.
    if (q <= 0) {
        return true;
    }
    // The upper tail, from `wrong` up; past the mean its terms fall off.
    const double log_q = std::log(q);
    // log1p keeps the precision of log(1 - q) when q is tiny. q is below 1 here, as q >= 1 has
    // already returned at the expected-count test.
    const double log_p = std::log1p(-q);
    // lgamma(n + 1) is log(n!); working in logarithms avoids factorials that overflow a double
    // from 171! on.
    const double lg_n = std::lgamma(static_cast<double>(n) + 1);
    double tail = 0;
    for (std::uint64_t j = wrong; j <= n; ++j) {
        const double k = static_cast<double>(j);
        // One binomial probability, C(n, j) q^j (1 - q)^(n - j). For n = 2, both wrong and a share
        // of 0.5, the only term is exp(log 2 - log 2 - 0 + 2 log 0.5) = 0.25, which is then the
        // whole tail.
        const double term = std::exp(lg_n - std::lgamma(k + 1) - std::lgamma(static_cast<double>(n - j) + 1) +
                                     k * log_q + static_cast<double>(n - j) * log_p);
        tail += term;
        // The terms are falling by now, so one this small relative to the sum is beyond a double's
        // precision and the loop need not run on to n.
        if (term < tail * 1e-17) break;
    }
    return tail < 1 - SHARE_CONFIDENCE;
}

std::string broken_share_bound(const tally& t, int fe_mode, const measure::routine_limits& r) {
    // The share is required in round-to-nearest only; in other modes the result is empty whatever
    // the tally holds.
    if (fe_mode != FE_TONEAREST || !shows_share_below(t, r.nearest_share)) {
        return {};
    }
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "%.3f %% of %llu correctly rounded: at %.0f %% confidence the true share is below %.1f %%",
                  100 * t.share_correctly_rounded(), static_cast<unsigned long long>(t.count),
                  100 * SHARE_CONFIDENCE, 100 * r.nearest_share);
    return buf;
}

}  // namespace accuracy
