/* SPDX-License-Identifier: MIT */
/* Built and run at configure time, in C and in C++, with the user's flags
 * followed by the project's own: it does not compile when the project's
 * floating-point options failed to undo a fast-math mode, and it exits with 1
 * when the link added start-up code that sets flush-to-zero (MXCSR bit 15)
 * or denormals-are-zero (bit 6). With QERA_LIBMC_START_UP_ONLY, built with
 * a parent project's flags alone, it asks only the second question. */
#if !defined(QERA_LIBMC_START_UP_ONLY) && \
    (defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__))
#  error "a fast-math mode is still in effect"
#endif

int main(void) {
    unsigned int mxcsr;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    return (mxcsr & 0x8040u) != 0;
}
