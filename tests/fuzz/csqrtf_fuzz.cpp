// libFuzzer target for csqrtf_scalar: both parts as raw binary32 patterns
// (8 bytes, real part first) and an optional 9th byte choosing the rounding
// mode. Finite inputs are checked bit for bit, flags included, against the
// correctly rounded root from GNU MPC; the others against the special-value
// rules.
#include <cfenv>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accuracy_float.h"
#include "qera_libmc.h"

namespace {

constexpr std::uint32_t SIGN = 0x8000'0000u;
constexpr std::uint32_t QUIET = 0x0040'0000u;
constexpr std::uint32_t PINF = 0x7F80'0000u;

bool is_nan(std::uint32_t b) { return (b & ~SIGN) > PINF; }
bool is_snan(std::uint32_t b) { return is_nan(b) && !(b & QUIET); }
bool is_inf(std::uint32_t b) { return (b & ~SIGN) == PINF; }
std::uint32_t bits(float v) { return __builtin_bit_cast(std::uint32_t, v); }
float from_bits(std::uint32_t b) { return __builtin_bit_cast(float, b); }

constexpr int MODES[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

struct result {
    std::uint32_t re, im;
    int flags;
    bool operator==(const result&) const = default;
};

result call(std::uint32_t x, std::uint32_t y, int mode) {
    volatile float vx = from_bits(x);
    volatile float vy = from_bits(y);
    std::fesetround(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::complex<float> r = csqrtf_scalar(std::complex<float>(vx, vy));
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    return {bits(r.real()), bits(r.imag()), flags};
}

// The rules for an input with an infinite or NaN part.
result special(std::uint32_t x, std::uint32_t y) {
    if (is_inf(y)) {
        return {PINF, y, 0};
    }
    if (is_nan(x) || is_nan(y)) {
        const int invalid = (is_snan(x) || is_snan(y)) ? FE_INVALID : 0;
        if (is_inf(x)) {
            const std::uint32_t n = y | QUIET;
            return (x & SIGN) ? result{n, PINF, invalid} : result{PINF, n, invalid};
        }
        const std::uint32_t n = (is_nan(x) ? x : y) | QUIET;
        return {n, n, invalid};
    }
    // x infinite, y finite.
    return (x & SIGN) ? result{0, PINF | (y & SIGN), 0} : result{PINF, y & SIGN, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) {
        return 0;
    }
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, data, 4);
    std::memcpy(&y, data + 4, 4);
    const int mode = MODES[size > 8 ? data[8] % 4 : 0];
    const result got = call(x, y, mode);
    result want;
    if (is_nan(x) || is_nan(y) || is_inf(x) || is_inf(y)) {
        want = special(x, y);
    } else {
        static accuracy_float::oracle o;
        o.compute(from_bits(x), from_bits(y));
        want = {bits(o.rounded(0, mode)), bits(o.rounded(1, mode)), o.flags(0, mode) | o.flags(1, mode)};
    }
    if (!(got == want)) {
        std::fprintf(stderr,
                     "csqrtf(0x%08x, 0x%08x) in rounding mode %d: got (0x%08x, 0x%08x) flags %#x, "
                     "want (0x%08x, 0x%08x) flags %#x\n",
                     x, y, mode, got.re, got.im, got.flags, want.re, want.im, want.flags);
        std::abort();
    }
    return 0;
}
