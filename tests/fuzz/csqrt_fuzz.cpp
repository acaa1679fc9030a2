// libFuzzer target: both parts as raw bit patterns (16 bytes, real part
// first) and an optional 17th byte choosing the rounding mode; checks what
// must hold for every input.
#include <cfenv>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accuracy.h"
#include "qera_libmc.h"

namespace {

constexpr std::uint64_t SIGN = 0x8000'0000'0000'0000u;
constexpr std::uint64_t QUIET = 0x0008'0000'0000'0000u;

bool is_nan(std::uint64_t b) { return (b & ~SIGN) > 0x7FF0'0000'0000'0000u; }
bool is_snan(std::uint64_t b) { return is_nan(b) && !(b & QUIET); }
bool is_inf(std::uint64_t b) { return (b & ~SIGN) == 0x7FF0'0000'0000'0000u; }
bool is_finite(std::uint64_t b) { return (b & 0x7FF0'0000'0000'0000u) != 0x7FF0'0000'0000'0000u; }
std::uint64_t bits(double v) { return __builtin_bit_cast(std::uint64_t, v); }
double from_bits(std::uint64_t b) { return __builtin_bit_cast(double, b); }

constexpr int MODES[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

struct result {
    std::uint64_t re, im;
    int flags;
};

result call(std::uint64_t x, std::uint64_t y, int mode) {
    volatile double vx = from_bits(x);
    volatile double vy = from_bits(y);
    std::fesetround(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::complex<double> r = csqrt_scalar(std::complex<double>(vx, vy));
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    return {bits(r.real()), bits(r.imag()), flags};
}

[[noreturn]] void fail(const char* what, std::uint64_t x, std::uint64_t y, int mode, const result& r) {
    std::fprintf(stderr, "csqrt(0x%016llx, 0x%016llx) in rounding mode %d: %s; got (0x%016llx, 0x%016llx) flags %#x\n",
                 static_cast<unsigned long long>(x), static_cast<unsigned long long>(y), mode, what,
                 static_cast<unsigned long long>(r.re), static_cast<unsigned long long>(r.im), r.flags);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) {
        return 0;
    }
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, data, 8);
    std::memcpy(&y, data + 8, 8);
    const int mode = MODES[size > 16 ? data[16] % 4 : 0];
    const result r = call(x, y, mode);
    const bool any_nan = is_nan(x) || is_nan(y);

    if (r.flags & (FE_DIVBYZERO | FE_OVERFLOW)) fail("divide-by-zero or overflow raised", x, y, mode, r);
    const bool want_invalid = !is_inf(y) && (is_snan(x) || is_snan(y));
    if (((r.flags & FE_INVALID) != 0) != want_invalid) fail("invalid raised when it should not be, or missing", x, y, mode, r);
    if (!is_nan(r.re) && (r.re & SIGN)) fail("a negative real part", x, y, mode, r);
    for (const std::uint64_t part : {r.re, r.im}) {
        if (is_nan(part) && !((is_nan(x) && part == (x | QUIET)) || (is_nan(y) && part == (y | QUIET)))) {
            fail("a NaN part that is not an input NaN made quiet", x, y, mode, r);
        }
    }
    if (!any_nan) {
        if ((r.im & SIGN) != (y & SIGN)) fail("the imaginary part lacks the sign of y", x, y, mode, r);
        // The directed modes round a negative quotient differently from its
        // negation, so the symmetry is exact under nearest and toward zero.
        if (mode == FE_TONEAREST || mode == FE_TOWARDZERO) {
            const result c = call(x, y ^ SIGN, mode);
            if (c.re != r.re || c.im != (r.im ^ SIGN) || c.flags != r.flags) fail("csqrt(conj z) != conj(csqrt z)", x, y, mode, r);
        }
    }
    if (is_finite(x) && is_finite(y)) {
        static accuracy::oracle o;
        o.compute(from_bits(x), from_bits(y));
        const int root = accuracy::root_index(from_bits(x));
        const double root_limit = accuracy::error_bound(mode, accuracy::ROOT_PART);
        const double quotient_limit = accuracy::error_bound(mode, accuracy::QUOTIENT_PART);
        if (!(o.ulp_error(0, from_bits(r.re)) <= (root == 0 ? root_limit : quotient_limit)) ||
            !(o.ulp_error(1, from_bits(r.im)) <= (root == 1 ? root_limit : quotient_limit))) {
            fail("an error above the ulp bound against MPC", x, y, mode, r);
        }
    }
    return 0;
}
