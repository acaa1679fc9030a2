// SPDX-License-Identifier: MIT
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

#include "tool.h"

namespace csqrt_cli {

// How one part of a complex operand was read.
struct part {
    enum status { ok, malformed, out_of_range, payload_too_wide } how;
    double value;  // meaningful when how == ok
};

// One part: a decimal or hex float as strtod reads it (inf, infinity, nan,
// nan(payload) and signed zeros included, any case), or "raw:" and up to 16
// hex digits giving the 64-bit pattern itself, right-aligned (for signalling
// NaNs and payloads). A number beyond the largest finite binary64 is
// out_of_range; one below the smallest subnormal reads as zero, as IEEE
// reading has it. A NaN payload of 2^51 or more is payload_too_wide.
part parse_part(std::string_view text);

// A part for --float: raw: and up to 8 hex digits, or a number correctly
// rounded to binary32 (a NaN payload below 2^22); the float goes to value
// when the part is ok.
part parse_part(std::string_view text, float& value);

// The tools' option reader, shared with the developer tools.
using measure::option_value;
using measure::shown;
using measure::take_option;
using measure::whole_number;

// Exit statuses. A failed read is an input/output error as a failed write
// is, with the same status.
constexpr int BAD_INPUT = 2;
constexpr int WRITE_FAILED = 3;
constexpr int READ_FAILED = WRITE_FAILED;

// Runs the tool on its arguments (without the program name). With two
// operands it answers them; with none it answers one pair per line of `in`
// (and, when `in` is a terminal, says so on `err` first). Returns the exit
// status: 0, BAD_INPUT, WRITE_FAILED when `out` could not be written, or
// READ_FAILED when `in` could not be read (its stream buffer failed, as a
// file buffer does on a read error: a closed descriptor, a directory).
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        bool in_is_terminal = false);

}  // namespace csqrt_cli

#endif
