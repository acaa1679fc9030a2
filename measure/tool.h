// SPDX-License-Identifier: MIT
// The command-line conventions of the project's tools: whole numbers in base
// 10, arguments echoed escaped, --name value options, --help and --version,
// and a report that could not be written (exit status 3).
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace measure {

// Exit statuses shared by every tool.
inline constexpr int BAD_USAGE = 2;
inline constexpr int WRITE_FAILED = 3;

// An argument as it is echoed in a message: bytes outside printable ASCII
// (and the backslash) escaped as \xHH and \\, and an argument longer than 64
// bytes cut to its first 48 with its length given.
std::string shown(std::string_view text);

// A whole number in [lo, hi] in base 10, digits only: no blank, no sign, no
// 0x, and a leading zero is just a zero (strtoull would skip blanks, take a
// minus sign, and read 010 as octal with base 0). Nothing otherwise.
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

// One developer tool: its name (for messages), its usage text.
struct tool {
    const char* name;
    const char* usage;

    // -h/--help prints the usage, --version the version of the tool and the
    // library; both then exit 0 (3 if that cannot be written). False for any
    // other argument.
    bool answers_help_or_version(std::string_view arg) const;

    // "NAME: why" and a pointer to --help on standard error, exit status 2.
    [[noreturn]] void bad_usage(const std::string& why) const;

    // The number of --name's value, in [lo, hi], or bad_usage.
    std::uint64_t count(const option_value& o, std::uint64_t lo, std::uint64_t hi) const;

    // A file named by --name's value, or bad_usage when it is empty.
    std::string file(const option_value& o) const;

    // status once f is flushed and closed without error (f may be stdout),
    // else "NAME: cannot write WHAT: reason" and WRITE_FAILED.
    int finish(std::FILE* f, const std::string& what, int status) const;

    // f opened for writing, or the message of finish and exit WRITE_FAILED.
    std::FILE* open_for_writing(const std::string& path) const;
};

}  // namespace measure
