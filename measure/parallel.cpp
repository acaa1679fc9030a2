// SPDX-License-Identifier: MIT
// The progress bar of the parallel loop.
#include "parallel.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace measure {

// Polls the workers' counter from the calling thread, which it holds until that counter reaches
// total. With total 0 the loop is never entered, so nothing is divided by zero.
void show_progress(const std::atomic<std::uint64_t>& done, std::uint64_t total) {
    if (!isatty(STDERR_FILENO)) {
        return;
    }
    while (done.load() < total) {
        const double f = double(done.load()) / double(total);
        const int width = 40;
        const int filled = static_cast<int>(f * width);
        // At f = 0.5, filled is 20: the precision cuts the marks to 20 and the width pads the
        // remaining 20 columns.
        std::fprintf(stderr, "\r[%.*s%*s] %5.1f %%", filled, "########################################",
                     width - filled, "", 100 * f);
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::fprintf(stderr, "\r%*s\r", 60, "");
}

}  // namespace measure
