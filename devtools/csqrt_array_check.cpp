// SPDX-License-Identifier: MIT
// csqrt-array-check: csqrt_cr_array against a loop of csqrt_cr_scalar (or
// csqrtf_array against csqrtf_scalar) on many arrays of random and
// constructed hard inputs, every element bit for bit and the visible flags,
// in all four rounding modes, in parallel.
#include <cfenv>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "accuracy.h"
#include "accuracy_cr.h"
#include "accuracy_float.h"
#include "arrays.h"
#include "observe.h"
#include "parallel.h"
#include "qera_libmc.h"
#include "rounding.h"
#include "tool.h"

namespace {

// Draws each array from a generator keyed by seed, class and position, then puts the same values
// through the scalar loop and the array routine in every rounding mode. main parses the options
// and picks run<float> or run<double>; run splits the work into jobs of one array each, and
// compare records the disagreements of each array in a tally. subject<T> is the only part that
// differs between the two element types. The report is printed once all jobs are reduced to a
// single tally, and that tally decides the exit status.
const char USAGE[] =
    "usage: csqrt-array-check [--float] [--count N] [--seed S] [--threads T]\n"
    "\n"
    "Compares csqrt_cr_array with a loop of csqrt_cr_scalar (with --float,\n"
    "csqrtf_array with a loop of csqrtf_scalar) on N elements of\n"
    "each random input class and each constructed hard class (arrays of 4096\n"
    "elements of one class, and as many again with all classes mixed), in all\n"
    "four rounding modes: every element bit for bit, the flags each array leaves\n"
    "visible, and each 64th element's own flags (the element 17 times over, two\n"
    "vectors and a tail, against one scalar call). The path is the one\n"
    "csqrt_cr_array chooses, or QERA_LIBMC_ARRAY_PATH's; the report names it.\n"
    "\n"
    "  --float       the binary32 routines and input classes\n"
    "  --count N     elements per class (default 1000000)\n"
    "  --seed S      seed of the inputs (default 1)\n"
    "  --threads T   worker threads (default: one per core)\n"
    "  --version     the version; -h, --help this text\n"
    "\n"
    "Exit status 1 when an element or a flag differs, 2 for a bad option, 3 when\n"
    "the report cannot be written.\n";

const measure::tool TOOL{"csqrt-array-check", USAGE};

constexpr std::uint64_t ARRAY = 4096;

// The routines under test and their input classes, per element type.
template <class T>
struct subject;

// The primary template is left undefined, so any other element type fails to compile. NAME, SCALAR
// and array, which run and compare use, come from the base class.
template <>
struct subject<double> : measure::array_routine<double> {
    // Gathers pointers into the lists, not copies, so those lists must outlive the run. The
    // position in the result is the class number that seeds the generator: reordering or inserting
    // classes changes the inputs a given seed produces.
    static std::vector<const accuracy::input_class*> classes() {
        std::vector<const accuracy::input_class*> all;
        for (const auto* list : {&accuracy::classes(), &accuracy::path_classes(), &accuracy_cr::hard_classes()}) {
            for (const auto& c : *list) {
                all.push_back(&c);
            }
        }
        return all;
    }
};

template <>
struct subject<float> : measure::array_routine<float> {
    static std::vector<const accuracy_float::input_class*> classes() {
        std::vector<const accuracy_float::input_class*> all;
        for (const auto* list :
             {&accuracy_float::classes(), &accuracy_float::path_classes(), &accuracy_float::hard_classes()}) {
            for (const auto& c : *list) {
                all.push_back(&c);
            }
        }
        return all;
    }
};

// Counts and a few sample messages. A default-constructed tally is the neutral start of the
// reduction, so a new field needs a neutral default and a line in merge.
struct tally {
    std::uint64_t elements = 0;
    std::uint64_t wrong_elements = 0;
    std::uint64_t arrays = 0;
    // One array in one mode can add more than one here: one for the whole array and one for each
    // sampled element.
    std::uint64_t wrong_flags = 0;  // arrays, or sampled elements, whose flags differ
    // Holds at most ten messages, a cap kept by both fail and merge; the counters go on counting
    // past it.
    std::vector<std::string> failures;

    void merge(const tally& o) {
        elements += o.elements;
        wrong_elements += o.wrong_elements;
        arrays += o.arrays;
        wrong_flags += o.wrong_flags;
        for (const std::string& f : o.failures) {
            if (failures.size() < 10) {
                failures.push_back(f);
            }
        }
    }
    void fail(const std::string& f) {
        if (failures.size() < 10) {
            failures.push_back(f);
        }
    }
};

using measure::flags_of;
using measure::hex;
using measure::same_bits;

// One array in one mode.
template <class T>
void compare(const std::vector<std::complex<T>>& z, int mode, const char* what, tally& t) {
    using cd = std::complex<T>;
    // Both vectors start as zeros, so an element the array routine failed to write shows up as a
    // difference unless the expected root is itself +0 in both parts.
    std::vector<cd> want(z.size()), got(z.size());
    const int f_loop = flags_of(mode, [&] { measure::scalar_loop(z.data(), want.data(), z.size()); });
    const int f_array = flags_of(mode, [&] { subject<T>::array(z.data(), got.data(), z.size()); });
    t.arrays += 1;
    t.elements += z.size();
    // Flags are sticky, so this compares the union over the whole array: an element that misses a
    // flag goes unnoticed if another element raises it. The sampled check below covers that case.
    if (f_loop != f_array) {
        t.wrong_flags += 1;
        t.fail(std::string(what) + " under " + measure::mode_name(mode) + ": an array's flags are " +
               measure::flag_names(f_array) + ", the loop's " + measure::flag_names(f_loop));
    }
    for (std::size_t i = 0; i < z.size(); ++i) {
        // Comparing with == would not do: it takes -0 for +0 and never finds a NaN equal to
        // itself.
        if (!same_bits(got[i], want[i])) {
            t.wrong_elements += 1;
            t.fail(std::string(what) + " under " + measure::mode_name(mode) + ": " + hex(z[i]) + " gives " +
                   hex(want[i]) + ", the array " + hex(got[i]));
        }
        // Samples indices 0, 64, up to 4032, which is 64 elements of a 4096-element array. Only
        // the flags are compared here; the value in one is discarded.
        if (i % 64 == 0) {
            cd one;
            const int f_one = flags_of(mode, [&] { measure::scalar_loop(&z[i], &one, 1); });
            const int f_copies = flags_of(mode, [&] { (void)measure::through_copies(z[i]); });
            if (f_one != f_copies) {
                t.wrong_flags += 1;
                t.fail(std::string(what) + " under " + measure::mode_name(mode) + ": " + hex(z[i]) + " raises " +
                       measure::flag_names(f_one) + ", 17 copies " + measure::flag_names(f_copies));
            }
        }
    }
}

// The whole check of one routine.
template <class T>
int run(std::uint64_t count, std::uint64_t seed, unsigned threads) {
    const auto all = subject<T>::classes();
    // Rounds down to whole arrays: the default 1000000 gives 244 arrays, or 999424 elements per
    // class, and the report prints that rounded figure.
    const std::uint64_t per_class = count / ARRAY;
    const std::uint64_t classes = all.size();
    // Arrays [0, per_class * classes) are of one class each, the rest mixed.
    const std::uint64_t jobs = 2 * per_class * classes;
    // Jobs share only read-only data; each fills its own z and writes its results to acc.
    const tally t = measure::parallel_reduce<int>(
        jobs, threads, tally{},
        [&](int&, tally& acc, std::uint64_t job) {
            std::vector<std::complex<T>> z(ARRAY);
            const bool single = job < per_class * classes;
            // With 244 arrays per class, job 500 falls in class 2, which owns jobs 488 to 731. For
            // a mixed job c is a placeholder that is not used.
            const std::uint64_t c = single ? job / per_class : 0;
            for (std::uint64_t i = 0; i < ARRAY; ++i) {
                // Neighbouring elements of a mixed array come from successive classes, and the job
                // number shifts the starting class. With 10 classes and 244 arrays each, job 2440
                // starts at class 0 and job 2441 at class 9.
                const std::uint64_t k = single ? c : (job * 7919 + i) % classes;
                // The last argument is unique to each element of the run (job 3, element 5 gives
                // 12293), so an input does not depend on which thread draws it or in what order.
                accuracy::generator g = accuracy::generator_for(seed, static_cast<int>(k), job * ARRAY + i);
                z[i] = all[k]->draw(g);
            }
            // The inputs are drawn before this loop, so all modes see identical values. Each mode
            // counts as a separate array in the tally: 4880 jobs in four modes report 19520
            // arrays.
            for (const measure::rounding_mode& m : measure::ROUNDING_MODES) {
                compare(z, m.mode, single ? all[c]->name : "mixed", acc);
            }
        },
        true);

    std::FILE* out = stdout;
    std::fprintf(out, "%s on the %s path against a loop of %s, seed %llu\n", subject<T>::NAME,
                 qera_libmc_array_path(), subject<T>::SCALAR, static_cast<unsigned long long>(seed));
    std::fprintf(out, "%llu classes, %llu elements each and as many mixed; four modes\n",
                 static_cast<unsigned long long>(classes), static_cast<unsigned long long>(per_class * ARRAY));
    std::fprintf(out, "elements compared  %llu\n", static_cast<unsigned long long>(t.elements));
    std::fprintf(out, "elements differing %llu\n", static_cast<unsigned long long>(t.wrong_elements));
    std::fprintf(out, "arrays             %llu\n", static_cast<unsigned long long>(t.arrays));
    std::fprintf(out, "flags differing    %llu\n", static_cast<unsigned long long>(t.wrong_flags));
    for (const std::string& f : t.failures) {
        std::fprintf(out, "  %s\n", f.c_str());
    }
    const bool ok = t.wrong_elements == 0 && t.wrong_flags == 0;
    std::fprintf(out, "%s\n", ok ? "the array gives the loop's results and flags" : "MISMATCH");
    return TOOL.finish(out, "the report", ok ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t count = 1'000'000, seed = 1;
    unsigned threads = measure::default_threads();
    bool binary32 = false;
    for (int i = 1; i < argc; ++i) {
        if (TOOL.answers_help_or_version(argv[i])) {
            continue;
        }
        if (std::strcmp(argv[i], "--float") == 0) {
            binary32 = true;
            continue;
        }
        const measure::option_value o = measure::take_option(argc, argv, i, {"--count", "--seed", "--threads"});
        if (!o.problem.empty()) {
            TOOL.bad_usage(o.problem);
        }
        if (o.name == "--count") {
            // The lower bound is one full array; a smaller count would make per_class zero, leave
            // no jobs and report success without comparing anything.
            count = TOOL.count(o, ARRAY, 1'000'000'000'000);
        } else if (o.name == "--seed") {
            seed = TOOL.count(o, 0, UINT64_MAX);
        } else {
            // This branch takes every name other than the two above, so a new option added to the
            // list needs its own branch before it.
            threads = static_cast<unsigned>(TOOL.count(o, 1, 1024));
        }
    }
    // Chosen after all arguments are read, so --float may stand anywhere among the options.
    return binary32 ? run<float>(count, seed, threads) : run<double>(count, seed, threads);
}
