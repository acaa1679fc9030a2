// SPDX-License-Identifier: MIT
// csqrt: principal square root of X + iY from the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "csqrt_cli.h"

int main(int argc, char** argv) {
    // The C++ streams on their own buffers, not through stdio one character
    // (and one write per result) at a time.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return csqrt_cli::run(args, std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1);
}
