// Which waiting job may start next under the concurrency, memory and PDF rules.
#include "mirelo/app/Admission.h"

#include <sched.h>

#include <algorithm>
#include <limits>
#include <thread>

#include <unistd.h>

namespace mirelo::app {
namespace {

// Picks the next job to start from an ordered list, given a summary of the work already running. A
// job's memory need is estimated from its pixel count, or from its file size for a PDF, and
// nextAdmission weighs it against the limit and budget its caller passes in. The estimates
// saturate at the ends of the 64-bit range, so an enormous size reads as too big instead of
// wrapping round to a small or negative number.
constexpr std::int64_t maxValue = std::numeric_limits<std::int64_t>::max();

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    // A product with a zero factor cannot overflow, so the two signs alone tell which end to clamp
    // to.
    if (__builtin_mul_overflow(a, b, &product)) return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : maxValue;
    return product;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of b is enough.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? maxValue : std::numeric_limits<std::int64_t>::min();
    return sum;
}

}  // namespace

std::int64_t concurrencyLimit(std::optional<std::int64_t> preference) {
    if (!preference || *preference < 1) return automaticConcurrency;
    return *preference;
}

bool isPDFJob(const ImageJob& job) { return job.sourceFormat == "PDF"; }

// A 4000 x 3000 image gives 12,000,000 x 64 = 768,000,000; a 1000 x 1000 one gives 64,000,000 and
// is raised to the floor. A PDF of 10,000,000 bytes gives 168,000,000.
std::int64_t memoryEstimate(const ImageJob& job) {
    if (isPDFJob(job)) return saturatingAdd(saturatingMultiply(job.inputBytes, 4), 128'000'000);
    const std::int64_t pixels = saturatingMultiply(saturatingMultiply(job.width, job.height), 64);
    return pixels > 96'000'000 ? pixels : 96'000'000;
}

std::int64_t memoryBudget(std::int64_t physicalMemory) { return physicalMemory / 4; }

RunningWork runningWork(const ImageJob& job) { return {isPDFJob(job), memoryEstimate(job)}; }

std::optional<std::size_t> nextAdmission(const std::vector<ImageJob>& jobs, const std::vector<RunningWork>& running,
                                         std::int64_t limit, std::int64_t budget, std::size_t from) {
    if (static_cast<std::int64_t>(running.size()) >= limit) return std::nullopt;
    std::optional<std::size_t> candidate;
    for (std::size_t i = from; i < jobs.size(); ++i) {
        // Only the first eligible job is considered. If it does not fit, nothing starts, so
        // smaller jobs behind it cannot keep overtaking it.
        if (jobs[i].status == ImageJob::Status::waiting && !jobs[i].needsResume) {
            candidate = i;
            break;
        }
    }
    if (!candidate) return std::nullopt;
    const ImageJob& job = jobs[*candidate];
    std::int64_t runningEstimate = 0;
    bool pdfRunning = false;
    for (const auto& work : running) {
        pdfRunning = pdfRunning || work.pdf;
        runningEstimate = saturatingAdd(runningEstimate, work.estimate);
    }
    if (isPDFJob(job) && pdfRunning) return std::nullopt;
    // With nothing running the budget is not applied, so a job larger than the whole budget can
    // still run alone.
    if (!running.empty() && saturatingAdd(runningEstimate, memoryEstimate(job)) > budget) return std::nullopt;
    return candidate;
}

std::size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of one.
    return std::max(1u, std::thread::hardware_concurrency());
}

bool preparableAhead(const ImageJob& job) {
    // Job building tells a still PNG from an APNG; of the other formats only a counted single frame is known
    // to be still.
    const bool still = job.sourceFormat == "JPEG" || job.sourceFormat == "PNG" || job.sourceFrameCount == 1;
    return still && !job.clipboardFormat && job.width > 0 && job.height > 0;
}

std::int64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return saturatingMultiply(pages, pageSize);
}

}  // namespace mirelo::app
