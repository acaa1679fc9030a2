// SPDX-License-Identifier: MIT
// The csqrt command line: parses operands, calls csqrt_scalar (with --cr
// csqrt_cr_scalar, with --float csqrtf_scalar) under the requested rounding
// mode and prints both parts with the flags raised (with --compare, the C
// library's beside them).
#include "csqrt_cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfenv>
#include <cctype>
#include <cmath>
#include <complex>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>

#include "fp_bits.h"
#include "qera_libmc.h"
#include "rounding.h"
#include "system_compare.h"
#include "system_csqrt.h"

namespace csqrt_cli {
namespace {

constexpr const char* USAGE =
    "usage: csqrt [--rounding MODE] [--cr | --float] [--show-input] [--compare] X Y\n"
    "       csqrt [--rounding MODE] [--cr | --float] [--show-input] [--compare]\n"
    "             < pairs\n"
    "\n"
    "Prints the principal square root of X + iY: each part as a decimal with\n"
    "up to 17 significant digits (%.17g: trailing zeros dropped), as a hex float\n"
    "and as its 64-bit pattern, then the floating-point flags that the call\n"
    "raised. With no operands, reads one pair per line from standard input and\n"
    "prints one line per input line: a result, an empty line for an empty one,\n"
    "or a line starting with \"error:\" for one that cannot be read. A word\n"
    "that begins with # starts a comment to the end of its line; a line of\n"
    "only a comment gets an empty line.\n"
    "\n"
    "A part is a decimal or hex float (-2.5, 1e-310, 0x1p-1074), inf or\n"
    "infinity, nan or nan(PAYLOAD), -0, or raw:HEX, the bit pattern itself with\n"
    "up to 16 hex digits, right-aligned (raw:0x7ff0000000000001 is a signalling\n"
    "NaN, raw:1 the smallest subnormal). Decimals are read in round to nearest;\n"
    "one beyond the binary64 range is refused, one below it reads as a\n"
    "subnormal or zero (--show-input shows how each part was read).\n"
    "\n"
    "  --rounding MODE   nearest (default), upward, downward or towardzero\n"
    "  --cr              csqrt_cr_scalar, every finite part correctly rounded\n"
    "                    in the mode, with the flags of one correctly rounded\n"
    "                    operation per part\n"
    "  --float           binary32: csqrtf_scalar, parts read as floats (raw:\n"
    "                    up to 8 hex digits), printed with up to 9 digits and\n"
    "                    the 32-bit pattern; not with --cr\n"
    "  --show-input      begin each result with the parts as read, x then y\n"
    "  --compare         after the result, the C library's (csqrt, or csqrtf\n"
    "                    with --float); after each, both parts' errors in ulps\n"
    "                    against the exact root from GNU MPC and whether each\n"
    "                    part is the correctly rounded one in the mode: 'ulps\n"
    "                    RE IM  cr yes|no yes|no', 'ulps special' for an\n"
    "                    infinite or NaN part, 'ulps unavailable' where csqrt\n"
    "                    is built without GNU MPC\n"
    "  --version         the version of csqrt and of the library\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status: 0; 2 for a bad argument or line, or --cr with --float; 3 when\n"
    "the input cannot be read or the output cannot be written.\n";

constexpr const char* PART_FORMS = "a decimal, a hex float, inf, nan or raw:<up to 16 hex digits>";
constexpr const char* PART_FORMS_FLOAT = "a decimal, a hex float, inf, nan or raw:<up to 8 hex digits>";
constexpr const char* MODE_NAMES = "nearest, upward, downward or towardzero";

// The digits after "raw:": an optional 0x, then 1 to max_digits hex digits,
// right-aligned in the pattern. One prefix only: raw:0x0x1 is malformed.
std::optional<std::uint64_t> parse_raw(std::string_view hex, std::size_t max_digits) {
    if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) {
        hex.remove_prefix(2);
    }
    if (hex.empty() || hex.size() > max_digits) {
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
        b = (b << 4) | static_cast<std::uint64_t>(d);
    }
    return b;
}

// A NaN with a payload, "nan(P)" with an optional sign and in any case, P a
// decimal or 0x-hex number below 2^payload_bits; strtod would read P in
// base 0 (010 as eight), take any other letters as the payload 0, and cut a
// payload too wide for the format. quiet is the quiet NaN's pattern.
struct nan_operand {
    enum status { not_one, bad, too_wide, ok } how;
    std::uint64_t bits;
};
nan_operand parse_nan_payload(std::string_view text, int payload_bits, std::uint64_t quiet, std::uint64_t sign) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        text.remove_prefix(1);
    }
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    if (text.size() < 4 || lower(text[0]) != 'n' || lower(text[1]) != 'a' || lower(text[2]) != 'n' || text[3] != '(') {
        return {nan_operand::not_one, 0};
    }
    text.remove_prefix(4);
    if (text.empty() || text.back() != ')') {
        return {nan_operand::bad, 0};
    }
    text.remove_suffix(1);
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && lower(text[1]) == 'x') {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return {nan_operand::bad, 0};
    }
    std::uint64_t payload = 0;
    bool too_wide = false;
    for (const char c : text) {
        const char l = lower(c);
        const unsigned d = l >= '0' && l <= '9' ? unsigned(l - '0') : l >= 'a' && l <= 'f' ? unsigned(l - 'a' + 10) : 99;
        if (d >= base) {
            return {nan_operand::bad, 0};
        }
        payload = payload * base + d;
        if (payload >> payload_bits) {  // checked at each digit, so it cannot wrap
            too_wide = true;
            payload = 0;
        }
    }
    if (too_wide) {
        return {nan_operand::too_wide, 0};
    }
    return {nan_operand::ok, (negative ? sign : 0) | quiet | payload};
}

part::status nan_status(const nan_operand& n) {
    return n.how == nan_operand::ok ? part::ok : n.how == nan_operand::too_wide ? part::payload_too_wide : part::malformed;
}

// What reading a part of each format takes: the digits of a raw: pattern,
// the width of a NaN's payload, the quiet NaN's pattern and the sign bit, and
// the C library's reader, which rounds correctly to the format.
template <class T>
struct operand_format;

template <>
struct operand_format<double> {
    static constexpr std::size_t RAW_DIGITS = 16;
    static constexpr int PAYLOAD_BITS = 51;
    static constexpr std::uint64_t QUIET = 0x7FF8'0000'0000'0000;
    static constexpr std::uint64_t SIGN = 0x8000'0000'0000'0000;
    static double read(const char* s, char** end) { return std::strtod(s, end); }
};

template <>
struct operand_format<float> {
    static constexpr std::size_t RAW_DIGITS = 8;
    static constexpr int PAYLOAD_BITS = 22;
    static constexpr std::uint64_t QUIET = 0x7FC0'0000;
    static constexpr std::uint64_t SIGN = 0x8000'0000;
    static float read(const char* s, char** end) { return std::strtof(s, end); }
};

// One part of the format T, as parse_part describes it; value is set only
// when the part is ok.
template <class T>
part::status read_operand(std::string_view text, T& value) {
    using format = operand_format<T>;
    using bits = typename measure::fp_bits<T>::bits_type;
    if (text.substr(0, 4) == "raw:") {
        const auto raw = parse_raw(text.substr(4), format::RAW_DIGITS);
        if (!raw) {
            return part::malformed;
        }
        value = measure::from_bits<T>(static_cast<bits>(*raw));
        return part::ok;
    }
    // strtod would skip leading blanks; an operand must be the number alone.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return part::malformed;
    }
    const nan_operand n = parse_nan_payload(text, format::PAYLOAD_BITS, format::QUIET, format::SIGN);
    if (n.how != nan_operand::not_one) {
        if (n.how != nan_operand::ok) {
            return nan_status(n);
        }
        value = measure::from_bits<T>(static_cast<bits>(n.bits));
        return part::ok;
    }
    const std::string s(text);
    char* end = nullptr;
    const int saved_errno = errno;  // errno is left for the output's own errors
    errno = 0;
    const T x = format::read(s.c_str(), &end);
    const bool range_error = errno == ERANGE;
    errno = saved_errno;
    if (end != s.c_str() + s.size()) {
        return part::malformed;
    }
    // ERANGE with a result of magnitude above one is an overflow (the reader
    // gave infinity); below one it is an underflow, and the subnormal or zero
    // it gave is the correctly rounded reading.
    if (range_error && std::fabs(x) > 1) {
        return part::out_of_range;
    }
    value = x;
    return part::ok;
}

std::optional<int> parse_rounding(std::string_view name) {
    const measure::rounding_mode* m = measure::mode_named(name);
    return m ? std::optional<int>(m->mode) : std::nullopt;
}

// "%.17g (%a, 0x%016" PRIx64 ")" as printf writes it, without printf:
// std::to_chars gives the same digits (checked on 20 million patterns of
// every class) at a fraction of the cost, which counts for a million lines.
void describe_part(std::string& s, double x) {
    char buf[96];
    char* p = std::to_chars(buf, buf + 40, x, std::chars_format::general, 17).ptr;
    *p++ = ' ';
    *p++ = '(';
    char* hex = p;
    p = std::to_chars(p, p + 40, x, std::chars_format::hex).ptr;
    const std::size_t digits_at = *hex == '-';
    if (hex[digits_at] >= '0' && hex[digits_at] <= '9') {  // not inf or nan: printf's 0x prefix
        std::memmove(hex + digits_at + 2, hex + digits_at, static_cast<std::size_t>(p - hex) - digits_at);
        hex[digits_at] = '0';
        hex[digits_at + 1] = 'x';
        p += 2;
    }
    *p++ = ',';
    *p++ = ' ';
    *p++ = '0';
    *p++ = 'x';
    const std::uint64_t b = measure::bits_of(x);
    for (int shift = 60; shift >= 0; shift -= 4) {
        *p++ = "0123456789abcdef"[(b >> shift) & 0xF];
    }
    *p++ = ')';
    s.append(buf, p);
}

// "%.9g (%a, 0x%08x)" of a binary32 part; %a shows the float widened
// exactly to double.
void describe_part_float(std::string& s, float x) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.9g (%a, 0x%08" PRIx32 ")", static_cast<double>(x), static_cast<double>(x),
                  measure::bits_of(x));
    s += buf;
}

void describe_flags(std::string& s, int raised) {
    static constexpr struct {
        int flag;
        const char* name;
    } names[] = {
        {FE_INVALID, "invalid"},     {FE_DIVBYZERO, "divide-by-zero"}, {FE_OVERFLOW, "overflow"},
        {FE_UNDERFLOW, "underflow"}, {FE_INEXACT, "inexact"},
    };
    bool any = false;
    for (const auto& n : names) {
        if (raised & n.flag) {
            s += any ? "," : "";
            s += n.name;
            any = true;
        }
    }
    if (!any) {
        s += "none";
    }
}

// One operand as read: a binary64, or with --float a binary32 (kept as its
// own type: widening would quiet a signalling NaN).
struct operand {
    double d = 0;
    float f = 0;
};

struct settings {
    int mode = FE_TONEAREST;
    bool show_input = false;
    bool binary32 = false;  // --float
    bool cr = false;        // --cr
    bool compare = false;   // --compare
};

// Both parts of a result and the flags its call raised.
struct outcome {
    operand re;
    operand im;
    int flags = 0;
};

// Calls the routine, ours or the C library's, with the caller's environment
// set to the mode and clean flags, and restores round-to-nearest before
// anything is printed (printf's decimal conversion itself follows the
// rounding mode). With --float the parts are binary32 values (read exactly
// into x and y) and the routine is csqrtf_scalar (or csqrtf); with --cr it is
// csqrt_cr_scalar.
outcome call(const operand& x, const operand& y, const settings& how, bool system) {
    outcome r;
    std::fesetround(how.mode);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (how.binary32) {
        const std::complex<float> z(x.f, y.f);
        const std::complex<float> w = system ? system_csqrtf(z) : csqrtf_scalar(z);
        r.re.f = w.real();
        r.im.f = w.imag();
    } else {
        const std::complex<double> z(x.d, y.d);
        const std::complex<double> w = system ? system_csqrt(z) : how.cr ? csqrt_cr_scalar(z) : csqrt_scalar(z);
        r.re.d = w.real();
        r.im.d = w.imag();
    }
    r.flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    return r;
}

// "ulps R I  cr R I", the error of each part against the exact root and
// whether it is the correctly rounded one in the mode (yes or no); "ulps
// special" for an input with an infinite or NaN part, whose result the rules
// fix and MPC does not give; "ulps unavailable" in a tool built without MPC.
void describe_errors(std::string& s, bool special, const part_errors* errors) {
    s += "  ulps ";
    if (special) {
        s += "special";
    } else if (!errors) {
        s += "unavailable";
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.7g %.7g", errors->ulps[0], errors->ulps[1]);
        s += buf;
        s += "  cr ";
        s += errors->correctly_rounded[0] ? "yes" : "no";
        s += errors->correctly_rounded[1] ? " yes" : " no";
    }
}

void answer(std::string& line, const operand& x, const operand& y, const settings& how) {
    const outcome ours = call(x, y, how, false);
    const auto describe = [&](const operand& v) {
        if (how.binary32) {
            describe_part_float(line, v.f);
        } else {
            describe_part(line, v.d);
        }
    };
    const auto describe_outcome = [&](const outcome& r) {
        line += "re ";
        describe(r.re);
        line += "  im ";
        describe(r.im);
        line += "  flags ";
        describe_flags(line, r.flags);
    };
    line.clear();
    if (how.show_input) {
        line += "x ";
        describe(x);
        line += "  y ";
        describe(y);
        line += "  ";
    }
    describe_outcome(ours);
    if (how.compare) {
        const outcome system = call(x, y, how, true);
        const bool special = how.binary32 ? !std::isfinite(x.f) || !std::isfinite(y.f)
                                          : !std::isfinite(x.d) || !std::isfinite(y.d);
        std::optional<ulp_errors> errors;
        if (!special) {
            errors = how.binary32
                         ? errors_of(x.f, y.f, how.mode, {ours.re.f, ours.im.f}, {system.re.f, system.im.f})
                         : errors_of(x.d, y.d, how.mode, {ours.re.d, ours.im.d}, {system.re.d, system.im.d});
        }
        describe_errors(line, special, errors ? &errors->ours : nullptr);
        line += "  system ";
        describe_outcome(system);
        describe_errors(line, special, errors ? &errors->system : nullptr);
    }
    line += '\n';
}

// Parses one part, or returns a message naming it and what is wrong.
std::optional<std::string> read_part(std::string_view text, const char* which, operand& value, bool binary32) {
    const part p = binary32 ? parse_part(text, value.f) : parse_part(text);
    if (p.how == part::ok) {
        value.d = p.value;
        return std::nullopt;
    }
    std::string m = p.how == part::malformed ? "cannot parse '" : "'";
    m += shown(text);
    m += "' as the ";
    m += which;
    if (p.how == part::payload_too_wide) {
        m += binary32 ? " part has a NaN payload of 2^22 or more, which a quiet binary32 NaN cannot hold; "
                        "write raw:<up to 8 hex digits> for any pattern"
                      : " part has a NaN payload of 2^51 or more, which a quiet binary64 NaN cannot hold; "
                        "write raw:<up to 16 hex digits> for any pattern";
    } else if (p.how == part::out_of_range) {
        m += binary32 ? " part is out of the binary32 range (largest finite 3.40282347e+38)"
                      : " part is out of the binary64 range (largest finite 1.7976931348623157e+308)";
        m += "; write inf for an infinity";
    } else {
        m += " part: expected ";
        m += binary32 ? PART_FORMS_FLOAT : PART_FORMS;
    }
    return m;
}

std::optional<std::string> read_pair(std::string_view xs, std::string_view ys, operand& x, operand& y,
                                     const settings& how) {
    if (auto problem = read_part(xs, "real", x, how.binary32)) {
        return problem;
    }
    return read_part(ys, "imaginary", y, how.binary32);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

int run_lines(std::istream& in, std::ostream& out, std::ostream& err, const settings& how) {
    int status = 0;
    std::string line;
    std::string result;
    std::string_view fields[3];
    for (long number = 1;; ++number) {
        // Results are buffered; they go out whenever the next line would
        // have to be waited for, so a person typing sees each answer at once.
        if (in.rdbuf()->in_avail() <= 0) {
            out.flush();
        }
        if (!out) {
            break;
        }
        errno = 0;  // so that what it holds after a failed read is that read's error
        if (!std::getline(in, line)) {
            break;
        }
        std::size_t n = 0;
        const std::string_view rest(line);
        for (std::size_t i = 0; i < rest.size();) {
            while (i < rest.size() && is_blank(rest[i])) {
                ++i;
            }
            if (i < rest.size() && rest[i] == '#') {
                break;  // a comment, to the end of the line
            }
            const std::size_t start = i;
            while (i < rest.size() && !is_blank(rest[i])) {
                ++i;
            }
            if (i > start) {
                if (n < 3) {
                    fields[n] = rest.substr(start, i - start);
                }
                ++n;
            }
        }
        if (n == 0) {
            out << '\n';  // an empty or comment line gets an empty line: outputs stay aligned with inputs
            continue;
        }
        operand x;
        operand y;
        std::optional<std::string> problem;
        if (n != 2) {
            problem = "expected two parts, found " + std::to_string(n);
        } else {
            problem = read_pair(fields[0], fields[1], x, y, how);
        }
        if (problem) {
            out << "error: line " << number << ": " << *problem << '\n';
            err << "csqrt: line " << number << ": " << *problem << '\n';
            status = BAD_INPUT;
            continue;
        }
        answer(result, x, y, how);
        out << result;
    }
    // A stream buffer whose read fails throws, and the stream keeps that as
    // its bad bit; the end of the input sets only eof and fail.
    if (in.bad()) {
        const int e = errno;
        err << "csqrt: cannot read the input" << (e ? std::string(": ") + std::strerror(e) : std::string())
            << "\n";
        return READ_FAILED;
    }
    return status;
}

// An argument that begins with one dash is an operand when it is a number
// (-4, -.5, -inf, -nan, -1e999), and otherwise an option we do not have.
bool is_negative_number(const std::string& a) {
    return (a.size() > 1 && (std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.')) ||
           parse_part(a).how != part::malformed;
}

int run_arguments(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                  bool in_is_terminal) {
    settings how;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << USAGE;
            return 0;
        }
        if (a == "--version") {
            out << "csqrt " << QERA_LIBMC_VERSION_MAJOR << '.' << QERA_LIBMC_VERSION_MINOR << '.'
                << QERA_LIBMC_VERSION_PATCH << " (qera_libmc)\n";
            return 0;
        }
        if (a == "--show-input") {
            how.show_input = true;
            continue;
        }
        if (a == "--float") {
            how.binary32 = true;
            continue;
        }
        if (a == "--compare") {
            how.compare = true;
            continue;
        }
        if (a == "--cr") {
            how.cr = true;
            continue;
        }
        if (a == "--rounding" || a.rfind("--rounding=", 0) == 0) {
            std::string value;
            if (a == "--rounding") {
                if (i + 1 == args.size()) {
                    err << "csqrt: option '--rounding' needs a mode: " << MODE_NAMES << "\n";
                    return BAD_INPUT;
                }
                value = args[++i];
            } else {
                value = a.substr(std::strlen("--rounding="));
            }
            const auto m = parse_rounding(value);
            if (!m) {
                err << "csqrt: unknown rounding mode '" << shown(value) << "': expected " << MODE_NAMES << "\n";
                return BAD_INPUT;
            }
            how.mode = *m;
            continue;
        }
        if (a == "--") {
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (a.size() > 1 && a[0] == '-' && (a[1] == '-' || !is_negative_number(a))) {
            err << "csqrt: unknown option '" << shown(a) << "' (see csqrt --help; put -- before an operand that "
                << "begins with a dash)\n";
            return BAD_INPUT;
        }
        operands.push_back(a);
    }

    if (how.cr && how.binary32) {
        err << "csqrt: --cr and --float do not go together: csqrtf_scalar is correctly rounded already\n";
        return BAD_INPUT;
    }
    if (operands.empty()) {
        if (in_is_terminal) {
            err << "csqrt: reading pairs 'X Y' from the terminal, one per line; end with Ctrl-D "
                   "(csqrt --help for more)\n";
        }
        return run_lines(in, out, err, how);
    }
    if (operands.size() == 1) {
        err << "csqrt: missing the imaginary part after '" << shown(operands[0]) << "'\n";
        return BAD_INPUT;
    }
    if (operands.size() > 2) {
        err << "csqrt: too many operands: '" << shown(operands[2]) << "' follows the imaginary part\n";
        return BAD_INPUT;
    }
    operand x;
    operand y;
    if (const auto problem = read_pair(operands[0], operands[1], x, y, how)) {
        err << "csqrt: " << *problem << "\n";
        return BAD_INPUT;
    }
    std::string result;
    answer(result, x, y, how);
    out << result;
    return 0;
}

}  // namespace

part parse_part(std::string_view text) {
    double x = 0;
    const part::status how = read_operand(text, x);
    return {how, x};
}

part parse_part(std::string_view text, float& value) { return {read_operand(text, value), 0}; }

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        bool in_is_terminal) {
    errno = 0;  // so that what it holds after a failed write is that write's error
    const int status = run_arguments(args, in, out, err, in_is_terminal);
    out.flush();
    if (!out) {
        const int e = errno;
        err << "csqrt: cannot write the output" << (e ? std::string(": ") + std::strerror(e) : std::string()) << "\n";
        return WRITE_FAILED;
    }
    return status;
}

}  // namespace csqrt_cli
