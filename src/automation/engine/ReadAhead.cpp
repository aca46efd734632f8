// The read-ahead of a processing run: its sizing, its gates and the check of a source at its turn.
#include "ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "mirelo/app/Admission.h"
#include "mirelo/app/JobGate.h"
#include "mirelo/core/Text.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/PNGChunks.h"
#include "mirelo/imaging/Properties.h"
#include "mirelo/pipeline/SourceFile.h"

namespace mirelo::automation {
namespace {

namespace fs = std::filesystem;

bool isPDF(const fs::path& file) { return unicodeLowercased(file.extension().string()) == ".pdf"; }

// How much of a later file is read to size it: enough for every header, and bounded, so that a file
// swapped for something endless (a link to /dev/zero) costs no more than this.
constexpr std::size_t headerBytes = 1 << 20;

// 1 when the PNG's chunks reach its image data with no animation control before it; 0 when the bytes
// read end first or it is animated.
std::int64_t stillPNGFrames(const std::vector<std::uint8_t>& bytes) {
    if (!png::hasSignature(bytes)) return 0;
    png::ChunkReader walk(bytes, png::signature.size(), png::CrcCheck::skip);
    while (const auto chunk = walk.next()) {
        if (chunk->type == png::types::acTL) return 0;
        if (chunk->type == png::types::IDAT) return 1;
    }
    return 0;
}

// 1 for a WebP whose first chunk is a still image or an extended header without the animation flag;
// 0 otherwise.
std::int64_t stillWebPFrames(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 21) return 0;
    const std::string_view chunk(reinterpret_cast<const char*>(bytes.data()) + 12, 4);
    if (chunk == "VP8 " || chunk == "VP8L") return 1;
    constexpr std::uint8_t animationFlag = 0x02;
    return chunk == "VP8X" && (bytes[20] & animationFlag) == 0 ? 1 : 0;
}

// The pixel size and the number of frames (pages) from the first bytes of the file, read through the
// pipeline's own opening rules (no blocking open, regular files only); zero for what is not known. The
// frames are known when the whole file was read, and otherwise from the header alone for JPEG, still
// PNG and WebP, and HEIC (whose item list comes first).
struct HeaderFacts {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t frames = 0;
};

HeaderFacts headerFacts(const fs::path& file) {
    try {
        const pipeline::SourceHeader header = pipeline::readSourceHeader(file, headerBytes);
        const auto source = ImageSource::create(header.bytes);
        if (!source) return {};
        const PropertyMap properties = source->properties(0);
        HeaderFacts facts{integerAt(properties, property::pixelWidth), integerAt(properties, property::pixelHeight), 0};
        const auto format = ImageSource::formatBySignature(header.bytes);
        if (header.whole()) facts.frames = source->count();
        else if (format == ImageFormat::jpeg) facts.frames = 1;
        else if (format == ImageFormat::png) facts.frames = stillPNGFrames(header.bytes);
        else if (format == ImageFormat::webp) facts.frames = stillWebPFrames(header.bytes);
        else if (format == ImageFormat::heic) facts.frames = source->count();
        return facts;
    } catch (...) {
        return {};
    }
}

}  // namespace

std::optional<platform::FileVersion> sourceVersion(const fs::path& file) {
    return platform::readFileVersionOrNone(file);
}

LocalAutomation::ReadAheadLimits LocalAutomation::ReadAheadLimits::forMachine() {
    // The file in hand is the one job not started ahead.
    return {app::jobsInHandFor(app::usableCores()) - 1, app::memoryBudget(app::physicalMemoryBytes())};
}

// One file started ahead: the gate the main thread opens or drops, its own cancellation flag, and what
// its worker left. The worker and the read-ahead share it, so that a worker given up on can finish on its
// own after the run has returned.
struct ReadAhead::Started {
    platform::FileVersion version;
    std::int64_t estimate = 0;
    CancellationFlag cancellation;
    // Where the worker waits for the turn; it throws there when the work is thrown away instead.
    app::JobGate gate;
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::vector<OutputResult> results;
    std::exception_ptr error;

    void finished(std::vector<OutputResult> made, std::exception_ptr failure) {
        {
            const std::lock_guard guard(lock);
            results = std::move(made);
            error = std::move(failure);
            done = true;
        }
        changed.notify_all();
    }

    // Gives the work up without waiting: it writes nothing (it is held at its gate, or stops there) and
    // stops at its next cancellation check.
    void drop() {
        cancellation.cancel();
        gate.drop();
    }

    // Lets the work write and waits for it, passing the run's cancellation on to it. False when
    // `giveUp` was set first: the work is then left to stop on its own.
    bool open(const CancellationFlag& run, const CancellationFlag* giveUp) {
        if (run.isCancelled()) cancellation.cancel();  // before the gate: the file then writes nothing
        gate.open();
        std::unique_lock guard(lock);
        while (!changed.wait_for(guard, std::chrono::milliseconds(50), [&] { return done; })) {
            if (run.isCancelled()) cancellation.cancel();
            if (giveUp && giveUp->isCancelled()) {
                cancellation.cancel();
                return false;
            }
        }
        return true;
    }
};

ReadAhead::ReadAhead(const std::vector<fs::path>& files, LocalAutomation::ReadAheadLimits limits,
                     const CancellationFlag& cancellation, const CancellationFlag* giveUp, Work work)
    : files_(files), limits_(limits), cancellation_(cancellation), giveUp_(giveUp),
      work_(std::make_shared<const Work>(std::move(work))) {}

std::shared_ptr<ReadAhead::Started> ReadAhead::launch(std::size_t index) const {
    auto started = std::make_shared<Started>();
    try {
        // The worker owns what it uses, so it may outlive the run when it is given up on.
        std::thread([held = started, work = work_, index] {
            try {
                held->finished((*work)(index, held->cancellation, [&held] { held->gate.pass(); }), nullptr);
            } catch (...) {
                held->finished({}, std::current_exception());
            }
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;  // no thread to spare
    }
    return started;
}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::stop() {
    stopped_ = true;
    for (auto& [index, started] : started_) started->drop();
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
        sized.estimate = app::memoryEstimate(job);
    } else if (const HeaderFacts facts = headerFacts(file); facts.width > 0 && facts.height > 0 && facts.frames > 0) {
        // Every frame is decoded, and a file started ahead holds all its outputs until its turn.
        job.width = facts.width;
        job.height = facts.height;
        const std::int64_t perFrame = app::memoryEstimate(job);
        sized.estimate = perFrame > std::numeric_limits<std::int64_t>::max() / facts.frames
                             ? std::numeric_limits<std::int64_t>::max()
                             : perFrame * facts.frames;
        sized.ahead = true;
    } else {
        // Of unknown size or frame count (an animation larger than the bytes read): it waits for its
        // turn, and nothing is started beside it.
        sized.estimate = limits_.memoryBudget;
    }
    return sized_.emplace(index, sized).first->second;
}

// Like the scheduler's admission: in position order, while everything in flight stays within the budget,
// and the first file that does not fit ends the pass.
void ReadAhead::startFitting(std::size_t index) {
    if (stopped_ || limits_.files == 0) return;
    std::int64_t inFlight = started_.contains(index) ? 0 : std::min(sizing(index).estimate, limits_.memoryBudget);
    for (const auto& [position, started] : started_) inFlight += started->estimate;  // each within the budget
    const std::size_t end = std::min(files_.size(), index + 1 + limits_.files);
    const std::size_t most = limits_.files + (started_.contains(index) ? 1 : 0);
    for (std::size_t next = index + 1; next < end && started_.size() < most; ++next) {
        if (started_.contains(next)) continue;
        const Sizing& sized = sizing(next);
        if (sized.estimate > limits_.memoryBudget - inFlight) return;
        if (!sized.ahead) {
            // It runs at its turn beside whatever is started past it now: its share stays reserved.
            inFlight += sized.estimate;
            continue;
        }
        const auto version = sourceVersion(files_[next]);
        if (!version) continue;
        const auto started = launch(next);
        if (!started) return;  // the file waits for its turn
        started->version = *version;
        started->estimate = sized.estimate;
        started_.emplace(next, std::move(started));
        inFlight += sized.estimate;
    }
}

std::vector<OutputResult> ReadAhead::process(std::size_t index) {
    startFitting(index);
    std::shared_ptr<Started> started;
    if (const auto found = started_.find(index); found != started_.end()) {
        started = std::move(found->second);
        started_.erase(found);
        const auto now = sourceVersion(files_[index]);
        if (!now || *now != started->version || writtenByBatch(*now)) {
            started->drop();
            started.reset();
        }
    }
    if (!started && giveUp_) started = launch(index);
    if (!started) return (*work_)(index, cancellation_, {});
    if (!started->open(cancellation_, giveUp_)) throw CancellationError();
    if (started->error) std::rethrow_exception(started->error);
    return std::move(started->results);
}

}  // namespace mirelo::automation
