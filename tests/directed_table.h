// SPDX-License-Identifier: MIT
// Reading the tables of directed cases: one case a line, x y u v as raw hex
// bit patterns (input, expected output), the flags as letters (i z o u x, or -
// for none) and the rounding modes as letters (n u d z, or * for all four).
#ifndef QERA_LIBMC_TESTS_DIRECTED_TABLE_H
#define QERA_LIBMC_TESTS_DIRECTED_TABLE_H

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rounding.h"

namespace fp {

struct table_row {
    std::string where;  // file:line
    std::uint64_t x, y, u, v;
    int flags;
    std::vector<int> modes;
};

inline int parse_flags(const std::string& s, const std::string& where) {
    int f = 0;
    for (const char c : s) {
        switch (c) {
            case 'i': f |= FE_INVALID; break;
            case 'z': f |= FE_DIVBYZERO; break;
            case 'o': f |= FE_OVERFLOW; break;
            case 'u': f |= FE_UNDERFLOW; break;
            case 'x': f |= FE_INEXACT; break;
            case '-': break;
            default: ADD_FAILURE() << where << ": unknown flag letter '" << c << "'";
        }
    }
    return f;
}

inline std::vector<int> parse_modes(const std::string& s, const std::string& where) {
    if (s == "*") {
        std::vector<int> all;
        for (const auto& r : measure::ROUNDING_MODES) all.push_back(r.mode);
        return all;
    }
    std::vector<int> m;
    for (const char c : s) {
        switch (c) {
            case 'n': m.push_back(FE_TONEAREST); break;
            case 'u': m.push_back(FE_UPWARD); break;
            case 'd': m.push_back(FE_DOWNWARD); break;
            case 'z': m.push_back(FE_TOWARDZERO); break;
            default: ADD_FAILURE() << where << ": unknown rounding letter '" << c << "'";
        }
    }
    return m;
}

// The rows of QERA_TEST_DATA_DIR/name; '#' starts a comment. Each pattern
// must be a hex number of at most `width` bits (64 or 32), or the line fails.
inline std::vector<table_row> read_table(const std::string& name, int width) {
    const std::string path = std::string(QERA_TEST_DATA_DIR "/") + name;
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::vector<table_row> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string x, y, u, v, flags, modes, extra;
        if (!(fields >> x)) {
            continue;
        }
        const std::string where = name + ":" + std::to_string(number);
        if (!(fields >> y >> u >> v >> flags >> modes) || (fields >> extra)) {
            ADD_FAILURE() << where << ": expected six fields";
            continue;
        }
        bool ok = true;
        const auto hex = [&](const std::string& s) -> std::uint64_t {
            std::size_t used = 0;
            std::uint64_t b = 0;
            try {
                b = std::stoull(s, &used, 16);
            } catch (const std::exception&) {
            }
            if (used != s.size() || (width < 64 && (b >> width) != 0)) {
                ADD_FAILURE() << where << ": '" << s << "' is not a " << width << "-bit hex pattern";
                ok = false;
            }
            return b;
        };
        table_row row{where, hex(x), hex(y), hex(u), hex(v), parse_flags(flags, where), parse_modes(modes, where)};
        if (ok) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The inputs of a hard-case file of QERA_TEST_DATA_DIR: one 'XBITS YBITS'
// pair of raw binary64 patterns a line, '#' starting a comment.
struct input_pair {
    std::string where;  // file:line
    std::uint64_t x, y;
};

inline std::vector<input_pair> read_pairs(const std::string& name) {
    const std::string path = std::string(QERA_TEST_DATA_DIR "/") + name;
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::vector<input_pair> pairs;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string fx, fy;
        if (!(fields >> fx)) {
            continue;
        }
        const std::string where = name + ":" + std::to_string(number);
        if (!(fields >> fy)) {
            ADD_FAILURE() << where << ": expected two patterns";
            continue;
        }
        pairs.push_back({where, std::stoull(fx, nullptr, 16), std::stoull(fy, nullptr, 16)});
    }
    return pairs;
}

}  // namespace fp

#endif
