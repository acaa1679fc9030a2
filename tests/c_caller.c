/* SPDX-License-Identifier: MIT */
/* A C11 caller: double complex in, double complex out. */
#include <complex.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "qera_libmc.h"

static uint64_t bits(double x) {
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

/* x + iy with signed zeros kept (x + y*I would turn -0 into +0 in the real
 * part). C11's CMPLX does this, but not every C library offers it with every
 * compiler; a complex value is laid out as an array of its two parts. */
static double complex make(double x, double y) {
    union {
        double complex z;
        double parts[2];
    } u;
    u.parts[0] = x;
    u.parts[1] = y;
    return u.z;
}

typedef double complex (*complex_root)(double complex);

/* Both double routines through the same pointer type: a declaration of
 * either that is not double complex in and out would not compile here. */
static int check_one(complex_root f, const char *name, double complex z, uint64_t re, uint64_t im) {
    const double complex r = f(z);
    if (bits(creal(r)) == re && bits(cimag(r)) == im) {
        return 0;
    }
    printf("%s(%a, %a) = (%a, %a), want (0x%016llx, 0x%016llx)\n", name, creal(z), cimag(z), creal(r), cimag(r),
           (unsigned long long)re, (unsigned long long)im);
    return 1;
}

/* Exact roots, which csqrt_scalar and csqrt_cr_scalar give alike. */
static int check(double complex z, uint64_t re, uint64_t im) {
    return check_one(csqrt_scalar, "csqrt_scalar", z, re, im) + check_one(csqrt_cr_scalar, "csqrt_cr_scalar", z, re, im);
}

/* The same for csqrtf_scalar with float complex. */
static uint32_t bits32(float x) {
    uint32_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

static int checkf(float x, float y, uint32_t re, uint32_t im) {
    union {
        float complex z;
        float parts[2];
    } u;
    u.parts[0] = x;
    u.parts[1] = y;
    const float complex r = csqrtf_scalar(u.z);
    if (bits32(crealf(r)) == re && bits32(cimagf(r)) == im) {
        return 0;
    }
    printf("csqrtf_scalar(%a, %a) = (%a, %a), want (0x%08x, 0x%08x)\n", (double)x, (double)y, (double)crealf(r),
           (double)cimagf(r), (unsigned)re, (unsigned)im);
    return 1;
}

/* The same for csqrt_cr_scalar. */
static int check_cr(double complex z, uint64_t re, uint64_t im) {
    const double complex r = csqrt_cr_scalar(z);
    if (bits(creal(r)) == re && bits(cimag(r)) == im) {
        return 0;
    }
    printf("csqrt_cr_scalar(%a, %a) = (%a, %a), want (0x%016llx, 0x%016llx)\n", creal(z), cimag(z), creal(r),
           cimag(r), (unsigned long long)re, (unsigned long long)im);
    return 1;
}

int main(void) {
    int failures = 0;
    failures += checkf(3.0f, 4.0f, 0x40000000u, 0x3f800000u);
    failures += checkf(-3.0f, -4.0f, 0x3f800000u, 0xc0000000u);
    failures += checkf(-4.0f, -0.0f, 0x00000000u, 0xc0000000u);
    failures += check(make(3.0, 4.0), 0x4000000000000000u, 0x3ff0000000000000u);
    failures += check(make(-3.0, -4.0), 0x3ff0000000000000u, 0xc000000000000000u);
    failures += check(make(-4.0, -0.0), 0x0000000000000000u, 0xc000000000000000u);
    failures += check(make(0.0, 2.0), 0x3ff0000000000000u, 0x3ff0000000000000u);
    failures += check_cr(make(-3.0, -4.0), 0x3ff0000000000000u, 0xc000000000000000u);
    /* sqrt(1 + 3 2^-52) rounded once to nearest, on the imaginary axis. */
    failures += check_cr(make(0.0, 0x1.0000000000003p+1), 0x3ff0000000000001u, 0x3ff0000000000001u);
    {
        /* The arrays, in place: each element as its scalar routine gives it. */
        double complex z[3] = {make(3.0, 4.0), make(-3.0, -4.0), make(0.0, 0x1.0000000000003p+1)};
        csqrt_cr_array(z, z, 3);
        failures += bits(creal(z[0])) != 0x4000000000000000u || bits(cimag(z[1])) != 0xc000000000000000u;
        failures += bits(creal(z[2])) != 0x3ff0000000000001u;
        csqrt_cr_array_strided(z, 2, z, 2, 2); /* z[0] and z[2] */
        failures += bits(creal(z[2])) != bits(creal(csqrt_cr_scalar(make(0x1.0000000000001p+0, 0x1.0000000000001p+0))));
        float complex f[2];
        memset(f, 0, sizeof f);
        csqrtf_array(f, f, 2);
        failures += crealf(f[0]) != 0.0f;
        csqrtf_array_strided(f, -1, f + 1, 1, 1);
        failures += qera_libmc_array_path()[0] == '\0';
    }
    failures += bits(sqrt_scalar(16.0)) != 0x4010000000000000u;
    failures += bits((double)sqrtl_scalar(16.0L)) != 0x4010000000000000u;
    failures += bits(fabs_scalar(-2.0)) != 0x4000000000000000u;
    failures += bits(copysign_scalar(2.0, -0.0)) != 0xc000000000000000u;
    printf("%s\n", failures ? "C caller: FAILED" : "C caller: ok");
    return failures != 0;
}
