// SPDX-License-Identifier: MIT
// The processor's maker and family, from CPUID, for the choices of code path
// that depend on them.
#ifndef QERA_LIBMC_CPU_H
#define QERA_LIBMC_CPU_H

#include <cpuid.h>

namespace qera {

enum class maker { intel, amd, other };

struct processor {
    maker made_by = maker::other;
    unsigned family = 0;  // the displayed family: base, plus extended when base is 0xF
};

inline processor this_processor() {
    processor p;
    unsigned a, b, c, d;
    if (__get_cpuid(0, &a, &b, &c, &d) == 0) {
        return p;
    }
    // The maker's name in EBX, EDX, ECX.
    if (b == 0x756E'6547u && d == 0x4965'6E69u && c == 0x6C65'746Eu) {  // GenuineIntel
        p.made_by = maker::intel;
    } else if ((b == 0x6874'7541u && d == 0x6974'6E65u && c == 0x444D'4163u) ||  // AuthenticAMD
               (b == 0x6F67'7948u && d == 0x6E65'476Eu && c == 0x656E'6975u)) {  // HygonGenuine
        p.made_by = maker::amd;
    }
    if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
        const unsigned base = (a >> 8) & 0xF;
        p.family = base == 0xF ? base + ((a >> 20) & 0xFF) : base;
    }
    return p;
}

}  // namespace qera

#endif  // QERA_LIBMC_CPU_H
