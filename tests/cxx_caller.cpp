// SPDX-License-Identifier: MIT
// A C++ caller: std::complex<double> in and out, no cast at the call site.
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qera_libmc.h"

namespace {

// Comparing bit patterns rather than values tells -0 from +0, which == would treat as equal.
std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

using complex_root = std::complex<double> (*)(std::complex<double>) noexcept;

// Returns 0 or 1 so that callers can add results up as a failure count; a mismatch prints both
// parts in hex floating point, which loses no bits.
int check_one(complex_root f, const char* name, std::complex<double> z, std::uint64_t re, std::uint64_t im) {
    const std::complex<double> r = f(z);
    if (bits(r.real()) == re && bits(r.imag()) == im) {
        return 0;
    }
    std::printf("%s(%a, %a) = (%a, %a)\n", name, z.real(), z.imag(), r.real(), r.imag());
    return 1;
}

// Exact roots, which csqrt_scalar and csqrt_cr_scalar give alike.
int check(std::complex<double> z, std::uint64_t re, std::uint64_t im) {
    // The sum runs both routines even when the first one fails.
    return check_one(csqrt_scalar, "csqrt_scalar", z, re, im) + check_one(csqrt_cr_scalar, "csqrt_cr_scalar", z, re, im);
}

}  // namespace

int main() {
    using namespace std::complex_literals;
    int failures = 0;
    failures += check({3.0, 4.0}, 0x4000'0000'0000'0000u, 0x3FF0'0000'0000'0000u);
    failures += check(-3.0 - 4.0i, 0x3FF0'0000'0000'0000u, 0xC000'0000'0000'0000u);
    // The sign of the zero picks the side of the branch cut: -4 - 0i has the root +0 - 2i, where
    // -4 + 0i would give +0 + 2i.
    failures += check(std::complex<double>(-4.0, -0.0), 0, 0xC000'0000'0000'0000u);
    const auto r = csqrt_scalar(2.0i);
    static_assert(std::is_same_v<decltype(r), const std::complex<double>>);
    failures += bits(r.real()) != 0x3FF0'0000'0000'0000u || bits(r.imag()) != 0x3FF0'0000'0000'0000u;
    static_assert(noexcept(csqrt_scalar(r)));
    const auto cr = csqrt_cr_scalar(2.0i);
    static_assert(std::is_same_v<decltype(cr), const std::complex<double>>);
    static_assert(noexcept(csqrt_cr_scalar(cr)));
    failures += cr != r;
    const auto f = csqrtf_scalar(std::complex<float>(-3.0f, 4.0f));
    static_assert(std::is_same_v<decltype(f), const std::complex<float>>);
    failures += f.real() != 1.0f || f.imag() != 2.0f;
    // Rounded once: sqrt(1 + 3 2^-52) to nearest is 1 + 2^-52.
    const auto c = csqrt_cr_scalar(std::complex<double>(0.0, 0x1.0000000000003p+1));
    static_assert(std::is_same_v<decltype(c), const std::complex<double>>);
    static_assert(noexcept(csqrt_cr_scalar(c)));
    // The root's parts are sqrt(y/2), just below 1 + 1.5 2^-52, the midpoint of two doubles.
    // Rounding first to a 64-bit significand would land on that midpoint, and the tie would then
    // go to even, 1 + 2^-51.
    failures += bits(c.real()) != 0x3FF0'0000'0000'0001u || bits(c.imag()) != 0x3FF0'0000'0000'0001u;
    // The arrays on std::complex, in place.
    std::complex<double> z[2] = {{3.0, 4.0}, 2.0i};
    csqrt_cr_array(z, z, 2);
    // The operand of noexcept is not evaluated, so z is not rooted a second time.
    static_assert(noexcept(csqrt_cr_array(z, z, 2)));
    failures += z[0] != std::complex<double>(2.0, 1.0) || z[1] != r;
    csqrt_cr_array_strided(z, 1, z, 1, 0);
    std::complex<float> zf[1] = {{-3.0f, 4.0f}};
    csqrtf_array(zf, zf, 1);
    csqrtf_array_strided(zf, 1, zf, 1, 0);
    // Checked after the zero-count call, so a stray write by it to zf[0] would show here too.
    failures += zf[0] != f;
    std::printf("%s\n", failures ? "C++ caller: FAILED" : "C++ caller: ok");
    return failures != 0;
}
