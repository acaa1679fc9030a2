// The csqrt command line: parses operands, calls csqrt_scalar (or, with
// --float, csqrtf_scalar) under the requested rounding mode and prints both parts with the flags raised.
#include "csqrt_cli.h"

#include <cerrno>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include "qera_libmc.h"

namespace csqrt_cli {
namespace {

// Turns command-line arguments or lines of standard input into operand pairs, calls the library on
// each pair and prints the result with its flags. The run function reads the options and either
// answers one pair itself or hands the stream to run_lines. Both then use the same parsing
// helpers, with separate paths for binary64 and binary32. Parsing problems travel back as optional
// messages, so the caller can add its own prefix or line number. The exit status is 0 on success
// and 2 after any usage or parsing error.
constexpr const char* USAGE =
    "usage: csqrt [--rounding MODE] [--float] X Y\n"
    "       csqrt [--rounding MODE] [--float] < pairs\n"
    "\n"
    "Prints the principal square root of X + iY: each part as a decimal with\n"
    "17 significant digits, as a hex float and as its 64-bit pattern, then the\n"
    "floating-point flags that the call raised. With no operands, reads one\n"
    "pair per line from standard input and prints one result per line.\n"
    "\n"
    "A part is a decimal or hex float (-2.5, 1e-310, 0x1p-1074), inf, nan,\n"
    "-0, or raw:HEX, the bit pattern itself (raw:0x7ff0000000000001 is a\n"
    "signalling NaN).\n"
    "\n"
    "  --rounding MODE   nearest (default), upward, downward or towardzero\n"
    "  --float           binary32: csqrtf_scalar, parts read as floats (raw:\n"
    "                    up to 8 hex digits), printed with 9 digits and the\n"
    "                    32-bit pattern\n"
    "  -h, --help        this text\n";

constexpr const char* PART_FORMS = "a decimal, a hex float, inf, nan or raw:<up to 16 hex digits>";
constexpr const char* PART_FORMS_FLOAT =
    "a decimal, a hex float, inf, nan or raw:<up to 8 hex digits>, within the float range";

std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Builds the pattern digit by digit and copies it into a double, so NaN payloads and signs arrive
// without a numeric conversion. Short input is right-aligned: "1" gives the smallest subnormal,
// not 1.0. A bare "0x" keeps its prefix, because the size must exceed 2, and then fails on the
// 'x'.
std::optional<double> parse_raw(std::string_view hex) {
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) {
        hex.remove_prefix(2);
    }
    // The 16-digit limit, applied after the prefix is gone, means the shifts below never push a
    // digit out of the 64 bits.
    if (hex.empty() || hex.size() > 16) {
        return std::nullopt;
    }
    std::uint64_t b = 0;
    for (const char c : hex) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // For "1f", b goes from 0 to 1 and then to 16 + 15 = 31.
        b = (b << 4) | static_cast<std::uint64_t>(d);
    }
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

struct rounding_mode {
    const char* name;
    int mode;
};
constexpr rounding_mode ROUNDING_MODES[] = {
    {"nearest", FE_TONEAREST},
    {"upward", FE_UPWARD},
    {"downward", FE_DOWNWARD},
    {"towardzero", FE_TOWARDZERO},
};

// The match is exact and case-sensitive, so "Upward" is refused.
std::optional<int> parse_rounding(std::string_view name) {
    for (const auto& m : ROUNDING_MODES) {
        if (name == m.name) {
            return m.mode;
        }
    }
    return std::nullopt;
}

std::string describe_part(double x) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.17g (%a, 0x%016" PRIx64 ")", x, x, bits_of(x));
    return buf;
}

// The pattern is copied from the float itself, while the two printed numbers use its value widened
// to double, which is exact for every finite float.
std::string describe_part_float(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.9g (%a, 0x%08" PRIx32 ")", static_cast<double>(x), static_cast<double>(x), b);
    return buf;
}

// A part for --float: raw: and up to 8 hex digits, or a number read by
// strtof (correctly rounded to binary32), refused when too large for it.
std::optional<float> parse_part_float(std::string_view text) {
    // substr from position 0 is clamped to the text's length, so operands shorter than four
    // characters simply fail the comparison.
    if (text.substr(0, 4) == "raw:") {
        std::string_view hex = text.substr(4);
        if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) {
            hex.remove_prefix(2);
        }
        // The prefix is removed here first so that this limit counts digits alone; parse_raw would
        // otherwise accept up to 16.
        if (hex.size() > 8) {
            return std::nullopt;
        }
        const auto wide = parse_raw(hex);
        if (!wide) {
            return std::nullopt;
        }
        // At most 8 digits were accepted, so the upper half of the 64-bit pattern is zero and the
        // narrowing loses nothing: raw:3f800000 becomes 1.0f.
        const auto b = static_cast<std::uint32_t>(bits_of(*wide));
        float x;
        std::memcpy(&x, &b, sizeof x);
        return x;
    }
    // The cast matters because isspace is undefined for negative char values other than EOF.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    const std::string s(text);
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // spoil the test below.
    errno = 0;
    const float x = std::strtof(s.c_str(), &end);
    // ERANGE covers both ends of the range, and the magnitude tells them apart: 1e50 comes back
    // infinite and is refused, while 1e-60 comes back tiny and is kept. A typed "inf" sets no
    // ERANGE and passes.
    if (end != s.c_str() + s.size() || (errno == ERANGE && std::fabs(x) > 1.0f)) {
        return std::nullopt;
    }
    return x;
}

// Names appear in table order, whatever order the flags were raised in: overflow with inexact
// gives "overflow,inexact". Bits outside the table are ignored.
std::string describe_flags(int raised) {
    static constexpr struct {
        int flag;
        const char* name;
    } names[] = {
        {FE_INVALID, "invalid"},     {FE_DIVBYZERO, "divide-by-zero"}, {FE_OVERFLOW, "overflow"},
        {FE_UNDERFLOW, "underflow"}, {FE_INEXACT, "inexact"},
    };
    std::string s;
    for (const auto& n : names) {
        if (raised & n.flag) {
            s += s.empty() ? "" : ",";
            s += n.name;
        }
    }
    return s.empty() ? "none" : s;
}

// Calls the routine with the caller's environment set to `mode` and clean
// flags, and restores round-to-nearest before anything is printed (printf's
// decimal conversion itself follows the rounding mode).
std::string answer(double x, double y, int mode) {
    std::fesetround(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::complex<double> r = csqrt_scalar(std::complex<double>(x, y));
    // The flags must be read before the text is built, since number formatting may raise flags of
    // its own.
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    return "re " + describe_part(r.real()) + "  im " + describe_part(r.imag()) + "  flags " +
           describe_flags(raised) + "\n";
}

// The same for csqrtf_scalar.
std::string answer_float(float x, float y, int mode) {
    std::fesetround(mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::complex<float> r = csqrtf_scalar(std::complex<float>(x, y));
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    return "re " + describe_part_float(r.real()) + "  im " + describe_part_float(r.imag()) + "  flags " +
           describe_flags(raised) + "\n";
}

std::string bad_part(std::string_view text, const char* which) {
    return "cannot parse '" + std::string(text) + "' as the " + which + " part: expected " + PART_FORMS;
}

// Parses both parts and answers them in binary32, or returns a message
// naming the part that failed.
std::optional<std::string> answer_pair_float(std::string_view xs, std::string_view ys, int mode, std::string& answer) {
    // The real part is checked first, so when both are bad only the real one is named.
    const auto px = parse_part_float(xs);
    if (!px) {
        return "cannot parse '" + std::string(xs) + "' as the real part: expected " + PART_FORMS_FLOAT;
    }
    const auto py = parse_part_float(ys);
    if (!py) {
        return "cannot parse '" + std::string(ys) + "' as the imaginary part: expected " + PART_FORMS_FLOAT;
    }
    // The output string is written only on success. The parameter hides the function named answer
    // inside this body.
    answer = answer_float(*px, *py, mode);
    return std::nullopt;
}

// Parses both parts, or returns a message naming the one that failed.
std::optional<std::string> parse_pair(std::string_view xs, std::string_view ys, double& x, double& y) {
    const auto px = parse_part(xs);
    if (!px) {
        return bad_part(xs, "real");
    }
    const auto py = parse_part(ys);
    if (!py) {
        return bad_part(ys, "imaginary");
    }
    // Both outputs are assigned only once both parts have parsed, so on failure the caller's x and
    // y stay untouched and must not be read.
    x = *px;
    y = *py;
    return std::nullopt;
}

// A bad line is reported and skipped rather than ending the run, so later pairs are still
// answered, but the final status remains 2.
int run_lines(std::istream& in, std::ostream& out, std::ostream& err, int mode, bool binary32) {
    int status = 0;
    std::string line;
    // The counter advances on every line, blank and rejected ones included, so reported numbers
    // match the input.
    for (long number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string f; fields >> f;) {
            parts.push_back(f);
        }
        if (parts.empty()) {
            continue;  // blank line
        }
        // These stay uninitialised in binary32 mode and after a failed parse; the output statement
        // below reads them only when neither applies.
        double x;
        double y;
        std::string float_answer;
        std::optional<std::string> problem;
        if (parts.size() != 2) {
            problem = "expected two parts, found " + std::to_string(parts.size());
        } else if (binary32) {
            problem = answer_pair_float(parts[0], parts[1], mode, float_answer);
        } else {
            problem = parse_pair(parts[0], parts[1], x, y);
        }
        if (problem) {
            err << "csqrt: line " << number << ": " << *problem << "\n";
            status = 2;
            continue;
        }
        // Only the chosen arm of the conditional is evaluated, so answer is not called in binary32
        // mode.
        out << (binary32 ? float_answer : answer(x, y, mode));
    }
    return status;
}

}  // namespace

// Accepts the whole text or nothing, because a partly read operand would answer a different
// question from the one typed.
std::optional<double> parse_part(std::string_view text) {
    if (text.substr(0, 4) == "raw:") {
        return parse_raw(text.substr(4));
    }
    // strtod would skip leading blanks; an operand must be the number alone.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    // A string_view need not end in a null character, which strtod requires, hence the copy.
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(s.c_str(), &end);
    // "1.5x" stops at the x and "abc" stops at the start, so both are refused here.
    if (end != s.c_str() + s.size()) {
        return std::nullopt;
    }
    // Too large for a double: refuse rather than answer for infinity. (A
    // value below the normal range is kept: strtod gives the nearest
    // subnormal or zero.)
    if (errno == ERANGE && std::fabs(x) > 1.0) {
        return std::nullopt;
    }
    return x;
}

// Options may stand before, between or after the operands, and a repeated --rounding takes the
// last mode given. Arguments are handled left to right, so --help wins over anything after it, but
// an earlier bad option has already returned 2.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    int mode = FE_TONEAREST;
    bool binary32 = false;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << USAGE;
            return 0;
        }
        if (a == "--rounding" || a.rfind("--rounding=", 0) == 0) {
            std::string value;
            if (a == "--rounding") {
                if (i + 1 == args.size()) {
                    err << "csqrt: option '--rounding' needs a mode: nearest, upward, downward or towardzero\n";
                    return 2;
                }
                // Stepping i here consumes the mode, so the loop does not see it again as an
                // operand. The check above keeps the index in range.
                value = args[++i];
            } else {
                value = a.substr(std::strlen("--rounding="));
            }
            const auto m = parse_rounding(value);
            if (!m) {
                err << "csqrt: unknown rounding mode '" << value
                    << "': expected nearest, upward, downward or towardzero\n";
                return 2;
            }
            mode = *m;
            continue;
        }
        if (a == "--float") {
            binary32 = true;
            continue;
        }
        if (a == "--") {
            // Everything after "--" is taken as an operand unexamined. With "--float -- 1 2", i is
            // 1 and the copy starts at index 2.
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        // Anything else that starts with "--" is an option we do not have.
        // A single dash starts an operand: -4, -0, -inf and -nan are numbers.
        if (a.rfind("--", 0) == 0) {
            err << "csqrt: unknown option '" << a << "' (see csqrt --help)\n";
            return 2;
        }
        operands.push_back(a);
    }

    // No operands means reading pairs from the stream, also when only options or a final "--" were
    // given.
    if (operands.empty()) {
        return run_lines(in, out, err, mode, binary32);
    }
    if (operands.size() == 1) {
        err << "csqrt: missing the imaginary part after '" << operands[0] << "'\n";
        return 2;
    }
    if (operands.size() > 2) {
        err << "csqrt: too many operands: '" << operands[2] << "' follows the imaginary part\n";
        return 2;
    }
    if (binary32) {
        std::string float_answer;
        if (const auto problem = answer_pair_float(operands[0], operands[1], mode, float_answer)) {
            err << "csqrt: " << *problem << "\n";
            return 2;
        }
        out << float_answer;
        return 0;
    }
    double x;
    double y;
    // The single pair reports the same message as a line of input would, without a line number,
    // and nothing goes to out on failure.
    if (const auto problem = parse_pair(operands[0], operands[1], x, y)) {
        err << "csqrt: " << *problem << "\n";
        return 2;
    }
    out << answer(x, y, mode);
    return 0;
}

}  // namespace csqrt_cli
