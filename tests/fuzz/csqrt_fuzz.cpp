// SPDX-License-Identifier: MIT
// libFuzzer target: both parts as raw bit patterns (16 bytes, real part
// first) and an optional 17th byte choosing the rounding mode; csqrt_scalar
// must match the step-by-step reference bit for bit, both parts and all five
// flags, and stay within its ulp bounds against MPC.
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "accuracy.h"
#include "fp_support.h"
#include "fuzz_input.h"
#include "oracle.h"
#include "reference_csqrt.h"

namespace {

[[noreturn]] void fail(const char* what, std::uint64_t x, std::uint64_t y, int mode, const measure::outcome<double>& got,
                       const measure::outcome<double>* want) {
    std::fprintf(stderr, "csqrt(%s, %s) under %s: %s\n  got  %s\n", fp::hex64(x).c_str(), fp::hex64(y).c_str(),
                 measure::mode_name(mode), what, measure::describe(got).c_str());
    if (want) {
        std::fprintf(stderr, "  want %s\n", measure::describe(*want).c_str());
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto in = fuzz::decode<double>(data, size);
    if (!in) {
        return 0;
    }
    const double dx = in->z.real();
    const double dy = in->z.imag();
    const int mode = in->mode;

    // Both observed the same way: clean flags, the drawn mode, the operands
    // through volatile; the five IEEE flags compared (not the x86
    // denormal-operand flag, which is outside them).
    const measure::outcome<double> got = fp::observe_library(dx, dy, mode);
    const measure::outcome<double> want = measure::observe(reference_csqrt, dx, dy, mode);
    if (got != want) {
        fail("differs from the reference", in->x, in->y, mode, got, &want);
    }
    // The reference shares the algorithm; MPC does not.
    if (in->finite) {
        static measure::oracle<double> o;
        o.compute(dx, dy);
        const int root = accuracy::root_index(dx);
        const double root_limit = measure::limit_of(measure::CSQRT_LIMITS, mode, measure::ROOT_PART);
        const double quotient_limit = measure::limit_of(measure::CSQRT_LIMITS, mode, measure::QUOTIENT_PART);
        if (!(o.ulp_error(0, measure::from_bits<double>(got.re)) <= (root == 0 ? root_limit : quotient_limit)) ||
            !(o.ulp_error(1, measure::from_bits<double>(got.im)) <= (root == 1 ? root_limit : quotient_limit))) {
            fail("an error above the ulp bound against MPC", in->x, in->y, mode, got, nullptr);
        }
    }
    return 0;
}
