// The csqrt command line: argument and line parsing, the call, the output.
#ifndef QERA_LIBMC_CSQRT_CLI_H
#define QERA_LIBMC_CSQRT_CLI_H

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace csqrt_cli {

// One part of a complex operand: a decimal or hex float as strtod reads it
// (inf, nan and signed zeros included), or "raw:" and up to 16 hex digits
// giving the 64-bit pattern itself (for signalling NaNs and payloads).
std::optional<double> parse_part(std::string_view text);

// Runs the tool on its arguments (without the program name). With two
// operands it answers them; with none it answers one pair per line of `in`.
// Returns the exit status: 0, or 2 for bad input.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace csqrt_cli

#endif
