// Later files of a processing run started before their turn, each held at its first write until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "mirelo/automation/LocalAutomation.h"
#include "mirelo/platform/FileStat.h"

namespace mirelo::automation {

// The source's version (device, inode, size and times); absent when it cannot be read.
std::optional<platform::FileVersion> sourceVersion(const std::filesystem::path& file);

// Runs the files of a batch in their order while later ones are read, decoded and encoded on worker
// threads. A file started ahead waits at its first write until its turn; it is then let through when its
// source is unchanged since it was started and no earlier file of the batch wrote it, and otherwise thrown
// away and processed again from the start. Everything still held is given up on stop and on destruction
// without waiting for it: its own cancellation flag is set, it writes nothing, and its worker ends at its
// next check on its own, so that cancelling a run waits only for the file in hand.
class ReadAhead {
public:
    // The file at the position through the processor under the given cancellation, with the gate it
    // passes before its first write (empty when the file is processed at its turn). A copy is kept by
    // every worker: it must own (or copy) what it uses.
    using Work = std::function<std::vector<OutputResult>(std::size_t index, const CancellationFlag& cancellation,
                                                         const std::function<void()>& beforeFirstWrite)>;

    // `cancellation` is the run's; a file started ahead meets it once its turn has come. With `giveUp`,
    // the file in hand also runs on a worker, and process() throws CancellationError as soon as
    // `giveUp` is set, leaving the worker to stop on its own.
    ReadAhead(const std::vector<std::filesystem::path>& files, LocalAutomation::ReadAheadLimits limits,
              const CancellationFlag& cancellation, const CancellationFlag* giveUp, Work work);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The file's results at its turn, or what its processing threw; first starts the later files that fit.
    std::vector<OutputResult> process(std::size_t index);
    // The file just done wrote these outputs.
    void written(const std::vector<std::filesystem::path>& outputs);
    // The batch stopped: everything started ahead is given up and nothing more is started.
    void stop();

private:
    struct Started;
    struct Sizing {
        std::int64_t estimate = 0;
        bool ahead = false;  // an image of known size; PDFs and images of unknown size wait for their turn
    };

    const Sizing& sizing(std::size_t index);
    // The file's work on a worker of its own, held at its gate; none when no thread could be had.
    std::shared_ptr<Started> launch(std::size_t index) const;
    void startFitting(std::size_t index);
    bool writtenByBatch(const platform::FileVersion& version) const;

    const std::vector<std::filesystem::path>& files_;
    LocalAutomation::ReadAheadLimits limits_;
    const CancellationFlag& cancellation_;
    const CancellationFlag* giveUp_;
    std::shared_ptr<const Work> work_;
    std::map<std::size_t, Sizing> sized_;
    std::map<std::size_t, std::shared_ptr<Started>> started_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> writtenFiles_;  // device and inode of every output
    bool stopped_ = false;
};

}  // namespace mirelo::automation
