// SPDX-License-Identifier: MIT
// csqrt_cr_array against a loop of csqrt_cr_scalar: every element bit for
// bit and the flags visible after the call, in all four rounding modes, on
// the random, path and hard input classes, the directed tables and the
// special values; every length up to three vectors of the widest path, at
// 8-byte alignment and against a guard page; in place and strided; and the
// environment left as the caller set it. CTest runs it once per path
// (QERA_LIBMC_ARRAY_PATH).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cfenv>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "accuracy.h"
#include "accuracy_cr.h"
#include "directed_table.h"
#include "fp_support.h"
#include "observe.h"
#include "qera_libmc.h"

namespace {

using cd = std::complex<double>;

cd from_bits(std::uint64_t x, std::uint64_t y) {
    return {measure::from_bits<double>(x), measure::from_bits<double>(y)};
}

std::string hex(cd z) {
    return fp::hex64(measure::bits_of<double>(z.real())) + ", " + fp::hex64(measure::bits_of<double>(z.imag()));
}

bool same_bits(cd a, cd b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The flags of fn() called with every flag clear, under `mode`.
template <class F>
int flags_of(int mode, F fn) {
    std::fesetround(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    fn();
    const int f = std::fetestexcept(measure::IEEE_FLAGS);
    std::fesetround(FE_TONEAREST);
    return f;
}

// The loop's results and visible flags on z.
struct looped {
    std::vector<cd> w;
    int flags;
};

looped loop_of(const std::vector<cd>& z, int mode) {
    looped r{std::vector<cd>(z.size()), 0};
    r.flags = flags_of(mode, [&] {
        for (std::size_t i = 0; i < z.size(); ++i) {
            volatile double re = z[i].real();
            volatile double im = z[i].imag();
            r.w[i] = csqrt_cr_scalar(cd(re, im));
        }
    });
    return r;
}

// csqrt_cr_array(z) gives the loop's elements and flags, in every mode.
void expect_as_loop(const std::vector<cd>& z, const std::string& what) {
    for (const measure::rounding_mode& m : measure::ROUNDING_MODES) {
        const looped want = loop_of(z, m.mode);
        std::vector<cd> w(z.size());
        const int flags = flags_of(m.mode, [&] { csqrt_cr_array(z.data(), w.data(), z.size()); });
        EXPECT_EQ(flags, want.flags) << what << " under " << m.name << ": array "
                                     << measure::flag_names(flags) << ", loop " << measure::flag_names(want.flags);
        int shown = 0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            if (!same_bits(w[i], want.w[i]) && shown++ < 5) {
                ADD_FAILURE() << what << " under " << m.name << ", element " << i << ": csqrt_cr(" << hex(z[i])
                              << ") is (" << hex(want.w[i]) << "), the array gave (" << hex(w[i]) << ")";
            }
        }
    }
}

// Each element's own flags, through the vector path: the element 17 times
// over (two vectors of the widest path and a tail) raises exactly what one
// csqrt_cr_scalar call on it raises, and gives its result in every place.
void expect_own_flags(const std::vector<cd>& z, const std::string& what) {
    constexpr std::size_t COPIES = 17;
    int failures = 0;
    for (const measure::rounding_mode& m : measure::ROUNDING_MODES) {
        for (const cd e : z) {
            const looped one = loop_of({e}, m.mode);
            const std::vector<cd> copies(COPIES, e);
            std::vector<cd> w(COPIES);
            const int flags = flags_of(m.mode, [&] { csqrt_cr_array(copies.data(), w.data(), COPIES); });
            bool ok = flags == one.flags;
            for (const cd r : w) {
                ok = ok && same_bits(r, one.w[0]);
            }
            if (!ok && failures++ < 5) {
                ADD_FAILURE() << what << " under " << m.name << ": csqrt_cr(" << hex(e) << ") is (" << hex(one.w[0])
                              << ") with " << measure::flag_names(one.flags) << "; 17 copies gave (" << hex(w[0])
                              << ") first, with " << measure::flag_names(flags);
            }
        }
    }
}

std::vector<cd> drawn(const accuracy::input_class& c, int index, std::size_t n) {
    std::vector<cd> z(n);
    for (std::size_t i = 0; i < n; ++i) {
        accuracy::generator g = accuracy::generator_for(20261219, index, i);
        z[i] = c.draw(g);
    }
    return z;
}

// Special values: zeros, infinities, quiet and signalling NaNs, subnormals,
// exact squares, each with both signs.
std::vector<cd> specials() {
    const std::uint64_t parts[] = {
        0x0000'0000'0000'0000, 0x7FF0'0000'0000'0000, 0x7FF8'0000'0000'0001, 0x7FF0'0000'0000'0001,
        0x0000'0000'0000'0001, 0x000F'FFFF'FFFF'FFFF, 0x0010'0000'0000'0000, 0x4010'0000'0000'0000,  // 4
        0x4000'0000'0000'0000, 0x7FEF'FFFF'FFFF'FFFF, 0x3FF0'0000'0000'0000,
    };
    std::vector<cd> z;
    for (const std::uint64_t x : parts) {
        for (const std::uint64_t y : parts) {
            for (const std::uint64_t signs : {0ull, 1ull, 2ull, 3ull}) {
                z.push_back(from_bits(x | (signs & 1) << 63, y | (signs >> 1) << 63));
            }
        }
    }
    return z;
}

std::vector<cd> table_inputs(const char* file) {
    std::vector<cd> z;
    for (const fp::table_row& r : fp::read_table(file, 64)) {
        z.push_back(from_bits(r.x, r.y));
    }
    return z;
}

std::vector<cd> hard_inputs() {
    std::vector<cd> z;
    for (const fp::input_pair& p : fp::read_pairs("csqrt_cr_hard.txt")) {
        z.push_back(from_bits(p.x, p.y));
    }
    return z;
}

// Inputs of every kind, shuffled together, so that vectors mix them.
std::vector<cd> mixed(std::size_t per_class) {
    std::vector<cd> z = specials();
    int index = 0;
    for (const auto* list : {&accuracy::classes(), &accuracy::path_classes(), &accuracy_cr::hard_classes()}) {
        for (const accuracy::input_class& c : *list) {
            const std::vector<cd> part = drawn(c, 100 + index++, per_class);
            z.insert(z.end(), part.begin(), part.end());
        }
    }
    accuracy::generator g = accuracy::generator_for(7, 0, 0);
    for (std::size_t i = z.size(); i > 1; --i) {
        std::swap(z[i - 1], z[g.next() % i]);
    }
    return z;
}

// The path this run was asked for, or a skip when the processor lacks it.
class ArrayPath : public ::testing::Test {
protected:
    void SetUp() override {
        const char* wanted = std::getenv("QERA_LIBMC_ARRAY_PATH");
        if (wanted != nullptr && std::strcmp(wanted, qera_libmc_array_path()) != 0) {
            GTEST_SKIP() << "this processor has no " << wanted << " path (" << qera_libmc_array_path() << " is used)";
        }
    }
};

TEST_F(ArrayPath, IsOneOfTheNamedPaths) {
    const std::string p = qera_libmc_array_path();
    EXPECT_TRUE(p == "avx512" || p == "avx2" || p == "loop") << p;
}

// Arrays of one class each (so that whole vectors take the axis, moderate
// and full-range paths), then all of them mixed.
TEST_F(ArrayPath, EveryClassAsTheLoop) {
    int index = 0;
    for (const auto* list : {&accuracy::classes(), &accuracy::path_classes(), &accuracy_cr::hard_classes()}) {
        for (const accuracy::input_class& c : *list) {
            expect_as_loop(drawn(c, index++, 3000), c.name);
        }
    }
    expect_as_loop(mixed(500), "mixed classes");
    expect_as_loop(specials(), "special values");
    expect_as_loop(table_inputs("csqrt_cr_directed.txt"), "csqrt_cr_directed.txt");
    expect_as_loop(table_inputs("csqrt_directed.txt"), "csqrt_directed.txt");
    expect_as_loop(hard_inputs(), "csqrt_cr_hard.txt");
}

TEST_F(ArrayPath, EachElementRaisesItsOwnFlags) {
    int index = 0;
    for (const auto* list : {&accuracy::classes(), &accuracy::path_classes(), &accuracy_cr::hard_classes()}) {
        for (const accuracy::input_class& c : *list) {
            expect_own_flags(drawn(c, 200 + index++, 40), c.name);
        }
    }
    expect_own_flags(specials(), "special values");
    expect_own_flags(table_inputs("csqrt_cr_directed.txt"), "csqrt_cr_directed.txt");
    expect_own_flags(hard_inputs(), "csqrt_cr_hard.txt");
}

// A flag comes from the elements alone, never from padding or discarded
// lanes: exact elements raise nothing at any length and any place of an
// inexact, tiny or signalling one among them.
TEST_F(ArrayPath, FlagsComeFromTheElementsOnly) {
    const cd exact = from_bits(0x4010'0000'0000'0000, 0);                               // 4: 2 + 0i
    const cd zero = from_bits(0x8000'0000'0000'0000, 0);                                // -0 + 0i
    const cd inexact = from_bits(0x4000'0000'0000'0000, 0x3FF0'0000'0000'0000);         // 2 + i
    const cd tiny = from_bits(0x3FF0'0000'0000'0000, 0x0000'0000'0000'0003);            // 1 + 3 2^-1074 i
    const cd signalling = from_bits(0x7FF0'0000'0000'0001, 0x3FF0'0000'0000'0000);      // sNaN + i
    for (std::size_t n = 0; n <= 48; ++n) {
        std::vector<cd> z(n);
        for (std::size_t i = 0; i < n; ++i) {
            z[i] = i % 2 ? exact : zero;
        }
        std::vector<cd> w(n);
        EXPECT_EQ(flags_of(FE_TONEAREST, [&] { csqrt_cr_array(z.data(), w.data(), n); }), 0) << "n = " << n;
        for (const cd odd : {inexact, tiny, signalling}) {
            for (std::size_t at = 0; at < n; at += 5) {
                std::vector<cd> with = z;
                with[at] = odd;
                expect_as_loop(with, "n = " + std::to_string(n) + ", (" + hex(odd) + ") at " + std::to_string(at));
            }
        }
    }
}

// Memory of `pages` pages followed by one that faults when touched.
struct guarded {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    char* base;
    explicit guarded(std::size_t pages) {
        void* p = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        base = static_cast<char*>(p);
        EXPECT_EQ(mprotect(base + pages * page, page, PROT_NONE), 0);
        end = base + pages * page;
    }
    ~guarded() { munmap(base, end - base + page); }
    char* end;
};

// Every length from 0 to three vectors of eight, the elements ending at a
// guard page, at 16- and at 8-byte alignment, with canaries before them; and
// in place.
TEST_F(ArrayPath, ReadsAndWritesOnlyTheElements) {
    const std::vector<cd> pool = mixed(8);
    guarded in(1), out(1);
    for (const std::size_t misalign : {0u, 8u}) {
        for (std::size_t n = 0; n <= 48; ++n) {
            cd* z = reinterpret_cast<cd*>(in.end - misalign - n * sizeof(cd));
            cd* w = reinterpret_cast<cd*>(out.end - misalign - n * sizeof(cd));
            const std::vector<cd> values(pool.begin() + n, pool.begin() + 2 * n);
            std::memcpy(static_cast<void*>(z), values.data(), n * sizeof(cd));
            const double canary = 12345.0;
            std::memcpy(reinterpret_cast<char*>(w) - 8, &canary, 8);
            csqrt_cr_array(z, w, n);
            const looped want = loop_of(values, FE_TONEAREST);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_TRUE(same_bits(w[i], want.w[i])) << "n = " << n << ", element " << i;
            }
            double after;
            std::memcpy(&after, reinterpret_cast<char*>(w) - 8, 8);
            EXPECT_EQ(after, canary) << "n = " << n;
            csqrt_cr_array(z, z, n);  // in place
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_TRUE(same_bits(z[i], want.w[i])) << "in place, n = " << n << ", element " << i;
            }
        }
    }
}

TEST_F(ArrayPath, InPlaceAsTheLoop) {
    const std::vector<cd> z = mixed(40);
    for (const measure::rounding_mode& m : measure::ROUNDING_MODES) {
        const looped want = loop_of(z, m.mode);
        std::vector<cd> w = z;
        EXPECT_EQ(flags_of(m.mode, [&] { csqrt_cr_array(w.data(), w.data(), w.size()); }), want.flags) << m.name;
        for (std::size_t i = 0; i < z.size(); ++i) {
            ASSERT_TRUE(same_bits(w[i], want.w[i])) << m.name << ", element " << i << ": (" << hex(z[i]) << ")";
        }
    }
}

// Strides of both signs and zero, and strided in place; the elements
// between the strided ones are left alone.
TEST_F(ArrayPath, StridedAsTheLoop) {
    const std::vector<cd> pool = mixed(40);
    struct strides {
        std::ptrdiff_t z, w;
    };
    for (const strides s : {strides{1, 1}, strides{2, 3}, strides{-1, 1}, strides{3, -2}, strides{0, 1}}) {
        for (const std::size_t n : {0u, 1u, 7u, 300u, 1000u}) {
            const std::size_t span = n * 3 + 1;
            std::vector<cd> zbuf(pool.begin(), pool.begin() + span);
            std::vector<cd> wbuf(span, cd(-7.0, -7.0));
            const cd* z = zbuf.data() + (s.z < 0 ? (n == 0 ? 0 : (n - 1) * -s.z) : 0);
            cd* w = wbuf.data() + (s.w < 0 ? (n == 0 ? 0 : (n - 1) * -s.w) : 0);
            std::vector<cd> elements(n);
            for (std::size_t i = 0; i < n; ++i) {
                elements[i] = z[static_cast<std::ptrdiff_t>(i) * s.z];
            }
            const looped want = loop_of(elements, FE_UPWARD);
            const int flags = flags_of(FE_UPWARD, [&] { csqrt_cr_array_strided(z, s.z, w, s.w, n); });
            EXPECT_EQ(flags, want.flags) << "strides " << s.z << ", " << s.w << ", n = " << n;
            std::vector<bool> written(span, false);
            for (std::size_t i = 0; i < n; ++i) {
                const cd* at = w + static_cast<std::ptrdiff_t>(i) * s.w;
                written[at - wbuf.data()] = true;
                EXPECT_TRUE(same_bits(*at, want.w[i])) << "strides " << s.z << ", " << s.w << ", element " << i;
            }
            for (std::size_t k = 0; k < span; ++k) {
                EXPECT_TRUE(written[k] || same_bits(wbuf[k], cd(-7.0, -7.0))) << "place " << k << " was written";
            }
        }
    }
    std::vector<cd> v(pool.begin(), pool.begin() + 900);
    std::vector<cd> elements;
    for (std::size_t i = 0; i < 300; ++i) {
        elements.push_back(v[3 * i]);
    }
    const looped want = loop_of(elements, FE_TONEAREST);
    csqrt_cr_array_strided(v.data(), 3, v.data(), 3, 300);
    for (std::size_t i = 0; i < 300; ++i) {
        EXPECT_TRUE(same_bits(v[3 * i], want.w[i])) << "strided in place, element " << i;
    }
}

// The C++ span form computes the shorter span's length.
TEST_F(ArrayPath, SpanFormTakesTheShorterLength) {
    const std::vector<cd> z(10, cd(2.0, 1.0));
    std::vector<cd> w(6, cd(-1.0, -1.0));
    csqrt_cr_array(std::span<const cd>(z), std::span<cd>(w));
    for (const cd r : w) {
        EXPECT_TRUE(same_bits(r, csqrt_cr_scalar(cd(2.0, 1.0))));
    }
}

// The environment: earlier flags kept, MXCSR and the x87 control word left
// as they were; results that do not depend on flush-to-zero,
// denormals-are-zero or the x87 precision control; and MXCSR's own rounding
// ignored for the x87 control word's, as csqrt_cr_scalar does.
TEST_F(ArrayPath, LeavesTheEnvironmentAsItWas) {
    const std::vector<cd> z = mixed(30);
    const looped nearest = loop_of(z, FE_TONEAREST);
    std::vector<cd> w(z.size());

    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(measure::IEEE_FLAGS);
    const unsigned mxcsr = _mm_getcsr();
    std::uint16_t cw_before, cw_after;
    __asm__ volatile("fnstcw %0" : "=m"(cw_before));
    csqrt_cr_array(z.data(), w.data(), z.size());
    __asm__ volatile("fnstcw %0" : "=m"(cw_after));
    // Controls unchanged; flags only added (the elements' own, in MXCSR).
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mxcsr & ~0x3Fu);
    EXPECT_EQ(_mm_getcsr() & mxcsr & 0x3Fu, mxcsr & 0x3Fu);
    EXPECT_EQ(cw_after, cw_before);
    EXPECT_EQ(std::fetestexcept(measure::IEEE_FLAGS), measure::IEEE_FLAGS);
    std::feclearexcept(FE_ALL_EXCEPT);

    struct setting {
        const char* name;
        unsigned mxcsr;        // ORed into MXCSR
        std::uint16_t x87_pc;  // the x87 precision control, bits 8-9
    };
    for (const setting s : {setting{"flush-to-zero and denormals-are-zero", 0x8040, 3},
                            setting{"MXCSR rounding downward", 0x2000, 3}, setting{"MXCSR toward zero", 0x6000, 3},
                            setting{"x87 precision 24 bits", 0, 0}, setting{"x87 precision 53 bits", 0, 2}}) {
        const unsigned saved = _mm_getcsr();
        std::uint16_t cw;
        __asm__ volatile("fnstcw %0" : "=m"(cw));
        const std::uint16_t changed = static_cast<std::uint16_t>((cw & ~0x0300u) | (s.x87_pc << 8));
        _mm_setcsr(saved | s.mxcsr);
        __asm__ volatile("fldcw %0" : : "m"(changed));
        csqrt_cr_array(z.data(), w.data(), z.size());
        const unsigned mxcsr_after = _mm_getcsr() & ~0x3Fu;
        std::uint16_t cw_now;
        __asm__ volatile("fnstcw %0" : "=m"(cw_now));
        __asm__ volatile("fldcw %0" : : "m"(cw));
        _mm_setcsr(saved);
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(mxcsr_after, (saved | s.mxcsr) & ~0x3Fu) << s.name;
        EXPECT_EQ(cw_now, changed) << s.name;
        for (std::size_t i = 0; i < z.size(); ++i) {
            ASSERT_TRUE(same_bits(w[i], nearest.w[i]))
                << s.name << ", element " << i << ": (" << hex(z[i]) << ") gave (" << hex(w[i]) << "), want ("
                << hex(nearest.w[i]) << ")";
        }
    }
}

}  // namespace
