// SPDX-License-Identifier: MIT
// csqrt_cr_array and csqrtf_array against loops of csqrt_cr_scalar and
// csqrtf_scalar: every element bit for bit and the flags visible after the
// call, in all four rounding modes, on the random, path and hard input
// classes, the directed tables and the special values; every length up to
// three vectors of the widest path, at the element's alignment and against a
// guard page; in place and strided; and the environment left as the caller
// set it. CTest runs it once per path (QERA_LIBMC_ARRAY_PATH).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cfenv>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "accuracy.h"
#include "accuracy_cr.h"
#include "accuracy_float.h"
#include "arrays.h"
#include "directed_table.h"
#include "fp_support.h"
#include "observe.h"
#include "qera_libmc.h"

namespace {

// What the tests need of each array routine beyond its forms: its span
// form, its input classes and data files, and special parts as bit patterns.
template <class T>
struct subject;

template <>
struct subject<double> : measure::array_routine<double> {
    static constexpr int WIDTH = 64;
    static void span(std::span<const std::complex<double>> z, std::span<std::complex<double>> w) {
        csqrt_cr_array(z, w);
    }
    static std::vector<std::vector<std::complex<double>>> classes(std::size_t n, int seed);
    static constexpr const char* TABLES[] = {"csqrt_cr_directed.txt", "csqrt_directed.txt"};
    static constexpr const char* HARD = "csqrt_cr_hard.txt";
    // 0, inf, a quiet and a signalling NaN, the least and the largest
    // subnormal, the least normal, 4, 2, the largest finite, 1.
    static constexpr bits PARTS[] = {0x0000'0000'0000'0000, 0x7FF0'0000'0000'0000, 0x7FF8'0000'0000'0001,
                                     0x7FF0'0000'0000'0001, 0x0000'0000'0000'0001, 0x000F'FFFF'FFFF'FFFF,
                                     0x0010'0000'0000'0000, 0x4010'0000'0000'0000, 0x4000'0000'0000'0000,
                                     0x7FEF'FFFF'FFFF'FFFF, 0x3FF0'0000'0000'0000};
    static constexpr bits SIGN = 0x8000'0000'0000'0000;
};

template <>
struct subject<float> : measure::array_routine<float> {
    static constexpr int WIDTH = 32;
    static void span(std::span<const std::complex<float>> z, std::span<std::complex<float>> w) { csqrtf_array(z, w); }
    static std::vector<std::vector<std::complex<float>>> classes(std::size_t n, int seed);
    static constexpr const char* TABLES[] = {"csqrtf_directed.txt"};
    static constexpr const char* HARD = "csqrtf_hard.txt";
    static constexpr bits PARTS[] = {0x0000'0000, 0x7F80'0000, 0x7FC0'0001, 0x7F80'0001, 0x0000'0001, 0x007F'FFFF,
                                     0x0080'0000, 0x4080'0000, 0x4000'0000, 0x7F7F'FFFF, 0x3F80'0000};
    static constexpr bits SIGN = 0x8000'0000;
};

// n inputs of each class of `lists`, one array per class.
template <class T, class... Lists>
std::vector<std::vector<std::complex<T>>> drawn(std::size_t n, int seed, const Lists&... lists) {
    std::vector<std::vector<std::complex<T>>> out;
    int index = 0;
    const auto add = [&](const auto& list) {
        for (const auto& c : list) {
            std::vector<std::complex<T>> z(n);
            for (std::size_t i = 0; i < n; ++i) {
                accuracy::generator g = accuracy::generator_for(static_cast<std::uint64_t>(seed), index, i);
                z[i] = c.draw(g);
            }
            ++index;
            out.push_back(std::move(z));
        }
    };
    (add(lists), ...);
    return out;
}

std::vector<std::vector<std::complex<double>>> subject<double>::classes(std::size_t n, int seed) {
    return drawn<double>(n, seed, accuracy::classes(), accuracy::path_classes(), accuracy_cr::hard_classes());
}

std::vector<std::vector<std::complex<float>>> subject<float>::classes(std::size_t n, int seed) {
    return drawn<float>(n, seed, accuracy_float::classes(), accuracy_float::path_classes(),
                        accuracy_float::hard_classes());
}

template <class T>
std::complex<T> from_bits(typename subject<T>::bits x, typename subject<T>::bits y) {
    return {measure::from_bits<T>(x), measure::from_bits<T>(y)};
}

using measure::flags_of;
using measure::hex;
using measure::same_bits;

// The loop's results and visible flags on z.
template <class T>
struct looped {
    std::vector<std::complex<T>> w;
    int flags;
};

template <class T>
looped<T> loop_of(const std::vector<std::complex<T>>& z, int mode) {
    looped<T> r{std::vector<std::complex<T>>(z.size()), 0};
    r.flags = flags_of(mode, [&] { measure::scalar_loop(z.data(), r.w.data(), z.size()); });
    return r;
}

// The array gives the loop's elements and flags, in every mode.
template <class T>
void expect_as_loop(const std::vector<std::complex<T>>& z, const std::string& what) {
    for (const measure::rounding_mode& m : measure::ROUNDING_MODES) {
        const looped<T> want = loop_of(z, m.mode);
        std::vector<std::complex<T>> w(z.size());
        const int flags = flags_of(m.mode, [&] { subject<T>::array(z.data(), w.data(), z.size()); });
        EXPECT_EQ(flags, want.flags) << what << " under " << m.name << ": array " << measure::flag_names(flags)
                                     << ", loop " << measure::flag_names(want.flags);
        int shown = 0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            if (!same_bits(w[i], want.w[i]) && shown++ < 5) {
                ADD_FAILURE() << what << " under " << m.name << ", element " << i << ": (" << hex(z[i])
                              << ") gives (" << hex(want.w[i]) << "), the array (" << hex(w[i]) << ")";
            }
        }
    }
}

// Each element's own flags, through the vector path: the element 17 times
// over (two vectors of the widest path and a tail) raises exactly what one
// scalar call on it raises, and gives its result in every place.
template <class T>
void expect_own_flags(const std::vector<std::complex<T>>& z, const std::string& what) {
    int failures = 0;
    for (const measure::rounding_mode& m : measure::ROUNDING_MODES) {
        for (const std::complex<T> e : z) {
            const looped<T> one = loop_of(std::vector<std::complex<T>>{e}, m.mode);
            std::complex<T> r;
            const int flags = flags_of(m.mode, [&] { r = measure::through_copies(e); });
            if ((flags != one.flags || !same_bits(r, one.w[0])) && failures++ < 5) {
                ADD_FAILURE() << what << " under " << m.name << ": (" << hex(e) << ") gives (" << hex(one.w[0])
                              << ") with " << measure::flag_names(one.flags) << "; 17 copies gave (" << hex(r)
                              << ") with " << measure::flag_names(flags);
            }
        }
    }
}

// Special values: zeros, infinities, quiet and signalling NaNs, subnormals,
// exact squares, with every sign.
template <class T>
std::vector<std::complex<T>> specials() {
    using S = subject<T>;
    std::vector<std::complex<T>> z;
    for (const auto x : S::PARTS) {
        for (const auto y : S::PARTS) {
            for (const unsigned signs : {0u, 1u, 2u, 3u}) {
                z.push_back(from_bits<T>(x | (signs & 1u ? S::SIGN : 0), y | (signs & 2u ? S::SIGN : 0)));
            }
        }
    }
    return z;
}

// The inputs of the routine's directed tables and of its kept hard cases.
template <class T>
std::vector<std::complex<T>> data_inputs() {
    using S = subject<T>;
    std::vector<std::complex<T>> z;
    for (const char* file : S::TABLES) {
        for (const fp::table_row& r : fp::read_table(file, S::WIDTH)) {
            z.push_back(from_bits<T>(static_cast<typename S::bits>(r.x), static_cast<typename S::bits>(r.y)));
        }
    }
    if (S::HARD != nullptr) {
        for (const fp::input_pair& p : fp::read_pairs(S::HARD)) {
            z.push_back(from_bits<T>(static_cast<typename S::bits>(p.x), static_cast<typename S::bits>(p.y)));
        }
    }
    return z;
}

// Inputs of every kind, shuffled together, so that vectors mix them.
template <class T>
std::vector<std::complex<T>> mixed(std::size_t per_class) {
    std::vector<std::complex<T>> z = specials<T>();
    for (const auto& c : subject<T>::classes(per_class, 100)) {
        z.insert(z.end(), c.begin(), c.end());
    }
    accuracy::generator g = accuracy::generator_for(7, 0, 0);
    for (std::size_t i = z.size(); i > 1; --i) {
        std::swap(z[i - 1], z[g.next() % i]);
    }
    return z;
}

// The path this run was asked for, or a skip when the processor lacks it.
template <class T>
class ArrayPath : public ::testing::Test {
protected:
    void SetUp() override {
        const char* wanted = std::getenv("QERA_LIBMC_ARRAY_PATH");
        if (wanted != nullptr && std::strcmp(wanted, qera_libmc_array_path()) != 0) {
            GTEST_SKIP() << "this processor has no " << wanted << " path (" << qera_libmc_array_path() << " is used)";
        }
    }
};

using Elements = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ArrayPath, Elements);

TYPED_TEST(ArrayPath, IsOneOfTheNamedPaths) {
    const std::string p = qera_libmc_array_path();
    EXPECT_TRUE(p == "avx512" || p == "avx512-256" || p == "avx2" || p == "loop") << p;
}

// Arrays of one class each (so that whole vectors take the axis, moderate
// and full-range paths), then all of them mixed, the special values and the
// data files.
TYPED_TEST(ArrayPath, EveryClassAsTheLoop) {
    using T = TypeParam;
    int index = 0;
    for (const auto& c : subject<T>::classes(3000, 1)) {
        expect_as_loop(c, "class " + std::to_string(index++));
    }
    expect_as_loop(mixed<T>(500), "mixed classes");
    expect_as_loop(specials<T>(), "special values");
    expect_as_loop(data_inputs<T>(), "the data files");
}

TYPED_TEST(ArrayPath, EachElementRaisesItsOwnFlags) {
    using T = TypeParam;
    int index = 0;
    for (const auto& c : subject<T>::classes(40, 2)) {
        expect_own_flags(c, "class " + std::to_string(index++));
    }
    expect_own_flags(specials<T>(), "special values");
    expect_own_flags(data_inputs<T>(), "the data files");
}

// A flag comes from the elements alone, never from padding or discarded
// lanes: exact elements raise nothing at any length, and an inexact, tiny
// or signalling one among them raises its own at any place.
TYPED_TEST(ArrayPath, FlagsComeFromTheElementsOnly) {
    using T = TypeParam;
    const std::complex<T> exact(4, 0);
    const std::complex<T> zero(-0.0, 0);
    const std::complex<T> inexact(2, 1);
    const std::complex<T> tiny(1, 3 * std::numeric_limits<T>::denorm_min());
    const std::complex<T> signalling(std::numeric_limits<T>::signaling_NaN(), 1);
    for (std::size_t n = 0; n <= 48; ++n) {
        std::vector<std::complex<T>> z(n);
        for (std::size_t i = 0; i < n; ++i) {
            z[i] = i % 2 ? exact : zero;
        }
        std::vector<std::complex<T>> w(n);
        EXPECT_EQ(flags_of(FE_TONEAREST, [&] { subject<T>::array(z.data(), w.data(), n); }), 0) << "n = " << n;
        for (const std::complex<T> odd : {inexact, tiny, signalling}) {
            for (std::size_t at = 0; at < n; at += 5) {
                std::vector<std::complex<T>> with = z;
                with[at] = odd;
                expect_as_loop(with, "n = " + std::to_string(n) + ", (" + hex(odd) + ") at " + std::to_string(at));
            }
        }
    }
}

// Memory of `pages` pages followed by one that faults when touched.
struct guarded {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t pages;
    char* base;
    char* end;
    explicit guarded(std::size_t n) : pages(n) {
        void* p = mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        base = static_cast<char*>(p);
        EXPECT_EQ(mprotect(base + pages * page, page, PROT_NONE), 0);
        end = base + pages * page;
    }
    ~guarded() { munmap(base, (pages + 1) * page); }
};

// Every length from 0 to three vectors of sixteen, the elements ending at a
// guard page, at twice and at once the part's alignment, with a canary
// before them; and in place.
TYPED_TEST(ArrayPath, ReadsAndWritesOnlyTheElements) {
    using T = TypeParam;
    using C = std::complex<T>;
    const std::vector<C> pool = mixed<T>(8);
    ASSERT_GE(pool.size(), 96u);
    guarded in(1), out(1);
    for (const std::size_t misalign : {std::size_t{0}, sizeof(T)}) {
        for (std::size_t n = 0; n <= 48; ++n) {
            C* z = reinterpret_cast<C*>(in.end - misalign - n * sizeof(C));
            C* w = reinterpret_cast<C*>(out.end - misalign - n * sizeof(C));
            const std::vector<C> values(pool.begin() + n, pool.begin() + 2 * n);
            if (n != 0) {
                std::memcpy(static_cast<void*>(z), values.data(), n * sizeof(C));
            }
            const T canary = 12345;
            std::memcpy(reinterpret_cast<char*>(w) - sizeof(T), &canary, sizeof(T));
            subject<T>::array(z, w, n);
            const looped<T> want = loop_of(values, FE_TONEAREST);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_TRUE(same_bits(w[i], want.w[i])) << "n = " << n << ", element " << i;
            }
            T after;
            std::memcpy(&after, reinterpret_cast<char*>(w) - sizeof(T), sizeof(T));
            EXPECT_EQ(after, canary) << "n = " << n;
            subject<T>::array(z, z, n);  // in place
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_TRUE(same_bits(z[i], want.w[i])) << "in place, n = " << n << ", element " << i;
            }
        }
    }
}

TYPED_TEST(ArrayPath, InPlaceAsTheLoop) {
    using T = TypeParam;
    const std::vector<std::complex<T>> z = mixed<T>(40);
    for (const measure::rounding_mode& m : measure::ROUNDING_MODES) {
        const looped<T> want = loop_of(z, m.mode);
        std::vector<std::complex<T>> w = z;
        EXPECT_EQ(flags_of(m.mode, [&] { subject<T>::array(w.data(), w.data(), w.size()); }), want.flags) << m.name;
        for (std::size_t i = 0; i < z.size(); ++i) {
            ASSERT_TRUE(same_bits(w[i], want.w[i])) << m.name << ", element " << i << ": (" << hex(z[i]) << ")";
        }
    }
}

// Strides of both signs and zero, and strided in place; the elements
// between the strided ones are left alone.
TYPED_TEST(ArrayPath, StridedAsTheLoop) {
    using T = TypeParam;
    using C = std::complex<T>;
    const std::vector<C> pool = mixed<T>(150);
    ASSERT_GE(pool.size(), 3001u);  // 3 n + 1 for the largest n below
    const C untouched(-7, -7);
    struct strides {
        std::ptrdiff_t z, w;
    };
    for (const strides s : {strides{1, 1}, strides{2, 3}, strides{-1, 1}, strides{3, -2}, strides{0, 1}}) {
        for (const std::size_t n : {0u, 1u, 7u, 300u, 1000u}) {
            const std::size_t span = n * 3 + 1;
            std::vector<C> zbuf(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(span));
            std::vector<C> wbuf(span, untouched);
            const auto first = [&](std::ptrdiff_t stride) {
                return stride < 0 && n > 0 ? static_cast<std::ptrdiff_t>(n - 1) * -stride : 0;
            };
            const C* z = zbuf.data() + first(s.z);
            C* w = wbuf.data() + first(s.w);
            std::vector<C> elements(n);
            for (std::size_t i = 0; i < n; ++i) {
                elements[i] = z[static_cast<std::ptrdiff_t>(i) * s.z];
            }
            const looped<T> want = loop_of(elements, FE_UPWARD);
            const int flags = flags_of(FE_UPWARD, [&] { subject<T>::strided(z, s.z, w, s.w, n); });
            EXPECT_EQ(flags, want.flags) << "strides " << s.z << ", " << s.w << ", n = " << n;
            std::vector<bool> written(span, false);
            for (std::size_t i = 0; i < n; ++i) {
                const C* at = w + static_cast<std::ptrdiff_t>(i) * s.w;
                written[static_cast<std::size_t>(at - wbuf.data())] = true;
                EXPECT_TRUE(same_bits(*at, want.w[i])) << "strides " << s.z << ", " << s.w << ", element " << i;
            }
            for (std::size_t k = 0; k < span; ++k) {
                EXPECT_TRUE(written[k] || same_bits(wbuf[k], untouched)) << "place " << k << " was written";
            }
        }
    }
    std::vector<C> v(pool.begin(), pool.begin() + 900);
    std::vector<C> elements;
    for (std::size_t i = 0; i < 300; ++i) {
        elements.push_back(v[3 * i]);
    }
    const looped<T> want = loop_of(elements, FE_TONEAREST);
    subject<T>::strided(v.data(), 3, v.data(), 3, 300);
    for (std::size_t i = 0; i < 300; ++i) {
        EXPECT_TRUE(same_bits(v[3 * i], want.w[i])) << "strided in place, element " << i;
    }
}

// The C++ span form computes the shorter span's length.
TYPED_TEST(ArrayPath, SpanFormTakesTheShorterLength) {
    using T = TypeParam;
    using C = std::complex<T>;
    const std::vector<C> z(10, C(2, 1));
    std::vector<C> w(6, C(-1, -1));
    subject<T>::span(std::span<const C>(z), std::span<C>(w));
    for (const C r : w) {
        EXPECT_TRUE(same_bits(r, subject<T>::scalar(C(2, 1))));
    }
}

// The environment: earlier flags kept, MXCSR and the x87 control word left
// as they were but for the flags the elements raise; and under
// flush-to-zero with denormals-are-zero, MXCSR's rounding unlike the x87
// unit's, or a lowered x87 precision, the loop's results in that same
// environment.
TYPED_TEST(ArrayPath, LeavesTheEnvironmentAsItWas) {
    using T = TypeParam;
    const std::vector<std::complex<T>> z = mixed<T>(30);
    std::vector<std::complex<T>> w(z.size());

    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(measure::IEEE_FLAGS);
    const unsigned mxcsr = _mm_getcsr();
    std::uint16_t cw_before, cw_after;
    __asm__ volatile("fnstcw %0" : "=m"(cw_before));
    subject<T>::array(z.data(), w.data(), z.size());
    __asm__ volatile("fnstcw %0" : "=m"(cw_after));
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
        std::vector<std::complex<T>> want(z.size());
        _mm_setcsr(saved | s.mxcsr);
        __asm__ volatile("fldcw %0" : : "m"(changed));
        measure::scalar_loop(z.data(), want.data(), z.size());
        subject<T>::array(z.data(), w.data(), z.size());
        const unsigned mxcsr_after = _mm_getcsr() & ~0x3Fu;
        std::uint16_t cw_now;
        __asm__ volatile("fnstcw %0" : "=m"(cw_now));
        __asm__ volatile("fldcw %0" : : "m"(cw));
        _mm_setcsr(saved);
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(mxcsr_after, (saved | s.mxcsr) & ~0x3Fu) << s.name;
        EXPECT_EQ(cw_now, changed) << s.name;
        for (std::size_t i = 0; i < z.size(); ++i) {
            ASSERT_TRUE(same_bits(w[i], want[i]))
                << s.name << ", element " << i << ": (" << hex(z[i]) << ") gave (" << hex(w[i]) << "), want ("
                << hex(want[i]) << ")";
        }
    }
}

}  // namespace
