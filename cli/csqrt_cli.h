// The csqrt command line: argument and line parsing, the call, the output.
#ifndef QERA_LIBMC_CSQRT_CLI_H
#define QERA_LIBMC_CSQRT_CLI_H

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace csqrt_cli {

// How one part of a complex operand was read.
struct part {
    enum status { ok, malformed, out_of_range } how;
    double value;  // meaningful when how == ok
};

// One part: a decimal or hex float as strtod reads it (inf, infinity, nan,
// nan(payload) and signed zeros included, any case), or "raw:" and up to 16
// hex digits giving the 64-bit pattern itself, right-aligned (for signalling
// NaNs and payloads). A number beyond the largest finite binary64 is
// out_of_range; one below the smallest subnormal reads as zero, as IEEE
// reading has it.
part parse_part(std::string_view text);

// An argument as it is echoed in a message: bytes outside printable ASCII
// (and the backslash) escaped as \xHH and \\, and an argument longer than 64
// bytes cut to its first 48 with its length given.
std::string shown(std::string_view text);

// A whole number in [lo, hi] in base 10, digits only: no blank, no sign, no
// 0x, and a leading zero is just a zero (strtoull would skip blanks, take a
// minus sign, and read 010 as octal with base 0). Nothing otherwise. The
// tools' counts are read so.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t lo, std::uint64_t hi);

// The option at argv[i] of a tool whose options all take a value, given as
// --name=value or as --name value (then i steps over the value), with name
// one of `names`. On a problem (an unknown option, an argument that is not an
// option, a missing value) `problem` says what it is, arguments escaped.
struct option_value {
    std::string name;
    std::string value;
    std::string problem;
};
option_value take_option(int argc, char** argv, int& i, std::initializer_list<std::string_view> names);

// Exit statuses.
constexpr int BAD_INPUT = 2;
constexpr int WRITE_FAILED = 3;

// Runs the tool on its arguments (without the program name). With two
// operands it answers them; with none it answers one pair per line of `in`
// (and, when `in` is a terminal, says so on `err` first). Returns the exit
// status: 0, BAD_INPUT, or WRITE_FAILED when `out` could not be written.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        bool in_is_terminal = false);

}  // namespace csqrt_cli

#endif
