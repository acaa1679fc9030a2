// SPDX-License-Identifier: MIT
// The tools' shared handling of options, messages and output errors.
#include "tool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qera_libmc.h"

namespace measure {

// Turns command-line text into checked values and ends the tool with a shared exit status when an
// argument or an output file fails. take_option only records trouble in problem, so a caller has
// to look there before using value; count and file then check that value and leave through
// bad_usage. A stream from open_for_writing goes to finish, which closes it and settles the exit
// status.
std::string shown(std::string_view text) {
    constexpr std::size_t LONGEST = 64;
    constexpr std::size_t KEPT = 48;
    const std::string_view head = text.size() > LONGEST ? text.substr(0, KEPT) : text;
    std::string s;
    for (const char c : head) {
        // Plain char may be signed; as unsigned, a byte such as 0xE9 compares as 233 and prints as
        // two hex digits.
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            s += "\\\\";
        } else if (b < 0x20 || b >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", b);
            s += buf;
        } else {
            s += c;
        }
    }
    if (head.size() < text.size()) {
        s += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return s;
}

std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t lo, std::uint64_t hi) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. With v =
        // 1844674407370955161, digit 5 gives exactly 2^64 - 1 and passes, while digit 6 lowers the
        // limit to 1844674407370955160 and is refused.
        if (v > (UINT64_MAX - digit) / 10) {
            return std::nullopt;  // beyond 2^64 - 1
        }
        v = 10 * v + digit;
    }
    if (v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

option_value take_option(int argc, char** argv, int& i, std::initializer_list<std::string_view> names) {
    const std::string a = argv[i];
    option_value o{a, "", ""};
    bool has_value = false;
    // The first '=' splits, so --out=a=b has the value a=b. An empty value after '=' still counts
    // as given, and the next argument is not consumed.
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
        o.name = a.substr(0, eq);
        o.value = a.substr(eq + 1);
        has_value = true;
    }
    if (std::find(names.begin(), names.end(), o.name) == names.end()) {
        o.problem = (a.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + shown(a) + "'";
    } else if (!has_value) {
        if (i + 1 >= argc) {
            o.problem = o.name + " needs a value";
        } else {
            // Taken as it stands, even with a leading dash.
            o.value = argv[++i];
        }
    }
    return o;
}

bool tool::answers_help_or_version(std::string_view arg) const {
    if (arg == "-h" || arg == "--help") {
        std::fputs(usage, stdout);
    } else if (arg == "--version") {
        std::printf("%s %d.%d.%d (qera_libmc)\n", name, QERA_LIBMC_VERSION_MAJOR, QERA_LIBMC_VERSION_MINOR,
                    QERA_LIBMC_VERSION_PATCH);
    } else {
        return false;
    }
    // Reached only once something was printed; finish flushes stdout here so that a failed write
    // changes the status.
    std::exit(finish(stdout, "the output", 0));
}

void tool::bad_usage(const std::string& why) const {
    std::fprintf(stderr, "%s: %s\n(%s --help tells the options)\n", name, why.c_str(), name);
    std::exit(BAD_USAGE);
}

std::uint64_t tool::count(const option_value& o, std::uint64_t lo, std::uint64_t hi) const {
    const std::optional<std::uint64_t> v = whole_number(o.value, lo, hi);
    if (!v) {
        bad_usage(o.name + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                  " in base 10, not '" + shown(o.value) + "'");
    }
    return *v;
}

std::string tool::file(const option_value& o) const {
    if (o.value.empty()) {
        bad_usage(o.name + " needs a file name");
    }
    return o.value;
}

int tool::finish(std::FILE* f, const std::string& what, int status) const {
    errno = 0;
    // ferror also catches a write that failed earlier, when the last flush has nothing left to
    // report.
    const bool failed = std::fflush(f) != 0 || std::ferror(f) != 0;
    // Saved before fclose, which may overwrite errno.
    const int e = errno;
    // Closes even after a failed flush, so f is not usable afterwards; the standard streams stay
    // open.
    const bool close_failed = f != stdout && f != stderr && std::fclose(f) != 0;
    if (failed || close_failed) {
        const int why = e ? e : errno;
        std::fprintf(stderr, "%s: cannot write %s: %s\n", name, shown(what).c_str(),
                     why ? std::strerror(why) : "write error");
        return WRITE_FAILED;
    }
    return status;
}

std::FILE* tool::open_for_writing(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", name, shown(path).c_str(), std::strerror(errno));
        std::exit(WRITE_FAILED);
    }
    return f;
}

}  // namespace measure
