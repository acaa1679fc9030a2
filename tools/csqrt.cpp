// csqrt: principal square root of X + iY from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "csqrt_cli.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return csqrt_cli::run(args, std::cin, std::cout, std::cerr);
}
