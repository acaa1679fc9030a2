// SPDX-License-Identifier: MIT
// A loop over numbered samples on worker threads whose result does not
// depend on the number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace measure {

// The worker threads to use when none are asked for: one per core.
inline unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

// While standard error is a terminal, a bar of done / total redrawn every
// 200 ms until done reaches total, then wiped; elsewhere it returns at once.
void show_progress(const std::atomic<std::uint64_t>& done, std::uint64_t total);

// Runs body(context, acc, i) for every i in [0, count) and returns the merged
// accumulator. The indices are cut into a fixed number of shards (whatever
// the number of threads), each run in index order into its own copy of
// `zero`, and the shards merged in order with acc.merge(other): the result is
// the same on any number of threads, for any merge. Each thread builds its
// own Context (an oracle, say), default-constructed.
template <class Context, class Acc, class Body>
Acc parallel_reduce(std::uint64_t count, unsigned threads, const Acc& zero, Body body, bool progress = false) {
    constexpr std::uint64_t SHARDS = 256;
    const std::uint64_t shards = std::min<std::uint64_t>(SHARDS, count);
    std::vector<Acc> partial(shards, zero);
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> done{0};
    const auto worker = [&] {
        Context context;
        for (std::uint64_t s; (s = next.fetch_add(1)) < shards;) {
            const std::uint64_t first = count * s / shards;
            const std::uint64_t last = count * (s + 1) / shards;
            for (std::uint64_t i = first; i < last; ++i) {
                body(context, partial[s], i);
            }
            done.fetch_add(last - first);
        }
    };
    std::vector<std::thread> pool;
    const unsigned n = static_cast<unsigned>(std::clamp<std::uint64_t>(threads, 1, std::max<std::uint64_t>(shards, 1)));
    for (unsigned t = 0; t < n; ++t) {
        pool.emplace_back(worker);
    }
    if (progress) {
        show_progress(done, count);
    }
    for (auto& t : pool) {
        t.join();
    }
    Acc all = zero;
    for (const Acc& p : partial) {
        all.merge(p);
    }
    return all;
}

}  // namespace measure
