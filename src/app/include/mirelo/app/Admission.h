// The scheduler's admission rules: concurrency, the memory budget and the one-PDF rule, as pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mirelo/app/ImageJob.h"

namespace mirelo::app {

inline constexpr std::int64_t automaticConcurrency = 2;

// The preference as a job count: anything below 1 (0 is automatic; a negative value is not meaningful)
// runs two jobs, so a bad stored value can never stall the queue.
std::int64_t concurrencyLimit(std::optional<std::int64_t> preference);

// The label the job builder gives PDF sources; compared exactly.
bool isPDFJob(const ImageJob& job);

// PDF: inputBytes × 4 + 128,000,000; image: max(width × height × 64, 96,000,000). Saturates at the
// largest 64-bit value instead of overflowing on absurd stored sizes.
std::int64_t memoryEstimate(const ImageJob& job);

// A quarter of physical memory.
std::int64_t memoryBudget(std::int64_t physicalMemory);

// What a started job holds until its processing ends, fixed when it starts. Kept apart from the job
// list because a cleared or removed job keeps running, and keeps its memory and its PDF, until it ends.
struct RunningWork {
    bool pdf = false;
    std::int64_t estimate = 0;

    bool operator==(const RunningWork&) const = default;
};
RunningWork runningWork(const ImageJob& job);

// The index of the next job to start, or none. `running` is the work that has started and not ended,
// listed or not. Head-of-line: the first waiting job not marked needsResume is the only candidate. It is
// sought from row `from` on, for a caller that knows no earlier row holds one.
std::optional<std::size_t> nextAdmission(const std::vector<ImageJob>& jobs, const std::vector<RunningWork>& running,
                                         std::int64_t limit, std::int64_t budget, std::size_t from = 0);

// The machine's physical memory in bytes (sysconf); 0 when unknown.
std::int64_t physicalMemoryBytes();

// The cores this process may run on (its affinity), at least one.
std::size_t usableCores();

// How many jobs keep this many cores busy, as the command line holds them: the one in hand and one
// prepared ahead for every two cores (each encoder has a helper thread of its own).
inline std::size_t jobsInHandFor(std::size_t cores) { return 1 + cores / 2; }

// Whether a waiting job may be read and encoded before its turn: a still image of known size, not a
// clipboard item. PDFs, animations and images of unknown size or frame count wait for their turn, as
// what they hold is not known from the job alone.
bool preparableAhead(const ImageJob& job);

}  // namespace mirelo::app
