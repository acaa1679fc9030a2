// SPDX-License-Identifier: MIT
// csqrt-cr-hard: csqrt_cr_scalar or csqrt_cr_array on the constructed hard
// inputs, bit for bit with its flags against GNU MPC in all four rounding
// modes; and the rows of a directed table computed with MPC.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "accuracy_cr.h"
#include "arrays.h"
#include "counted.h"
#include "oracle.h"
#include "parallel.h"
#include "qera_libmc.h"
#include "qera_libmc_fpbits.h"
#include "rounding.h"
#include "tool.h"

namespace {

// The defaults stated here (10000 inputs, seed 1, keep 4) are set separately in options::run, and
// the routine names in ROUTINES, so a change there has to be repeated in this text.
const char USAGE[] =
    "usage: csqrt-cr-hard [--routine R] [--count N] [--seed S] [--threads T]\n"
    "                     [--keep K --output FILE]\n"
    "       csqrt-cr-hard --rows FILE\n"
    "\n"
    "Checks csqrt_cr_scalar (or csqrt_cr_array) on N constructed hard inputs of\n"
    "each class (exact squares and their neighbours, parts within 2^-60 ulp of a\n"
    "rounding boundary, quotient parts at the subnormal boundaries and the\n"
    "tininess edges, parts far apart, extreme exponents, subnormal operands), each\n"
    "in all four rounding modes, with the flags clear and with MXCSR's inexact\n"
    "raised before the call, bit for bit with its flags against GNU MPC. Per class\n"
    "it prints the calls misrounded (in either state of the flags), those with\n"
    "wrong flags, the share off the fast path, the exact comparisons per call, and\n"
    "the least distance of an inexact part to a rounding boundary (a binary64\n"
    "number or a midpoint), in ulps.\n"
    "\n"
    "  --routine R   the routine checked: cr (csqrt_cr_scalar, the default) or\n"
    "                array (csqrt_cr_array, each input as 17 copies: two vectors\n"
    "                of the widest path and a tail; copies that disagree give\n"
    "                the NaN 0x7ff8000000000017 in both parts, which fails). The\n"
    "                array runs on the path QERA_LIBMC_ARRAY_PATH names when the\n"
    "                processor has it, else the library's choice, named in the\n"
    "                heading. The share off the fast path and the exact\n"
    "                comparisons are csqrt_cr_scalar's on the same inputs, for\n"
    "                either routine\n"
    "  --count N     inputs per class (default 10000)\n"
    "  --seed S      seed of the inputs (default 1); the same seed gives the same\n"
    "                inputs and the same report whatever the number of threads\n"
    "  --threads T   worker threads (default: one per core)\n"
    "  --keep K      the K inputs of each class nearest a boundary (default 4),\n"
    "                those with parts on binary64 numbers first\n"
    "  --output FILE write those as a data file, one 'XBITS YBITS' pair a line\n"
    "                (raw binary64 patterns) with the distance as a comment\n"
    "  --rows FILE   instead, for each 'XBITS YBITS' pair of FILE (further fields\n"
    "                ignored, so a directed table reads as its own input), print\n"
    "                the rows of a directed table: 'x y u v flags modes' with the\n"
    "                correctly rounded parts and flags from MPC, one row for the\n"
    "                modes that agree; comment and blank lines are copied, a\n"
    "                pair repeated on the next line is printed once\n"
    "  --version     the version; -h, --help this text\n"
    "\n"
    "Numbers are whole and in base 10 (010 is ten).\n"
    "\n"
    "Exit status 1 when a result or a flag is not the correctly rounded one, 2 for\n"
    "a bad option or input line, 3 when the report or the file cannot be written.\n";

const measure::tool TOOL{"csqrt-cr-hard", USAGE};

// Reads the calling thread's own counter, since the counters are thread_local and
// csqrt_cr_scalar_counted raises the one of the thread it runs on. A difference between two
// readings is meaningful when both are taken on the thread that made the calls.
unsigned long long slow_calls() { return qera_libmc_csqrt_cr_slow_calls; }
unsigned long long exact_decisions() { return qera_libmc_csqrt_cr_exact_decisions; }
// Gives csqrt_cr_scalar an address of its own in this file. ROUTINES stores it, and check()
// compares against it to tell the scalar entry from the others.
std::complex<double> library(std::complex<double> z) { return csqrt_cr_scalar(z); }

// The routines --routine chooses from. Either one is counted through
// csqrt_cr_scalar's counting front.
struct routine {
    const char* option;
    const char* name;
    accuracy_cr::routine call;
    const char* (*runs_on)();  // the processor's path it runs on; nullptr: one code for all
};
// The first entry is the default that options::checked points to, so the order matters. parse()
// matches the option text exactly and keeps a pointer into this array.
const routine ROUTINES[] = {
    {"cr", "csqrt_cr_scalar", library, nullptr},
    {"array", "csqrt_cr_array", measure::csqrt_cr_array_one, qera_libmc_array_path},
};

struct options {
    const routine* checked = &ROUTINES[0];
    // Zero threads stands for "not given"; parse() replaces it by the default number before
    // returning.
    accuracy_cr::run_options run{10'000, 1, 0, 4, true};
    std::string output;
    // An empty name means the option was absent. main() runs the table mode when this one is set
    // and the check otherwise.
    std::string rows;
};

// Reads the options in one pass and tests their combinations afterwards, so the order on the
// command line makes no difference. The code relies on bad_usage not returning: after an unknown
// routine name, for example, r is the end of ROUTINES and must not be stored.
options parse(int argc, char** argv) {
    options o;
    bool keep_given = false;
    bool others = false;
    for (int i = 1; i < argc; ++i) {
        if (TOOL.answers_help_or_version(argv[i])) {
            continue;
        }
        const measure::option_value arg =
            measure::take_option(argc, argv, i,
                                 {"--routine", "--count", "--seed", "--threads", "--keep", "--output", "--rows"});
        if (!arg.problem.empty()) {
            TOOL.bad_usage(arg.problem);
        }
        // Records that an option other than --rows was given, even with a value equal to its
        // default. Help and version skip this line through the continue above.
        others |= arg.name != "--rows";
        if (arg.name == "--routine") {
            const auto r = std::find_if(std::begin(ROUTINES), std::end(ROUTINES),
                                        [&](const routine& c) { return arg.value == c.option; });
            if (r == std::end(ROUTINES)) {
                TOOL.bad_usage("--routine takes cr or array, not '" + measure::shown(arg.value) + "'");
            }
            o.checked = r;
        } else if (arg.name == "--count") {
            // The upper limit keeps the call totals far inside 64 bits: four modes of 10^10 inputs
            // are 4 x 10^10 calls per class.
            o.run.count = TOOL.count(arg, 1, 10'000'000'000);
        } else if (arg.name == "--seed") {
            o.run.seed = TOOL.count(arg, 0, UINT64_MAX);
        } else if (arg.name == "--threads") {
            o.run.threads = static_cast<unsigned>(TOOL.count(arg, 1, 1024));
        } else if (arg.name == "--keep") {
            o.run.keep = static_cast<unsigned>(TOOL.count(arg, 1, 10'000));
            // Remembered apart from the value, because --keep 4 equals the default and could not
            // be told from an absent option.
            keep_given = true;
        } else if (arg.name == "--output") {
            o.output = TOOL.file(arg);
        } else {
            o.rows = TOOL.file(arg);
        }
    }
    if (!o.rows.empty() && others) {
        TOOL.bad_usage("--rows takes no other option");
    }
    if (keep_given && o.output.empty()) {
        TOOL.bad_usage("--keep has no meaning without --output");
    }
    // Resolved here rather than in the checker because the report's heading prints the number of
    // threads.
    if (o.run.threads == 0) {
        o.run.threads = measure::default_threads();
    }
    return o;
}

// "2^-63.2", or "0" for none.
std::string as_power_of_two(double d) {
    // Written as a negation so that a NaN also gives "0", along with zero and negative values, for
    // which the logarithm has no finite value. A distance of 2^-60 gives "2^-60.0".
    if (!(d > 0)) return "0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "2^%.1f", std::log2(d));
    return buf;
}

// The raw bits in hexadecimal, zero-padded to 16 digits, so the value survives a round trip
// through text exactly and read_pattern can read it back. With the prefix and the terminator it
// takes 19 of the 24 bytes.
std::string pattern(double v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64, __libm_internal_bits(v));
    return buf;
}

int check(const options& opt, int argc, char** argv) {
    // Rebuilds the command line under a fixed program name, whatever path the tool was started by,
    // for the header of the output file.
    std::string command = "csqrt-cr-hard";
    for (int i = 1; i < argc; ++i) {
        command += std::string(" ") + argv[i];
    }
    // Opened before the checks start, so a path that cannot be written shows up before a long run
    // and not after it.
    std::FILE* out = opt.output.empty() ? nullptr : TOOL.open_for_writing(opt.output);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<accuracy_cr::class_result> results =
        accuracy_cr::check_hard(opt.run, opt.checked->call, csqrt_cr_scalar_counted, slow_calls, exact_decisions);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto& classes = accuracy_cr::hard_classes();

    const char* name = opt.checked->name;
    std::printf("%s on constructed hard inputs, seed %" PRIu64 ", %" PRIu64
                " per class, all four modes: %.1f s on %u thread%s\n\n",
                measure::heading_name(name, opt.checked->runs_on).c_str(), opt.run.seed, opt.run.count, seconds, opt.run.threads, opt.run.threads == 1 ? "" : "s");
    std::printf("%-24s %12s %11s %11s %9s %10s %11s %10s\n", "class", "calls", "misrounded", "wrong flags",
                "off fast", "exact/call", "on a number", "nearest");
    accuracy_cr::class_result total;
    for (std::size_t k = 0; k < results.size(); ++k) {
        const accuracy_cr::class_result& r = results[k];
        // Each input is called in four rounding modes, and the shares are per call: 10000 inputs
        // make 40000 calls, of which 400 off the fast path print as 1.000%.
        const double calls = 4.0 * static_cast<double>(r.inputs);
        // When every input of a class counts as lying on a number, there is no other part whose
        // distance could be given, and the last column shows a dash.
        std::printf("%-24s %12" PRIu64 " %11" PRIu64 " %11" PRIu64 " %8.3f%% %10.3f %11" PRIu64 " %10s\n",
                    classes[k].name, 4 * r.inputs, r.misrounded, r.wrong_flags,
                    100 * static_cast<double>(r.slow_calls) / calls,
                    static_cast<double>(r.exact_decisions) / calls, r.exact_parts,
                    r.exact_parts == r.inputs ? "-" : as_power_of_two(r.nearest).c_str());
        total.merge(r);
    }
    const double calls = 4.0 * static_cast<double>(total.inputs);
    std::printf("%-24s %12" PRIu64 " %11" PRIu64 " %11" PRIu64 " %8.3f%% %10.3f %11" PRIu64 " %10s\n", "all",
                4 * total.inputs, total.misrounded, total.wrong_flags,
                100 * static_cast<double>(total.slow_calls) / calls,
                static_cast<double>(total.exact_decisions) / calls, total.exact_parts,
                as_power_of_two(total.nearest).c_str());
    // The extra note depends on the function pointer, so an entry added to ROUTINES with another
    // function gets it too.
    std::printf("(on a number: inputs whose parts are binary64 numbers or within 2^-200 ulp of one;\n"
                " nearest: the least distance of another part to a rounding boundary, in ulps%s)\n",
                opt.checked->call == library ? "" : ";\n off fast, exact/call: csqrt_cr_scalar's on the same inputs");
    for (const auto& r : results) {
        for (const std::string& f : r.failures) std::printf("\n%s\n", f.c_str());
    }
    const bool wrong = total.misrounded + total.wrong_flags > 0;
    std::printf("\n%s: %s\n", name,
                wrong ? "NOT every result and flag correctly rounded" : "every result correctly rounded, every flag right");

    // Written even when a check failed, since the inputs kept are of use either way; the failure
    // still decides the exit status at the end.
    if (out) {
        std::fprintf(out,
                     "# Constructed inputs on which csqrt_cr_scalar must decide a part nearest a\n"
                     "# rounding boundary (a binary64 number or a midpoint), the nearest few of each\n"
                     "# class; the distance of the nearer inexact part, in ulps, as a comment (an\n"
                     "# exact square's parts are binary64 numbers).\n"
                     "# Found by: build/release/devtools/%s\n"
                     "# Lines: 'XBITS YBITS', the raw binary64 patterns of x and y; '#' starts a comment.\n",
                     command.c_str());
        // The results and hard_classes() are parallel: index k must mean the same class in both.
        for (std::size_t k = 0; k < results.size(); ++k) {
            std::fprintf(out, "\n# %s: %s\n", classes[k].name, classes[k].description);
            for (const accuracy_cr::near_case& c : results[k].closest) {
                // The distance follows a '#', which rows() cuts off, so this file can be given to
                // --rows as it is. A distance of zero has no power of two and is put in words.
                std::fprintf(out, "%s %s  # %s\n", pattern(c.z.real()).c_str(), pattern(c.z.imag()).c_str(),
                             c.distance > 0 ? as_power_of_two(c.distance).c_str() : "on a number or within 2^-200");
            }
        }
        // A failure to write the file ends the run with its own status, ahead of the status 1 for
        // wrong results.
        if (const int status = TOOL.finish(out, opt.output, 0); status != 0) {
            return status;
        }
    }
    return TOOL.finish(stdout, "the report", wrong ? 1 : 0);
}

// "ux", "-".
std::string flag_letters(int f) {
    // The letters come in the fixed order i, z, o, u, x, so equal flag sets give equal text:
    // underflow with inexact is "ux". Bits outside these five are ignored.
    std::string s;
    if (f & FE_INVALID) s += 'i';
    if (f & FE_DIVBYZERO) s += 'z';
    if (f & FE_OVERFLOW) s += 'o';
    if (f & FE_UNDERFLOW) s += 'u';
    if (f & FE_INEXACT) s += 'x';
    return s.empty() ? "-" : s;
}

// Reads a whole field as hexadecimal, with or without 0x. std::stoull throws when there are no
// digits or more than 64 bits, and the length test rejects trailing characters: "0x3ffz" stops
// after 5 of 6. In that last case v has already been changed, so the caller must go by the return
// value.
bool read_pattern(const std::string& field, std::uint64_t& v) {
    std::size_t used = 0;
    try {
        v = std::stoull(field, &used, 16);
    } catch (const std::exception&) {
        return false;
    }
    return used == field.size();
}

// Works line by line: the oracle computes a pair once, then is asked for the outcome in each
// rounding mode, and modes with equal outcomes share a row.
int rows(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        TOOL.bad_usage("cannot read " + measure::shown(path));
    }
    measure::oracle<double> o;
    // Indexed together with measure::ROUNDING_MODES, so both must keep the same order; the text
    // "nudz" compared below depends on it as well.
    static const char LETTERS[] = {'n', 'u', 'd', 'z'};
    std::string line;
    bool have_previous = false;
    std::uint64_t px = 0, py = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find gives npos and substr takes the whole line.
        const std::string data = line.substr(0, line.find('#'));
        std::istringstream fields(data);
        std::string fx, fy;
        if (!(fields >> fx)) {
            std::printf("%s\n", line.c_str());
            // A copied line ends a run of repeats, so the same pair after a comment or blank line
            // is printed again.
            have_previous = false;
            continue;
        }
        std::uint64_t x = 0, y = 0;
        // An unreadable or missing field becomes NaN, so the one finiteness test below rejects it
        // together with patterns that are themselves infinities or NaNs.
        const double dx = read_pattern(fx, x) ? measure::from_bits<double>(x) : NAN;
        const double dy = (fields >> fy) && read_pattern(fy, y) ? measure::from_bits<double>(y) : NAN;
        if (!std::isfinite(dx) || !std::isfinite(dy)) {
            std::fprintf(stderr, "%s:%d: expected two raw patterns of finite binary64 numbers\n",
                         measure::shown(path).c_str(), number);
            return measure::BAD_USAGE;
        }
        // A directed table holds several rows for one input when its modes differ; skipping
        // adjacent repeats keeps each such group from being printed once per row. The comparison
        // is on bits, so +0 and -0 are different inputs.
        if (have_previous && x == px && y == py) {
            continue;
        }
        have_previous = true;
        px = x;
        py = y;
        o.compute(dx, dy);
        // Marks the modes already covered by a printed row. If u alone differs, m = 0 collects
        // "ndz", m = 1 prints "u", and m = 2 and 3 are skipped.
        bool done[4] = {false, false, false, false};
        for (int m = 0; m < 4; ++m) {
            if (done[m]) continue;
            const measure::outcome<double> want = o.expected(measure::ROUNDING_MODES[m].mode);
            std::string modes;
            for (int n = m; n < 4; ++n) {
                if (!done[n] && o.expected(measure::ROUNDING_MODES[n].mode) == want) {
                    done[n] = true;
                    modes += LETTERS[n];
                }
            }
            // The letters were gathered in index order, so agreement of all four modes gives
            // exactly "nudz", shortened to "*".
            std::printf("0x%016" PRIx64 " 0x%016" PRIx64 "  0x%016" PRIx64 " 0x%016" PRIx64 "  %-2s  %s\n", x, y,
                        want.re, want.im, flag_letters(want.flags).c_str(), modes == "nudz" ? "*" : modes.c_str());
        }
    }
    return TOOL.finish(stdout, "the rows", 0);
}

}  // namespace

// The raw arguments are passed on to check() for the command it records in its output file.
int main(int argc, char** argv) {
    const options opt = parse(argc, argv);
    return opt.rows.empty() ? check(opt, argc, argv) : rows(opt.rows);
}
