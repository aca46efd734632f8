// The read-ahead of a processing run: its sizing, its gates and the check of a source at its turn.
#include "ReadAhead.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "mirelo/app/Admission.h"
#include "mirelo/core/Text.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/Properties.h"
#include "mirelo/platform/AtomicFile.h"

namespace mirelo::automation {
namespace {

namespace fs = std::filesystem;

// What a dropped file's gate throws; never seen outside the read-ahead.
struct ReadAheadDropped {};

std::size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

bool isPDF(const fs::path& file) { return unicodeLowercased(file.extension().string()) == ".pdf"; }

// The pixel size from the image's header, as job building reads it; zero when unknown.
std::pair<std::int64_t, std::int64_t> headerSize(const fs::path& file) {
    try {
        const std::vector<std::uint8_t> bytes = platform::readFile(file);
        const auto source = ImageSource::create(bytes);
        if (!source) return {0, 0};
        const PropertyMap properties = source->properties(0);
        return {integerAt(properties, property::pixelWidth), integerAt(properties, property::pixelHeight)};
    } catch (...) {
        return {0, 0};
    }
}

}  // namespace

std::optional<platform::FileVersion> sourceVersion(const fs::path& file) {
    try {
        return platform::readFileVersion(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

LocalAutomation::ReadAheadLimits LocalAutomation::ReadAheadLimits::forMachine() {
    // Each encoder uses a helper thread of its own, so half the cores keep every core busy.
    return {usableCores() / 2, app::memoryBudget(app::physicalMemoryBytes())};
}

// One file started ahead: its worker thread and the gate the main thread opens or drops.
struct ReadAhead::Started {
    enum class Gate { closed, open, dropped };

    platform::FileVersion version;
    std::int64_t estimate = 0;
    std::vector<OutputResult> results;
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable changed;
    Gate gate = Gate::closed;
    std::thread worker;

    // On the worker: waits for the turn, and throws when the work is thrown away instead.
    void pass() {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return gate != Gate::closed; });
        if (gate == Gate::dropped) throw ReadAheadDropped{};
    }

    // Opens or drops the gate and waits until the worker is done.
    void finish(Gate to) {
        {
            const std::lock_guard guard(lock);
            gate = to;
        }
        changed.notify_all();
        worker.join();
    }
};

ReadAhead::ReadAhead(const std::vector<fs::path>& files, LocalAutomation::ReadAheadLimits limits, Work work)
    : files_(files), limits_(limits), work_(std::move(work)) {}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::stop() {
    stopped_ = true;
    for (auto& [index, started] : started_) started->finish(Started::Gate::dropped);
    started_.clear();
}

void ReadAhead::written(const std::vector<fs::path>& outputs) {
    for (const fs::path& output : outputs)
        if (const auto version = sourceVersion(output)) writtenFiles_.insert({version->device, version->inode});
}

bool ReadAhead::writtenByBatch(const platform::FileVersion& version) const {
    return writtenFiles_.contains({version.device, version.inode});
}

const ReadAhead::Sizing& ReadAhead::sizing(std::size_t index) {
    if (const auto found = sized_.find(index); found != sized_.end()) return found->second;
    const fs::path& file = files_[index];
    app::ImageJob job;
    Sizing sized;
    if (isPDF(file)) {
        job.sourceFormat = "PDF";
        if (const auto version = sourceVersion(file)) job.inputBytes = static_cast<std::int64_t>(version->size);
    } else {
        std::tie(job.width, job.height) = headerSize(file);
        sized.ahead = job.width > 0 && job.height > 0;
    }
    sized.estimate = app::memoryEstimate(job);
    return sized_.emplace(index, sized).first->second;
}

// Like the scheduler's admission: in position order, while everything in flight stays within the budget,
// and the first file that does not fit ends the pass.
void ReadAhead::startFitting(std::size_t index) {
    if (stopped_ || limits_.files == 0) return;
    std::int64_t inFlight = started_.contains(index) ? 0 : sizing(index).estimate;
    for (const auto& [position, started] : started_) inFlight += started->estimate;
    const std::size_t end = std::min(files_.size(), index + 1 + limits_.files);
    const std::size_t most = limits_.files + (started_.contains(index) ? 1 : 0);
    for (std::size_t next = index + 1; next < end && started_.size() < most; ++next) {
        if (started_.contains(next)) continue;
        const Sizing& sized = sizing(next);
        if (!sized.ahead) continue;
        if (inFlight + sized.estimate > limits_.memoryBudget) return;
        const auto version = sourceVersion(files_[next]);
        if (!version) continue;
        auto started = std::make_unique<Started>();
        started->version = *version;
        started->estimate = sized.estimate;
        Started& held = *started;
        try {
            held.worker = std::thread([this, &held, next] {
                try {
                    held.results = work_(next, [&held] { held.pass(); });
                } catch (...) {
                    held.error = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            return;  // no thread to spare: the file waits for its turn
        }
        started_.emplace(next, std::move(started));
        inFlight += sized.estimate;
    }
}

std::vector<OutputResult> ReadAhead::process(std::size_t index) {
    startFitting(index);
    const auto found = started_.find(index);
    if (found == started_.end()) return work_(index, {});
    const std::unique_ptr<Started> started = std::move(found->second);
    started_.erase(found);
    const auto now = sourceVersion(files_[index]);
    if (!now || *now != started->version || writtenByBatch(*now)) {
        started->finish(Started::Gate::dropped);
        return work_(index, {});
    }
    started->finish(Started::Gate::open);
    if (started->error) std::rethrow_exception(started->error);
    return std::move(started->results);
}

}  // namespace mirelo::automation
