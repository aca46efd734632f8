// Work split over block rows: each row is one task, run on a few threads sized to the machine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace mirelo::native::jpeg {

// Threads for `rows` rows of work: the machine's cores unless `requested` (above 0) asks for fewer,
// and never more than one per two rows, so a small image is not spread thin.
inline int workerCount(std::uint32_t rows, int requested) {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int wanted = requested > 0 ? std::min(requested, cores) : cores;
    return std::max(1, std::min<int>(wanted, static_cast<int>(std::min<std::uint32_t>(rows / 2, 64))));
}

// Calls task(row, worker) once for every row in [0, rows), worker being the index (below `threads`) of
// the thread running it, for per-thread scratch. Each row must write only its own part of the output,
// so the result does not depend on which thread ran it. `task` must not throw.
template <typename Task>
void forEachRow(std::uint32_t rows, int threads, const Task& task) {
    std::atomic<std::uint32_t> next{0};
    const auto drain = [&](int worker) {
        for (std::uint32_t row = next.fetch_add(1); row < rows; row = next.fetch_add(1)) task(row, worker);
    };
    std::vector<std::thread> helpers;
    try {
        for (int i = 1; i < threads; ++i) helpers.emplace_back(drain, i);
    } catch (const std::system_error&) {
        // Fewer threads than asked: the rows still all run, on those that started.
    }
    drain(0);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace mirelo::native::jpeg
