// SPDX-License-Identifier: MIT
// csqrt-accuracy: the error of csqrt_scalar, csqrt_cr_scalar, csqrt_cr_array
// and the C library's csqrt against GNU MPC, per class of input and rounding
// mode; with --float the same for csqrtf_scalar. The correctly rounded
// routines are checked bit for bit with their flags.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "accuracy.h"
#include "arrays.h"
#include "accuracy_float.h"
#include "check.h"
#include "csqrt_cli.h"
#include "counted.h"
#include "heatmap.h"
#include "oracle.h"
#include "parallel.h"
#include "qera_libmc.h"
#include "rounding.h"
#include "routine_limits.h"
#include "system_csqrt.h"
#include "tool.h"

namespace {

using accuracy::tally;
using measure::MODE_COUNT;
using measure::ROUNDING_MODES;

// The text repeats rules that are enforced elsewhere: the option ranges in parse, the line forms
// in read_pairs, the limits in verdict, measure_inputs and run_float. A change to one of those
// needs the matching change here.
const char USAGE[] =
    "usage: csqrt-accuracy [--routine LIST | --float] [--samples N] [--seed S]\n"
    "                      [--threads T] [--svg FILE]\n"
    "       csqrt-accuracy [--routine LIST | --float] --inputs FILE\n"
    "\n"
    "Measures csqrt_scalar and the C library's csqrt against GNU MPC on N inputs\n"
    "of each class (default 170000, about a million in all), in all four\n"
    "rounding modes, and prints one table per mode: per class the largest error\n"
    "of each part in ulps, the share of results correctly rounded, and the worst\n"
    "input as hex floats that the csqrt tool takes as they are.\n"
    "\n"
    "  --routine LIST which of ours, beside the C library's csqrt: scalar\n"
    "                (csqrt_scalar, the default), cr (csqrt_cr_scalar), array\n"
    "                (csqrt_cr_array), or several, comma-separated, each once,\n"
    "                as scalar,cr. For the correctly rounded ones the tables\n"
    "                also count the results not correctly rounded and the calls\n"
    "                with wrong flags, and per mode the totals; for\n"
    "                csqrt_cr_scalar then come its calls off the fast path and\n"
    "                those decided by the exact comparison, per class and mode,\n"
    "                and its heat map panel shows the share of calls that leave\n"
    "                the fast path. csqrt_cr_array takes each input as 17\n"
    "                copies (two vectors of the widest path and a tail) and\n"
    "                runs on the path QERA_LIBMC_ARRAY_PATH names when the\n"
    "                processor has it, else the library's choice, named in the\n"
    "                heading; copies that disagree give the NaN\n"
    "                0x7ff8000000000017 in both parts, which fails\n"
    "  --samples N   inputs per class\n"
    "  --seed S      seed of the inputs (default 1); the same seed gives the same\n"
    "                inputs and the same report whatever the number of threads\n"
    "  --threads T   worker threads (default: one per core)\n"
    "  --svg FILE    also write a heat map, round to nearest, over x (sign and\n"
    "                exponent) and the exponent of y: the share of csqrt_scalar's\n"
    "                results not correctly rounded, the C library's largest error\n"
    "  --inputs FILE measure only the inputs in FILE, in all four modes, and print\n"
    "                the error of each part. A line is an 'x y' pair in any form\n"
    "                that csqrt takes, or a line of tests/data/csqrt_worst.txt\n"
    "                ('MODE XBITS YBITS PART ULPS', whose pair is raw:XBITS\n"
    "                raw:YBITS); a part of 0x and exactly 16 hex digits is a bit\n"
    "                pattern, as in the files of hard cases (0x...p0 writes the\n"
    "                number); '#' starts a comment\n"
    "  --float       csqrtf_scalar and the C library's csqrtf instead, on the\n"
    "                binary32 classes and the constructed hard cases (or on the\n"
    "                pairs of --inputs, read as csqrt --float reads them): every\n"
    "                result of csqrtf_scalar must be correctly rounded, with the\n"
    "                flags of one correctly rounded operation per part; the report\n"
    "                also counts per class the calls that left the fast path and\n"
    "                those decided by the exact comparison; the heat map covers\n"
    "                the six random classes and shows for csqrtf_scalar the share\n"
    "                of calls that leave its fast path\n"
    "  --version     the version; -h, --help this text\n"
    "\n"
    "Numbers are whole and in base 10 (010 is ten).\n"
    "\n"
    "Exit status 1 when a routine breaks its limits: for csqrt_scalar the\n"
    "proven error bound of each part in each mode (doc/csqrt-error-analysis.md),\n"
    "and at least 99.9 % correctly rounded in round to nearest, a share that\n"
    "fails only when the sample shows it at 99 % confidence (the one-sided\n"
    "Clopper-Pearson bound), so a small sample with a few results off by a\n"
    "hair passes; for csqrt_cr_scalar, csqrt_cr_array and csqrtf_scalar a single\n"
    "result or flag not correctly rounded, in any mode.\n"
    "2 for a bad option or input, 3 when the report or the heat map cannot be\n"
    "written.\n";

// Option errors, file opening and the final status go through this object. Code that follows a
// bad_usage call relies on that call not returning.
const measure::tool TOOL{"csqrt-accuracy", USAGE};

// What parse hands to main. An empty svg or inputs means that the option was not given, so main
// and the run functions test for emptiness instead of keeping separate flags.
struct options {
    std::uint64_t samples = 170'000;
    std::uint64_t seed = 1;
    // 0 stands for "not given" and is replaced at the end of parse. It cannot come from the
    // command line, since --threads takes 1 to 1024.
    unsigned threads = 0;
    std::string svg;
    std::string inputs;
    bool binary32 = false;
    std::vector<std::size_t> ours = {0};  // indices into OURS, in its order
};

// One routine of a report: the call, and the limits it is held to (none for
// the C library's, which is measured only). One with a counting front also
// has, per call, whether it left the fast path and whether the exact
// comparison decided it, in the caller's rounding mode. One that runs on a
// path of the processor's names it for the headings.
struct path_taken {
    // Also the mark that the heat map counts. For a routine without a counting front measure_one
    // puts "not correctly rounded" here instead.
    bool slow;
    bool exact;
};
template <class T>
struct routine {
    const char* option;  // its name for --routine; nullptr for the C library's
    const char* name;
    // A plain function pointer, so that measure::compare can run any row in a chosen rounding mode
    // without knowing which routine it is.
    std::complex<T> (*call)(std::complex<T>);
    // nullptr marks a routine that is measured but not judged. Code that reads the limits must
    // test this first or leave out the last row, which is the C library's.
    const measure::routine_limits* limits;
    path_taken (*path)(std::complex<T>);  // nullptr: no counting front
    const char* (*runs_on)();             // nullptr: one code for every processor
    // The null test comes first, so this may be asked of the C library's row too and gives false
    // there.
    bool correctly_rounded() const { return limits && limits->correctly_rounded; }
};

// These wrappers give the library's routines the one signature that routine::call holds, so a
// table row can point to any of them.
std::complex<double> call_csqrt(std::complex<double> z) { return csqrt_scalar(z); }
std::complex<double> call_csqrt_cr(std::complex<double> z) { return csqrt_cr_scalar(z); }
std::complex<double> call_system_csqrt(std::complex<double> z) { return system_csqrt(z); }
std::complex<float> call_csqrtf(std::complex<float> z) { return csqrtf_scalar(z); }
std::complex<float> call_system_csqrtf(std::complex<float> z) { return system_csqrtf(z); }

// The counters are the calling thread's, so the difference is this call's.
path_taken csqrt_cr_path(std::complex<double> z) {
    const unsigned long long slow0 = qera_libmc_csqrt_cr_slow_calls;
    const unsigned long long exact0 = qera_libmc_csqrt_cr_exact_decisions;
    // Reading the operands back from volatile objects hides their values from the compiler, so the
    // call is made at run time on operands it cannot predict. The root itself is thrown away; the
    // counters are what is wanted.
    volatile double vx = z.real();
    volatile double vy = z.imag();
    (void)csqrt_cr_scalar_counted(std::complex<double>(vx, vy));
    // Comparing for inequality gives a yes or no per call, however far a counter moved during it.
    return {qera_libmc_csqrt_cr_slow_calls != slow0, qera_libmc_csqrt_cr_exact_decisions != exact0};
}

// The binary64 routines of ours that --routine chooses from; the C library's
// csqrt is measured beside whichever are chosen.
const routine<double> OURS[] = {
    {"scalar", "csqrt_scalar", call_csqrt, &measure::CSQRT_LIMITS, nullptr, nullptr},
    {"cr", "csqrt_cr_scalar", call_csqrt_cr, &measure::CSQRT_CR_LIMITS, csqrt_cr_path, nullptr},
    {"array", "csqrt_cr_array", measure::csqrt_cr_array_one, &measure::CSQRT_CR_LIMITS, nullptr,
     qera_libmc_array_path},
};
// Null limits keep this row out of the pass or fail decision. Its name must begin with "system ",
// because measure_inputs skips that many characters to get the bare function name.
const routine<double> SYSTEM_CSQRT = {nullptr, "system csqrt", call_system_csqrt, nullptr, nullptr, nullptr};

// The binary32 report: csqrtf_scalar, then the C library's csqrtf.
constexpr int N_FLOAT = 2;
// The order matters: measure_one_float and run_float take index 0 as csqrtf_scalar and index 1 as
// the C library's. The path entry is null although csqrtf_scalar has a counted build, because
// measure_one_float reads its counters directly.
const routine<float> FLOAT_ROUTINES[N_FLOAT] = {
    {nullptr, "csqrtf_scalar", call_csqrtf, &measure::CSQRTF_LIMITS, nullptr, nullptr},
    {nullptr, "system csqrtf", call_system_csqrtf, nullptr, nullptr, nullptr},
};

// 1020000 as "1,020,000".
std::string with_separators(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three. For 1020000,
        // with 7 digits, that is at i = 1 (6 left) and i = 4 (3 left). The test i > 0 stops a
        // number such as 170000 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            s += ',';
        }
        s += digits[i];
    }
    return s;
}

// "1 input", "170,000 inputs".
std::string inputs(std::uint64_t n) { return with_separators(n) + (n == 1 ? " input" : " inputs"); }

// The routines of ours among rows (all but the last, the C library's), as
// the headings name them: "csqrt_scalar, csqrt_cr_array (avx2 path)".
template <class T>
std::string ours_heading(const std::vector<routine<T>>& rows) {
    std::string ours;
    // Written as r + 1 < size and not r < size - 1, because the unsigned subtraction would wrap
    // round for an empty list.
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        ours += r == 0 ? "" : ", ";
        ours += measure::heading_name(rows[r].name, rows[r].runs_on);
    }
    return ours;
}

// The routines of "cr" or "scalar,cr", as indices into OURS in its order,
// or bad_usage.
std::vector<std::size_t> routine_list(const std::string& value) {
    // One flag per entry of OURS. It catches a name given twice and later yields the indices in
    // table order.
    std::vector<bool> chosen(std::size(OURS), false);
    std::string names;
    for (const routine<double>& r : OURS) {
        names += names.empty() ? "" : ", ";
        names += r.option;
    }
    // Walks the list one name at a time. For "scalar,cr" the first pass finds the comma at 6 and
    // takes "scalar"; the second starts at 7, finds no comma, takes "cr" and ends the loop.
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        // An empty value, a doubled comma or a comma at the end gives an empty name here. That
        // matches no option, so it is refused below like any unknown name.
        const std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t i = 0;
        while (i < std::size(OURS) && name != OURS[i].option) {
            ++i;
        }
        // The bounds test comes first, so chosen is not read past its end when the name was not
        // found. The assignment after this block likewise needs bad_usage not to return.
        if (i == std::size(OURS) || chosen[i]) {
            TOOL.bad_usage("--routine takes one or more of " + names + ", separated by commas and each once, not '" +
                           measure::shown(value) + "'");
        }
        chosen[i] = true;
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // Collecting from the flags and not from the text makes the order of the names irrelevant:
    // "cr,scalar" and "scalar,cr" both give {0, 1}, hence the same report.
    std::vector<std::size_t> list;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (chosen[i]) list.push_back(i);
    }
    return list;
}

// Reads the arguments from left to right, a repeated option replacing its earlier value. Checks
// between options wait until the loop is done, so they don't depend on the order in which the
// options were written.
options parse(int argc, char** argv) {
    options o;
    std::string sampling;  // the last option that only the sampled report uses
    bool routine_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (TOOL.answers_help_or_version(a)) {
            continue;
        }
        if (a == "--float") {
            o.binary32 = true;
            continue;
        }
        const measure::option_value arg =
            measure::take_option(argc, argv, i, {"--samples", "--seed", "--threads", "--svg", "--inputs", "--routine"});
        // The problem must be looked at before the name and the value, which the code below takes
        // as good.
        if (!arg.problem.empty()) {
            TOOL.bad_usage(arg.problem);
        }
        // --routine is not in this group, since it also picks the rows of an --inputs report.
        if (arg.name == "--samples" || arg.name == "--seed" || arg.name == "--svg") {
            sampling = arg.name;
        }
        if (arg.name == "--samples") {
            // The lower limit of 1 matters: the run functions divide the running index by samples
            // to find the class. The upper limit keeps samples times the number of classes far
            // inside 64 bits.
            o.samples = TOOL.count(arg, 1, 1'000'000'000);
        } else if (arg.name == "--seed") {
            o.seed = TOOL.count(arg, 0, UINT64_MAX);
        } else if (arg.name == "--threads") {
            o.threads = static_cast<unsigned>(TOOL.count(arg, 1, 1024));
        } else if (arg.name == "--inputs") {
            o.inputs = TOOL.file(arg);
        } else if (arg.name == "--routine") {
            o.ours = routine_list(arg.value);
            routine_given = true;
        } else {
            // --svg is the one name left from the list given to take_option. A new option needs a
            // branch of its own above, or its value would be taken as the heat map's path.
            o.svg = TOOL.file(arg);
        }
    }
    // A separate flag is needed because the default of ours is the same {0} that an explicit
    // "--routine scalar" gives.
    if (o.binary32 && routine_given) {
        TOOL.bad_usage("--routine chooses among the binary64 routines; --float measures csqrtf_scalar");
    }
    // sampling holds the last of the conflicting options, so the message can name one that the
    // user really typed.
    if (!o.inputs.empty() && !sampling.empty()) {
        TOOL.bad_usage(sampling + " has no meaning with --inputs, which measures the listed inputs only");
    }
    if (o.threads == 0) {
        o.threads = measure::default_threads();
    }
    return o;
}

// The heat map, written or WRITE_FAILED with a message.
int write_svg(std::FILE* f, const std::string& path, const std::string& svg) {
    // The result of fputs is not tested at this point; a failed write leaves the stream's error
    // indicator set, and the status that finish returns decides whether the map counts as written.
    std::fputs(svg.c_str(), f);
    if (TOOL.finish(f, path, 0) != 0) {
        return measure::WRITE_FAILED;
    }
    std::printf("\nheat map written to %s\n", measure::shown(path).c_str());
    return 0;
}

// ---- --inputs -----------------------------------------------------------------

// 0x and exactly 16 hex digits, the form of a bit pattern in the files of
// hard cases.
bool is_pattern64(const std::string& text) {
    // 18 characters are the 0x and 16 digits; the length is tested first, so the indexing stays
    // inside the string. 0x3ff0000000000000 is thus the bit pattern of 1.0 and not a number near
    // 4.6e18, while 0x1p0 stays a number. The cast is needed because isxdigit is undefined for
    // negative char values.
    return text.size() == 18 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
           std::all_of(text.begin() + 2, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// One part as the csqrt tool reads it, in T; in binary64 a bit pattern
// written as 0x and 16 hex digits as raw: reads it.
template <class T>
csqrt_cli::part::status read_part(const std::string& text, T& value) {
    // In binary32 the text goes to the parser unchanged, so 0x and 16 hex digits is read as a
    // number there, not as a pattern.
    if constexpr (sizeof(T) == sizeof(float)) {
        return csqrt_cli::parse_part(text, value).how;
    } else {
        // Dropping the 0x and putting raw: in front turns 0x3ff0000000000000 into
        // raw:3ff0000000000000, which parse_part reads as a pattern.
        const csqrt_cli::part p = csqrt_cli::parse_part(is_pattern64(text) ? "raw:" + text.substr(2) : text);
        // Copied whatever the outcome was. The caller must look at the returned status before it
        // uses the value.
        value = p.value;
        return p.how;
    }
}

// The pairs of the file, or an exit status after a message.
template <class T>
std::optional<std::vector<std::complex<T>>> read_pairs(const std::string& path, int& status) {
    // Set in advance, so that each return without pairs below carries this status. When pairs are
    // returned the caller does not look at it.
    status = measure::BAD_USAGE;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "csqrt-accuracy: cannot read %s: %s\n", measure::shown(path).c_str(),
                     std::strerror(errno));
        return std::nullopt;
    }
    std::vector<std::complex<T>> pairs;
    std::string line;
    // Blank lines and comments are counted too, so the number in a message is the line's number in
    // the file.
    for (long number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        // Extraction with >> splits at white space and yields no empty field, which is why the
        // comment test below may look at f[0]. A carriage return counts as white space, so lines
        // ending in CR LF read the same.
        std::vector<std::string> parts;
        for (std::string f; fields >> f;) {
            parts.push_back(f);
        }
        // A '#' starts a comment, on a line of its own or after a pair.
        const auto comment = std::find_if(parts.begin(), parts.end(), [](const std::string& f) { return f[0] == '#'; });
        // Without a comment the iterator is the end and nothing is removed. "1 2 # note" keeps two
        // fields, but a '#' inside a field, as in "2#x", does not start a comment and leaves the
        // field to be refused by the parser.
        parts.erase(comment, parts.end());
        if (parts.empty()) {
            continue;  // blank line or comment
        }
        // A line of the worst-case file: MODE XBITS YBITS PART ULPS.
        if (parts.size() == 5 && measure::mode_named(parts[0]) && (parts[3] == "root" || parts[3] == "quotient")) {
            // The two new strings are complete before the vector is overwritten, so reading
            // parts[1] and parts[2] here is sound. The mode, the part and the listed error are
            // dropped: the pair is measured afresh in each mode.
            parts = {"raw:" + parts[1], "raw:" + parts[2]};
        }
        // Prints the message and yields the empty result in one step, so a caller writes return
        // bad(...). The first bad line ends the reading, and pairs already read are discarded.
        const auto bad = [&](const char* what) {
            std::fprintf(stderr, "csqrt-accuracy: %s:%ld: %s, not '%s'\n", measure::shown(path).c_str(), number,
                         what, measure::shown(line).c_str());
            return std::nullopt;
        };
        if (parts.size() != 2) {
            return bad("expected 'x y' in a form that csqrt takes");
        }
        T x;
        T y;
        const auto hx = read_part(parts[0], x);
        const auto hy = read_part(parts[1], y);
        // Looked at before the general test, so that a well-formed number that is merely too large
        // gets the more exact message. Malformed text and a NaN payload that is too wide share the
        // general one.
        if (hx == csqrt_cli::part::out_of_range || hy == csqrt_cli::part::out_of_range) {
            return bad(sizeof(T) == sizeof(float) ? "a part out of the binary32 range" : "a part out of the binary64 range");
        }
        if (hx != csqrt_cli::part::ok || hy != csqrt_cli::part::ok) {
            return bad("expected 'x y' in a form that csqrt takes");
        }
        pairs.emplace_back(x, y);
    }
    // A file of blank lines and comments is an error, since a report on no inputs would otherwise
    // end by saying that every input was within the limits.
    if (pairs.empty()) {
        std::fprintf(stderr, "csqrt-accuracy: %s holds no 'x y' pair to measure\n", measure::shown(path).c_str());
        return std::nullopt;
    }
    return pairs;
}

// The routines on the pairs of a file, in every mode, each part's error
// against MPC and the limits. Non-finite pairs are special values, exact by
// rule, and are listed without a measure. rows ends with the C library's.
template <class T>
int measure_inputs(const std::string& path, const std::vector<routine<T>>& rows) {
    int status = 0;
    const auto pairs = read_pairs<T>(path, status);
    if (!pairs) {
        return status;
    }
    // The last index, n - 1, is the C library's row. The loops that read limits stop before it.
    const std::size_t n = rows.size();
    const std::string ours = ours_heading(rows);
    // Adding the length of "system " to the pointer skips that prefix: "system csqrt" is printed
    // as "csqrt".
    std::printf("%s and the C library's %s against GNU MPC on %zu inputs from %s\n", ours.c_str(),
                rows[n - 1].name + std::strlen("system "), pairs->size(), measure::shown(path).c_str());
    std::printf("errors in ulps, root part / quotient part\n\n%-16s", "");
    for (const auto& m : ROUNDING_MODES) {
        std::printf("  %-21s", m.name);
    }
    std::printf("\n");
    // One oracle serves the whole file. It holds the root of the pair last given to compute, so
    // the routines and modes for one pair must be finished before the next pair is computed.
    measure::oracle<T> o;
    // Indexed by routine, then by mode: the largest errors over the file, printed after the pairs.
    std::vector<std::array<tally, MODE_COUNT>> per_mode(n);
    std::vector<std::string> broken;
    // Two numbers 9 wide and the " / " between them make 21 characters, the width of the mode
    // headings above. Changing one width means changing the other.
    const auto print_parts = [](double root, double quotient) { std::printf("  %9.7f / %9.7f", root, quotient); };
    for (const std::complex<T>& z : *pairs) {
        std::printf("%s %s\n", measure::hex_float(z.real()).c_str(), measure::hex_float(z.imag()).c_str());
        // A skipped pair enters neither the tallies nor the list of broken limits.
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) {
            std::printf("  special value, exact by rule: not measured\n");
            continue;
        }
        o.compute(z.real(), z.imag());
        for (std::size_t r = 0; r < n; ++r) {
            const routine<T>& rt = rows[r];
            std::printf("%-16s", rt.name);
            for (int m = 0; m < MODE_COUNT; ++m) {
                const int fe = ROUNDING_MODES[m].mode;
                // The comparison holds both the routine's result and the wanted one as bit
                // patterns, with their flags; from_bits turns the parts back into numbers for the
                // error in ulps.
                const measure::comparison<T> c = measure::compare(o, rt.call, z, fe);
                const double e_re = o.ulp_error(0, measure::from_bits<T>(c.got.re));
                const double e_im = o.ulp_error(1, measure::from_bits<T>(c.got.im));
                // A fresh tally for this single result lets broken_error_bound judge it alone, so
                // a broken limit can be reported with its own input and mode. Merging it
                // afterwards gives the largest errors.
                tally one;
                // Equality is tested on the bits and not on the values, so a zero of the wrong
                // sign counts as a miss. The braces also widen a binary32 input to double, which
                // is exact.
                one.add({z.real(), z.imag()}, e_re, e_im, c.got.re == c.want.re && c.got.im == c.want.im, 0);
                per_mode[r][m].merge(one);
                // The errors go in by real and imaginary part but are printed by root and quotient
                // part, because the limits are stated for those.
                print_parts(one.max_part_error[measure::ROOT_PART], one.max_part_error[measure::QUOTIENT_PART]);
                // The C library's row ends here: its errors are shown, and there is no limit for
                // it to break.
                if (!rt.limits) {
                    continue;
                }
                // A correctly rounded routine is held to the full comparison first. The error
                // bound is looked at just when that found nothing, so one result adds at most one
                // line to the list.
                if (rt.correctly_rounded() && !c.matches()) {
                    broken.push_back(std::string(rt.name) + " " + measure::describe_mismatch(z, fe, c));
                } else if (const std::string b = accuracy::broken_error_bound(one, fe, *rt.limits); !b.empty()) {
                    broken.push_back(std::string(rt.name) + " " + measure::hex_float(z.real()) + " " +
                                     measure::hex_float(z.imag()) + ", " + ROUNDING_MODES[m].name + ": " + b);
                }
            }
            std::printf("\n");
        }
    }
    for (std::size_t r = 0; r < n; ++r) {
        std::printf("\nlargest, %s:\n%-16s", rows[r].name, "");
        for (const auto& t : per_mode[r]) {
            print_parts(t.max_part_error[measure::ROOT_PART], t.max_part_error[measure::QUOTIENT_PART]);
        }
        std::printf("\n");
    }
    // Stops before the last row, whose limits pointer is null and must not be followed.
    for (std::size_t r = 0; r + 1 < n; ++r) {
        std::printf("\nlimits of %s%s:\n%-16s", rows[r].name, rows[r].correctly_rounded() ? " (correctly rounded)" : "",
                    "");
        // The limits are printed in the order of limits->modes. They stand under the right
        // headings as long as that order is the order of ROUNDING_MODES.
        for (const auto& b : rows[r].limits->modes) {
            print_parts(b.root, b.quotient);
        }
        std::printf("\n");
    }
    if (!broken.empty()) {
        std::printf("\nbeyond the limits:\n");
        for (const auto& b : broken) {
            std::printf("  %s\n", b.c_str());
        }
        return TOOL.finish(stdout, "the report", 1);
    }
    std::printf("\nevery input within the limits\n");
    return TOOL.finish(stdout, "the report", 0);
}

// ---- binary64 -----------------------------------------------------------------

// What the samples gave, per mode, routine (the chosen ones of ours, then the
// C library's) and class; merged in shard order. For a correctly rounded
// routine also the calls with wrong flags and the first mismatch per class
// (by index, so the same on any number of threads); for one with a counting
// front its calls off the fast path and those the exact comparison decided.
struct results {
    std::size_t n;  // classes
    std::size_t nr;  // routines
    // The per-mode vectors here are flat and share one index, which at() computes. Using it
    // everywhere keeps their layouts in step.
    std::vector<tally> t;                  // [mode][routine][class]
    std::vector<std::uint64_t> bad_flags;  // [mode][routine][class]
    std::vector<std::uint64_t> slow;
    std::vector<std::uint64_t> exact;
    // UINT64_MAX as the mark for "none" lets the plain test "index < first_bad" work for the first
    // mismatch as well, both in measure_one and in merge.
    std::vector<std::uint64_t> first_bad;  // [routine][class]: index of the first mismatch, or UINT64_MAX
    std::vector<std::string> first_bad_text;
    // Filled in round to nearest alone, so it has no mode index.
    std::vector<accuracy::heat_grid> heat;  // [routine]
    // The initialisers of bad_flags, slow and exact read t.size(). Members are initialised in the
    // order of their declaration, so t must stay declared before those three.
    results(std::size_t n_classes, std::size_t n_routines)
        : n(n_classes),
          nr(n_routines),
          t(MODE_COUNT * n_routines * n_classes),
          bad_flags(t.size()),
          slow(t.size()),
          exact(t.size()),
          first_bad(n_routines * n_classes, UINT64_MAX),
          first_bad_text(n_routines * n_classes),
          heat(n_routines) {}
    // Class varies fastest, then routine, then mode. With 2 routines and 6 classes, mode 1,
    // routine 0, class 2 is (1 * 2 + 0) * 6 + 2 = 14.
    std::size_t at(int m, std::size_t r, std::size_t c) const { return (m * nr + r) * n + c; }
    // Both sides must have been built for the same numbers of classes and routines, because the
    // loops take their lengths from this object and index the other with them.
    void merge(const results& o) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i].merge(o.t[i]);
            bad_flags[i] += o.bad_flags[i];
            slow[i] += o.slow[i];
            exact[i] += o.exact[i];
        }
        for (std::size_t i = 0; i < first_bad.size(); ++i) {
            // The smaller index wins whichever side it came from, and its text moves with it, so
            // index and text keep describing the same input.
            if (o.first_bad[i] < first_bad[i]) {
                first_bad[i] = o.first_bad[i];
                first_bad_text[i] = o.first_bad_text[i];
            }
        }
        for (std::size_t r = 0; r < nr; ++r) heat[r].merge(o.heat[r]);
    }
};

// Measures one input for each routine and mode and adds it to the shard's results. c is the
// input's class; index is its number in the whole run, which settles which mismatch is reported as
// the first.
void measure_one(measure::oracle<double>& o, results& res, const std::vector<routine<double>>& rows,
                 std::complex<double> z, std::size_t c, std::uint64_t index) {
    // The exact root does not depend on the rounding mode, so one computation serves the loops
    // below, where the comparison rounds it for each mode.
    o.compute(z.real(), z.imag());
    for (int m = 0; m < MODE_COUNT; ++m) {
        const int fe = ROUNDING_MODES[m].mode;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const routine<double>& rt = rows[r];
            const std::size_t i = res.at(m, r, c);
            const measure::comparison<double> k = measure::compare(o, rt.call, z, fe);
            const double e_re = o.ulp_error(0, measure::from_bits<double>(k.got.re));
            const double e_im = o.ulp_error(1, measure::from_bits<double>(k.got.im));
            bool cr = k.got.re == k.want.re && k.got.im == k.want.im;
            if (rt.correctly_rounded()) {
                // Also with MXCSR's inexact raised before the call, after
                // which the routine may take a path of its own: a miss in
                // either is a miss of the call.
                const measure::comparison<double> kr = measure::compare(o, rt.call, z, fe, FE_INEXACT);
                const bool cr_again = kr.got.re == kr.want.re && kr.got.im == kr.want.im;
                // Flags are counted as wrong just when the values were right in both calls. A call
                // with a wrong value is already missing from the tally's correctly rounded count,
                // so verdict can add the two numbers without counting it twice.
                res.bad_flags[i] += cr && cr_again && (k.got.flags != k.want.flags || kr.got.flags != kr.want.flags);
                const bool first = !k.matches();
                // The slot is per routine and class, not per mode. As the test is strict, a second
                // mismatch of the same input in a later mode does not replace the text of the
                // first.
                if ((first || !kr.matches()) && index < res.first_bad[r * res.n + c]) {
                    res.first_bad[r * res.n + c] = index;
                    res.first_bad_text[r * res.n + c] =
                        first ? measure::describe_mismatch(z, fe, k) : measure::describe_mismatch(z, fe, kr, FE_INEXACT);
                }
                // From here on the input counts as correctly rounded only if both calls were. The
                // errors e_re and e_im still come from the first call.
                cr = cr && cr_again;
            }
            res.t[i].add(z, e_re, e_im, cr, index);
            // The mark for a routine without a counting front: its results that are not correctly
            // rounded. panel_of labels the panel to match, so the two must be changed together.
            path_taken p{!cr, false};
            if (rt.path) {
                // The counting front in the same mode, its flags dropped.
                std::fesetround(fe);
                p = rt.path(z);
                // Back to round to nearest before the sums and the heat map below, and before the
                // next comparison; a directed mode left set on this thread would carry over into
                // that arithmetic. Clearing the flags keeps those of the counted call from showing
                // up later.
                std::fesetround(FE_TONEAREST);
                std::feclearexcept(FE_ALL_EXCEPT);
                res.slow[i] += p.slow;
                res.exact[i] += p.exact;
            }
            // The map takes the larger error of the two parts, so an input counts as bad when
            // either part is.
            if (fe == FE_TONEAREST) {
                res.heat[r].add(z.real(), z.imag(), std::max(e_re, e_im), p.slow);
            }
        }
    }
}

// Per mode, one table: per class each routine's largest error of each part,
// its share of correctly rounded results and, for a correctly rounded
// routine, its misses and wrong flags; then the worst inputs.
void print_tables(const results& res, const std::vector<routine<double>>& rows,
                  const std::vector<accuracy::input_class>& cls, std::uint64_t samples) {
    const std::size_t n = cls.size();
    for (int m = 0; m < MODE_COUNT; ++m) {
        std::printf("\n%s: %s per class, errors in ulps\n\n", ROUNDING_MODES[m].description, inputs(samples).c_str());
        // Ample for one column group. Each piece is formatted here and then appended, so the
        // length of a whole heading line is not limited by the buffer.
        char buf[160];
        std::snprintf(buf, sizeof buf, "%-20s", "");
        std::string names = buf;
        std::snprintf(buf, sizeof buf, "%-20s", "class");
        std::string heads = buf;
        for (const routine<double>& rt : rows) {
            const bool cr = rt.correctly_rounded();
            // 34 is the width of the three columns under the name: 9 + 1 + 9 + 1 + 14. The two
            // extra columns of a correctly rounded routine take 11 each, which gives 56.
            std::snprintf(buf, sizeof buf, cr ? "  %-56s" : "  %-34s", rt.name);
            names += buf;
            std::snprintf(buf, sizeof buf, "  %9s %9s %14s", "max re", "max im", "correctly rnd");
            heads += buf;
            if (cr) {
                std::snprintf(buf, sizeof buf, " %10s %10s", "not cr", "bad flags");
                heads += buf;
            }
        }
        // The last name was padded to its column width; this cuts the blanks at the end of the
        // line.
        names.erase(names.find_last_not_of(' ') + 1);
        std::printf("%s\n%s\n", names.c_str(), heads.c_str());
        // Prints a class and the line for all classes alike. The share is 12 wide plus a blank and
        // a percent sign, which fills the 14 of its heading.
        const auto row = [&](const char* name, const std::vector<tally>& t, const std::vector<std::uint64_t>& flags) {
            std::printf("%-20s", name);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                std::printf("  %9.4f %9.4f %12.3f %%", t[r].max_error[0], t[r].max_error[1],
                            100 * t[r].share_correctly_rounded());
                if (rows[r].correctly_rounded()) {
                    std::printf(" %10s %10s", with_separators(t[r].count - t[r].correctly_rounded).c_str(),
                                with_separators(flags[r]).c_str());
                }
            }
            std::printf("\n");
        };
        // Merging the tallies makes the last line a figure over the pooled results: its errors are
        // the largest of the classes, and its share is taken over the pooled count, not averaged
        // from the shares above.
        std::vector<tally> all(rows.size());
        std::vector<std::uint64_t> all_flags(rows.size());
        for (std::size_t c = 0; c < n; ++c) {
            std::vector<tally> t;
            std::vector<std::uint64_t> flags;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                t.push_back(res.t[res.at(m, r, c)]);
                flags.push_back(res.bad_flags[res.at(m, r, c)]);
                all[r].merge(t[r]);
                all_flags[r] += flags[r];
            }
            row(cls[c].name, t, flags);
        }
        row("all classes", all, all_flags);
        std::printf("\nworst inputs (x y, as csqrt takes them):\n");
        // The class is named on the line of its first routine and left blank on the others, so the
        // routines of one class read as a group.
        for (std::size_t c = 0; c < n; ++c) {
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const tally& t = res.t[res.at(m, r, c)];
                std::printf("  %-20s %-15s %-25s %-25s (%.4f ulp)\n", r == 0 ? cls[c].name : "", rows[r].name,
                            measure::hex_float(t.worst_input.real()).c_str(),
                            measure::hex_float(t.worst_input.imag()).c_str(), t.worst_error);
            }
        }
    }
}

// For a routine with a counting front: per class and mode its calls off the
// fast path and those decided by the exact comparison, then per mode the
// totals the claims rest on.
void print_paths(const results& res, const routine<double>& rt, std::size_t r,
                 const std::vector<accuracy::input_class>& cls) {
    const std::size_t n = cls.size();
    std::printf("\n%s's paths, per class and mode: calls off the fast path / decided by the exact comparison\n",
                rt.name);
    std::printf("  %-20s", "class");
    for (const auto& m : ROUNDING_MODES) {
        std::printf(" %23s", m.name);
    }
    std::printf("\n");
    for (std::size_t c = 0; c < n; ++c) {
        std::printf("  %-20s", cls[c].name);
        for (int m = 0; m < MODE_COUNT; ++m) {
            // The same index reads both counters. They were raised by the extra call to the
            // counting front in that mode, not by the calls whose results were compared.
            const std::size_t i = res.at(m, r, c);
            std::printf(" %23s", (with_separators(res.slow[i]) + " / " + with_separators(res.exact[i])).c_str());
        }
        std::printf("\n");
    }
}

// Per mode, all classes: the inputs, the results not correctly rounded, the
// calls with wrong flags and, with a counting front, the calls off the fast
// path. The big runs read their verdict here.
void print_totals(const results& res, const routine<double>& rt, std::size_t r) {
    std::printf("\n%s, per mode, all classes:\n", rt.name);
    std::printf("  %-12s %15s %15s %15s %15s\n", "mode", "inputs", "not cr", "bad flags", "off fast path");
    for (int m = 0; m < MODE_COUNT; ++m) {
        // Summed afresh for each mode. not_cr and flags do not overlap, because measure_one counts
        // wrong flags just for calls with right values.
        std::uint64_t count = 0, not_cr = 0, flags = 0, slow = 0;
        for (std::size_t c = 0; c < res.n; ++c) {
            const std::size_t i = res.at(m, r, c);
            count += res.t[i].count;
            not_cr += res.t[i].count - res.t[i].correctly_rounded;
            flags += res.bad_flags[i];
            slow += res.slow[i];
        }
        // A routine without a counting front gets "-" in the last column, since its sum of 0 would
        // look like a measurement.
        std::printf("  %-12s %15s %15s %15s %15s\n", ROUNDING_MODES[m].name, with_separators(count).c_str(),
                    with_separators(not_cr).c_str(), with_separators(flags).c_str(),
                    rt.path ? with_separators(slow).c_str() : "-");
    }
}

// The panel of one routine: the largest error for the C library's; the
// share of calls off the fast path for one with a counting front; else the
// share not correctly rounded, with its proven bound.
accuracy::heat_panel panel_of(const routine<double>& rt, const accuracy::heat_grid& grid, std::uint64_t not_cr) {
    // This test must come first, as the last branch follows the limits pointer. The panel keeps a
    // pointer to the grid, so the grid has to outlive the drawing.
    if (!rt.limits) {
        return {std::string(rt.name) + ": largest error", &grid, accuracy::heat_shows::max_error,
                "not correctly rounded", ""};
    }
    // The map shows the path here and says nothing on rounding, so the number of misses goes into
    // the caption.
    if (rt.path) {
        return {std::string(rt.name) + ": share of calls that leave the fast path", &grid,
                accuracy::heat_shows::share_marked, "left the fast path",
                with_separators(not_cr) + " not correctly rounded"};
    }
    // The bounds are those of round to nearest, the one mode the map covers.
    char bound[96];
    std::snprintf(bound, sizeof bound, "proven bound %.4f ulp (root part), %.4f ulp (quotient part)",
                  measure::limit_of(*rt.limits, FE_TONEAREST, measure::ROOT_PART),
                  measure::limit_of(*rt.limits, FE_TONEAREST, measure::QUOTIENT_PART));
    return {std::string(rt.name) + ": share not correctly rounded", &grid, accuracy::heat_shows::share_marked,
            "not correctly rounded", bound};
}

// The limits of each of ours: for a correctly rounded routine every result
// and flag; otherwise the error bound on every class and the share of
// correctly rounded results on all of them together. Returns whether all hold.
bool verdict(const results& res, const std::vector<routine<double>>& rows,
             const std::vector<accuracy::input_class>& cls) {
    const std::size_t n = cls.size();
    bool held = true;
    // The last row is left out: the C library's csqrt can neither pass nor fail.
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        const routine<double>& rt = rows[r];
        if (rt.correctly_rounded()) {
            std::uint64_t failures = 0;
            for (int m = 0; m < MODE_COUNT; ++m) {
                for (std::size_t c = 0; c < n; ++c) {
                    const std::size_t i = res.at(m, r, c);
                    // A call is a failure once, whether its parts, its flags or both differ.
                    failures += res.t[i].count - res.t[i].correctly_rounded + res.bad_flags[i];
                }
            }
            if (failures == 0) {
                std::printf("\n%s: every result correctly rounded, every flag right\n", rt.name);
                continue;
            }
            held = false;
            std::printf("\n%s: %s results not correctly rounded or with wrong flags; the first per class:\n",
                        rt.name, with_separators(failures).c_str());
            for (std::size_t c = 0; c < n; ++c) {
                // An empty text means that the class had no mismatch, so classes without one are
                // passed over.
                if (!res.first_bad_text[r * n + c].empty()) {
                    std::printf("%s: csqrt%s\n", cls[c].name, res.first_bad_text[r * n + c].c_str());
                }
            }
            continue;
        }
        std::vector<std::string> broken;
        for (int m = 0; m < MODE_COUNT; ++m) {
            // The error bound is tested class by class, so that the message can name the class.
            // The share is tested on this pooled tally, since its limit is for the classes taken
            // together.
            tally all;
            for (std::size_t c = 0; c < n; ++c) {
                const tally& t = res.t[res.at(m, r, c)];
                all.merge(t);
                if (const std::string b = accuracy::broken_error_bound(t, ROUNDING_MODES[m].mode, *rt.limits);
                    !b.empty()) {
                    broken.push_back(std::string(ROUNDING_MODES[m].description) + ", " + cls[c].name + ": " + b);
                }
            }
            if (const std::string b = accuracy::broken_share_bound(all, ROUNDING_MODES[m].mode, *rt.limits);
                !b.empty()) {
                broken.push_back(std::string(ROUNDING_MODES[m].description) + ", all classes: " + b);
            }
        }
        // One broken bound fails the run, but the loop goes on, so the report still covers the
        // remaining routines.
        if (!broken.empty()) {
            held = false;
            std::printf("\n%s breaks its bounds:\n", rt.name);
            for (const auto& b : broken) {
                std::printf("  %s\n", b.c_str());
            }
            continue;
        }
        std::printf("\n%s holds its bounds: in every mode each part within its proven bound (root / quotient:",
                    rt.name);
        for (const auto& b : rt.limits->modes) {
            std::printf(" %s %.7f / %.7f", measure::mode_name(b.fe_mode), b.root, b.quotient);
        }
        std::printf(" ulp), and in round to nearest no sign at %.0f %% confidence of fewer than %.1f %% correctly "
                    "rounded\n",
                    100 * accuracy::SHARE_CONFIDENCE, 100 * rt.limits->nearest_share);
    }
    return held;
}

// The chosen routines of ours, then the C library's csqrt.
std::vector<routine<double>> binary64_rows(const options& opt) {
    std::vector<routine<double>> rows;
    for (const std::size_t i : opt.ours) {
        rows.push_back(OURS[i]);
    }
    // The C library's row must be the last: ours_heading, verdict and measure_inputs recognise it
    // by its place.
    rows.push_back(SYSTEM_CSQRT);
    return rows;
}

// The sampled binary64 report: draws and measures in parallel, then prints the tables, the paths
// and totals, the heat map and the verdict from the merged results, on this thread.
int run_double(const options& opt) {
    // Opened before the run, so that a bad path fails at once.
    std::FILE* svg = opt.svg.empty() ? nullptr : TOOL.open_for_writing(opt.svg);
    const std::vector<routine<double>> rows = binary64_rows(opt);
    const auto& cls = accuracy::classes();
    const std::size_t n = cls.size();
    // The samples of the classes are numbered through from 0 to total - 1, one class after the
    // other.
    const std::uint64_t total = opt.samples * n;
    const results merged = measure::parallel_reduce<measure::oracle<double>>(
        total, opt.threads, results(n, rows.size()),
        [&](measure::oracle<double>& o, results& res, std::uint64_t k) {
            // The quotient is the class and the remainder the sample within it. With 170000
            // samples, k = 340005 is sample 5 of class 2.
            const std::size_t c = k / opt.samples;
            // The generator is made anew from the seed, the class and the sample number. An input
            // therefore depends neither on the thread that draws it nor on the inputs drawn before
            // it.
            accuracy::generator g = accuracy::generator_for(opt.seed, static_cast<int>(c), k % opt.samples);
            measure_one(o, res, rows, cls[c].draw(g), c, k);
        },
        true);

    std::printf("%s and the C library's csqrt against GNU MPC, seed %llu\n", ours_heading(rows).c_str(),
                static_cast<unsigned long long>(opt.seed));
    std::printf("classes:\n");
    for (const auto& c : cls) {
        std::printf("  %-20s %s\n", c.name, c.description);
    }
    print_tables(merged, rows, cls, opt.samples);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].path) {
            print_paths(merged, rows[r], r, cls);
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].correctly_rounded()) {
            print_totals(merged, rows[r], r);
        }
    }
    if (svg) {
        std::vector<accuracy::heat_panel> panels;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::uint64_t not_cr = 0;
            for (std::size_t c = 0; c < n; ++c) {
                // Mode 0 is taken to be round to nearest, the mode of the heat map. A different
                // order in ROUNDING_MODES would put the wrong count beside the map.
                const tally& t = merged.t[merged.at(0, r, c)];
                not_cr += t.count - t.correctly_rounded;
            }
            // The panel points into merged, which lives until the end of this function and so
            // through the drawing below.
            panels.push_back(panel_of(rows[r], merged.heat[r], not_cr));
        }
        const std::string doc = accuracy::heatmap_svg("Round to nearest, errors in ulps, " + inputs(total), panels);
        // A heat map that cannot be written ends the run with its own status before the verdict is
        // reached.
        if (write_svg(svg, opt.svg, doc) != 0) {
            return measure::WRITE_FAILED;
        }
    }
    // verdict prints as well as decides, so it has to run before the report is finished.
    const bool held = verdict(merged, rows, cls);
    return TOOL.finish(stdout, "the report", held ? 0 : 1);
}

// ---- binary32 -----------------------------------------------------------------

// Per class: the tallies of both routines in each mode, csqrtf_scalar's
// calls with wrong flags, its slow-path calls and exact comparisons, and its
// first mismatch (by index, so the same on any number of threads).
struct float_results {
    std::size_t n;
    std::vector<tally> t;                 // [mode][routine][class]
    // No routine index, unlike t: flags are compared for csqrtf_scalar alone.
    std::vector<std::uint64_t> bad_flags;  // [mode][class]
    // No mode index either, because measure_one_float makes the counted call once per input and
    // not once per mode.
    std::vector<std::uint64_t> slow;       // [class]
    std::vector<std::uint64_t> exact;
    std::vector<std::uint64_t> first_bad;  // index of the first mismatch, or UINT64_MAX
    std::vector<std::string> first_bad_text;
    // Both grids are built with the same binary32 layout, and those of every shard are too, so
    // merge can add them grid by grid.
    accuracy::heat_grid heat[N_FLOAT] = {accuracy::heat_grid(accuracy::BINARY32_HEAT),
                                            accuracy::heat_grid(accuracy::BINARY32_HEAT)};
    explicit float_results(std::size_t classes)
        : n(classes),
          t(MODE_COUNT * N_FLOAT * classes),
          bad_flags(MODE_COUNT * classes),
          slow(classes),
          exact(classes),
          first_bad(classes, UINT64_MAX),
          first_bad_text(classes) {}
    // The same order as in results::at, with the number of routines fixed. The const twin serves
    // the printing, where the merged results are read only.
    tally& at(int m, int r, std::size_t c) { return t[(m * N_FLOAT + r) * n + c]; }
    const tally& at(int m, int r, std::size_t c) const { return t[(m * N_FLOAT + r) * n + c]; }
    void merge(const float_results& o) {
        for (std::size_t i = 0; i < t.size(); ++i) t[i].merge(o.t[i]);
        for (std::size_t i = 0; i < bad_flags.size(); ++i) bad_flags[i] += o.bad_flags[i];
        for (std::size_t c = 0; c < n; ++c) {
            slow[c] += o.slow[c];
            exact[c] += o.exact[c];
            // Keeps the mismatch with the smaller index together with its text, so the one
            // reported does not depend on how the work was shared out.
            if (o.first_bad[c] < first_bad[c]) {
                first_bad[c] = o.first_bad[c];
                first_bad_text[c] = o.first_bad_text[c];
            }
        }
        for (int r = 0; r < N_FLOAT; ++r) heat[r].merge(o.heat[r]);
    }
};

void measure_one_float(measure::oracle<float>& o, float_results& res, std::complex<float> z, std::size_t c,
                       bool on_heat_map, std::uint64_t index) {
    o.compute(z.real(), z.imag());
    // The counted build tells whether the call leaves the fast path; the
    // heat map of csqrtf_scalar marks those calls.
    const unsigned long long slow0 = qera_libmc_csqrtf_slow_calls;
    // Both counters are read before the counted call, and the call stands outside the mode loop,
    // so it runs in the caller's rounding mode and the comparisons below do not disturb the
    // differences.
    const unsigned long long exact0 = qera_libmc_csqrtf_exact_decisions;
    // As in csqrt_cr_path, the volatile copies hide the values from the compiler, so the counted
    // call really runs on this input.
    volatile float vx = z.real();
    volatile float vy = z.imag();
    (void)csqrtf_scalar_counted(std::complex<float>(vx, vy));
    const bool slow = qera_libmc_csqrtf_slow_calls != slow0;
    res.slow[c] += qera_libmc_csqrtf_slow_calls - slow0;
    res.exact[c] += qera_libmc_csqrtf_exact_decisions != exact0;
    for (int m = 0; m < MODE_COUNT; ++m) {
        for (int r = 0; r < N_FLOAT; ++r) {
            const int fe = ROUNDING_MODES[m].mode;
            const measure::comparison<float> k = measure::compare(o, FLOAT_ROUTINES[r].call, z, fe);
            const double e_re = o.ulp_error(0, measure::from_bits<float>(k.got.re));
            const double e_im = o.ulp_error(1, measure::from_bits<float>(k.got.im));
            const bool cr = k.got.re == k.want.re && k.got.im == k.want.im;
            res.at(m, r, c).add({z.real(), z.imag()}, e_re, e_im, cr, index);
            // The constructed hard cases are kept off the map; the caller passes false for their
            // classes.
            if (fe == FE_TONEAREST && on_heat_map) {
                // The marks differ by routine: calls off the fast path for csqrtf_scalar, results
                // not correctly rounded for the C library's.
                res.heat[r].add(z.real(), z.imag(), std::max(e_re, e_im), r == 0 ? slow : !cr);
            }
            if (r == 0) {
                res.bad_flags[m * res.n + c] += k.got.flags != k.want.flags;
                // The strict comparison keeps the text of the first mode in which this input
                // failed.
                if (!k.matches() && index < res.first_bad[c]) {
                    res.first_bad[c] = index;
                    res.first_bad_text[c] = measure::describe_mismatch(z, fe, k);
                }
            }
        }
    }
}

// csqrtf_scalar and the C library's csqrtf on every class, in every mode:
// errors in binary32 ulps, the share correctly rounded, and for
// csqrtf_scalar the calls whose flags differ from those of one correctly
// rounded operation per part. Fails on any result of csqrtf_scalar not
// correctly rounded and on any wrong flag.
int run_float(const options& opt) {
    // Opened before the measuring starts, so that a path that can't be written does not cost a
    // whole run.
    std::FILE* svg = opt.svg.empty() ? nullptr : TOOL.open_for_writing(opt.svg);
    // A copy and not a reference, because the hard classes are appended to it.
    std::vector<accuracy_float::input_class> cls = accuracy_float::classes();
    // Taken before the append. Classes below this index are the random ones, and the heat map and
    // its count of inputs go by it.
    const std::size_t n_random = cls.size();
    const auto& hard = accuracy_float::hard_classes();
    cls.insert(cls.end(), hard.begin(), hard.end());
    const std::size_t n = cls.size();
    const std::uint64_t total = opt.samples * n;
    const float_results merged = measure::parallel_reduce<measure::oracle<float>>(
        total, opt.threads, float_results(n),
        [&](measure::oracle<float>& o, float_results& res, std::uint64_t k) {
            const std::size_t c = k / opt.samples;
            // Adding 64 gives these classes other generator numbers than those of run_double,
            // which start at 0, so equal seeds don't share a stream between the two reports while
            // there are at most 64 binary64 classes.
            accuracy::generator g = accuracy::generator_for(opt.seed, 64 + static_cast<int>(c), k % opt.samples);
            measure_one_float(o, res, cls[c].draw(g), c, c < n_random, k);
        },
        true);

    std::printf("csqrtf_scalar and the C library's csqrtf against GNU MPC, seed %llu\n",
                static_cast<unsigned long long>(opt.seed));
    std::printf("classes:\n");
    for (const auto& c : cls) {
        std::printf("  %-26s %s\n", c.name, c.description);
    }
    std::uint64_t failures = 0;
    for (int m = 0; m < MODE_COUNT; ++m) {
        std::printf("\n%s: %s inputs per class, errors in binary32 ulps\n\n", ROUNDING_MODES[m].description,
                    with_separators(opt.samples).c_str());
        // The name columns span the columns beneath: 9 + 1 + 9 + 1 + 14 + 1 + 10 = 45 for
        // csqrtf_scalar and 34 for the C library's, which has no flags column.
        std::printf("%-26s  %-45s  %-34s\n", "", "csqrtf_scalar", "system csqrtf");
        std::printf("%-26s  %9s %9s %14s %10s  %9s %9s %14s\n", "class", "max re", "max im", "correctly rnd",
                    "bad flags", "max re", "max im", "correctly rnd");
        for (std::size_t c = 0; c < n; ++c) {
            const tally& ours = merged.at(m, 0, c);
            const tally& sys = merged.at(m, 1, c);
            const std::uint64_t bad_flags = merged.bad_flags[m * n + c];
            std::printf("%-26s  %9.4f %9.4f %12.3f %% %10llu  %9.4f %9.4f %12.3f %%\n", cls[c].name,
                        ours.max_error[0], ours.max_error[1], 100 * ours.share_correctly_rounded(),
                        static_cast<unsigned long long>(bad_flags), sys.max_error[0], sys.max_error[1],
                        100 * sys.share_correctly_rounded());
            // Just csqrtf_scalar's figures enter the sum that decides the exit status; those of
            // the C library's are shown and not judged.
            failures += (ours.count - ours.correctly_rounded) + bad_flags;
        }
        std::printf("\nworst inputs of the system csqrtf (x y, as csqrt --float takes them):\n");
        for (std::size_t c = 0; c < n; ++c) {
            const tally& t = merged.at(m, 1, c);
            // The tally keeps its worst input in double. It was widened from float, so the cast
            // back is exact and the printed pair is the input that was measured.
            std::printf("  %-26s %-16s %-16s (%.4f ulp)\n", cls[c].name,
                        measure::hex_float(static_cast<float>(t.worst_input.real())).c_str(),
                        measure::hex_float(static_cast<float>(t.worst_input.imag())).c_str(), t.worst_error);
        }
    }
    std::printf("\ncsqrtf_scalar's paths, per class (one call per input, round to nearest):\n");
    std::printf("  %-26s %12s %12s %12s\n", "class", "inputs", "slow path", "exact cmp");
    for (std::size_t c = 0; c < n; ++c) {
        std::printf("  %-26s %12s %12s %12s\n", cls[c].name, with_separators(opt.samples).c_str(),
                    with_separators(merged.slow[c]).c_str(), with_separators(merged.exact[c]).c_str());
    }
    if (svg) {
        // Counted over the random classes in mode 0, round to nearest, to match what the map
        // covers. It can be 0 while failures is not, when a hard case or another mode failed.
        std::uint64_t not_cr = 0;
        for (std::size_t c = 0; c < n_random; ++c) {
            const tally& t = merged.at(0, 0, c);
            not_cr += t.count - t.correctly_rounded;
        }
        const std::string doc = accuracy::heatmap_svg(
            "Round to nearest, errors in binary32 ulps, " + with_separators(opt.samples * n_random) + " inputs",
            {{"csqrtf_scalar: share of calls that leave the fast path", &merged.heat[0],
              accuracy::heat_shows::share_marked, "left the fast path",
              std::to_string(not_cr) + " not correctly rounded"},
             {"system csqrtf: largest error", &merged.heat[1], accuracy::heat_shows::max_error,
              "not correctly rounded", ""}});
        if (write_svg(svg, opt.svg, doc) != 0) {
            return measure::WRITE_FAILED;
        }
    }
    if (failures != 0) {
        std::printf("\ncsqrtf_scalar: %llu results not correctly rounded or with wrong flags; the first per class:\n",
                    static_cast<unsigned long long>(failures));
        for (std::size_t c = 0; c < n; ++c) {
            // Classes without a mismatch have an empty text and are skipped.
            if (!merged.first_bad_text[c].empty()) {
                std::printf("%s: csqrtf%s\n", cls[c].name, merged.first_bad_text[c].c_str());
            }
        }
        return TOOL.finish(stdout, "the report", 1);
    }
    std::printf("\ncsqrtf_scalar: every result correctly rounded, every flag right\n");
    return TOOL.finish(stdout, "the report", 0);
}

}  // namespace

// A list of inputs takes precedence over sampling, and --float chooses the format in either case.
// parse has already refused the combinations that make no sense, so no check is repeated here.
int main(int argc, char** argv) {
    const options opt = parse(argc, argv);
    if (!opt.inputs.empty()) {
        // The table is copied into a vector with its order kept, so the C library's row is the
        // last, as measure_inputs needs.
        return opt.binary32 ? measure_inputs<float>(opt.inputs, {std::begin(FLOAT_ROUTINES), std::end(FLOAT_ROUTINES)})
                            : measure_inputs<double>(opt.inputs, binary64_rows(opt));
    }
    return opt.binary32 ? run_float(opt) : run_double(opt);
}
