// The processing run: files one after another, each file's outputs recorded in the ledger, later files read ahead.
#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/automation/FailureText.h"
#include "mirelo/automation/LocalAutomation.h"
#include "ReadAhead.h"

namespace mirelo::automation {
namespace {

namespace fs = std::filesystem;
using Status = AutomationReport::File::Status;

// Runs the prepared batch and builds a report with one entry for each rejected input and each
// selected file. Files are reported in order while ReadAhead may work on later ones; a file's
// results are folded into its entry, the entry is announced, and its written paths go into the
// ledger. If the ledger cannot be saved, the files after that one are blocked. Cancellation does
// not cut the report short: the remaining files are still listed, as cancelled.
std::optional<std::int64_t> fileSize(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

// The result that speaks for the file: the first failure, else the first cancellation, else the
// first completion, else the first result.
const OutputResult& standingResult(const std::vector<OutputResult>& results) {
    // For a completed result followed by a failed one, this picks the failed one, so a partial
    // success is not reported as a success. The list must not be empty, which process ensures
    // before it gets here.
    for (const auto status : {OutputResult::Status::failed, OutputResult::Status::cancelled,
                              OutputResult::Status::completed}) {
        const auto found = std::find_if(results.begin(), results.end(),
                                        [&](const OutputResult& result) { return result.status == status; });
        if (found != results.end()) return *found;
    }
    return results.front();
}

Status entryStatus(OutputResult::Status status) {
    switch (status) {
        case OutputResult::Status::completed: return Status::completed;
        case OutputResult::Status::skipped: return Status::skipped;
        case OutputResult::Status::cancelled: return Status::cancelled;
        case OutputResult::Status::failed:
        // A result still marked as processing after the work has returned never finished, so it
        // counts as failed.
        case OutputResult::Status::processing: return Status::failed;
    }
    return Status::failed;
}

void fillFromResults(AutomationReport::File& entry, const std::vector<OutputResult>& results) {
    const OutputResult& standing = standingResult(results);
    entry.status = entryStatus(standing.status);
    if (standing.output) {
        // Path and size are set together and only for an output that has a location; the format is
        // kept even without one.
        if (standing.output->url) {
            entry.outputPath = standing.output->url->string();
            entry.outputBytes = standing.output->bytes;
        }
        entry.format = standing.output->format;
    }
    if (standing.error) entry.issue = issues::processingFailed(resultFailureText(*standing.error));
    // The list is made for two or more results and holds just the outputs that have a location.
    // With three results of which one failed without output, the entry is failed yet lists the
    // other two, so they still reach the ledger.
    if (results.size() >= 2) {
        std::vector<AutomationReport::File::Output> written;
        for (const OutputResult& result : results)
            if (result.output && result.output->url)
                written.push_back({result.output->url->string(), result.output->bytes, result.output->format});
        entry.outputs = std::move(written);
    }
}

std::vector<fs::path> writtenPaths(const AutomationReport::File& entry) {
    std::vector<fs::path> paths;
    // A list that is present but empty means that nothing was written, so there is no falling back
    // to the single path.
    if (entry.outputs) {
        for (const auto& output : *entry.outputs) paths.emplace_back(output.path);
    } else if (entry.outputPath) {
        paths.emplace_back(*entry.outputPath);
    }
    return paths;
}

// Holds the inter-process lock for exactly this one read-modify-write.
bool recordOutputs(const app::OutputLedgerStore& ledgerStore, const fs::path& source, const std::vector<fs::path>& paths) {
    // The outputs already exist at this point, so a failure is returned rather than thrown: the
    // caller keeps the report so far and blocks the files that follow.
    try {
        ledgerStore.recordOutputs(paths, source);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

AutomationReport LocalAutomation::process(const AutomationRequest& request, const CancellationFlag& cancellation,
                                          const Progress& progress, const CancellationFlag* giveUp) const {
    const Batch batch = prepare(request, cancellation);
    // Taken once, so that all names in the run carry the same time however long it lasts. The
    // sequence number 1 given here is not used; each file gets its own below.
    const std::string timestamp = OutputNamingContext::make(1, currentDate()).timestamp;

    AutomationReport report;
    report.unreadableItems = batch.selection.unreadableCount;
    auto add = [&](AutomationReport::File entry) {
        report.files.push_back(std::move(entry));
        // The callback gets a reference into the report's vector, which the next entry may move.
        if (progress.entryAdded) progress.entryAdded(report.files.back());
    };
    // Announced before the first entry. The total matches the entries that follow, because each
    // pass of the loop below adds exactly one.
    if (progress.planned) progress.planned(batch.rejected.size() + batch.selection.files.size());
    for (const auto& entry : batch.rejected) add(entry);

    if (batch.selection.files.empty()) {
        // Also true when nothing was rejected, as with an empty folder. One input that failed is
        // enough to leave this issue out, since its own entry already says what went wrong.
        const bool onlySkipped = std::all_of(batch.rejected.begin(), batch.rejected.end(),
                                             [](const AutomationReport::File& entry) { return entry.status == Status::skipped; });
        if (onlySkipped) report.issue = issues::noSupportedFiles();
        return report;
    }

    // One store for the run, the one preparation read: no reread while no other process writes.
    const auto ledgerStore = batch.ledgerStore ? *batch.ledgerStore : app::OutputLedgerStore::inDataDirectory(directory);
    const std::vector<fs::path>& files = batch.selection.files;
    // The sequence that names a file's outputs is its position, counted from 1. Everything is copied in:
    // a file given up on may still be finishing after the run has returned.
    ReadAhead ahead(files, readAhead, cancellation, giveUp,
                    [processor = processor, files, preset = batch.preset, options = batch.options,
                     destination = batch.destination, directories = batch.directories,
                     timestamp](std::size_t index, const CancellationFlag& flag, const std::function<void()>& beforeFirstWrite) {
                        // The lookup that preview makes too, so that the folder shown in a dry run
                        // is the one handed to the processor.
                        const auto parts = directories.find(files[index]);
                        return processor(files[index], preset, options, destination, flag,
                                         OutputNamingContext{static_cast<std::int64_t>(index) + 1, timestamp},
                                         parts == directories.end() ? std::vector<std::string>() : parts->second,
                                         beforeFirstWrite);
                    });
    for (std::size_t index = 0; index < files.size(); ++index) {
        const fs::path& file = files[index];
        AutomationReport::File entry;
        entry.inputPath = file.string();
        // Tested before the blocked case, so a cancelled run reports cancelled even after a ledger
        // failure. Stopping again on later passes does nothing more, as the started work is
        // already dropped.
        if (cancellation.isCancelled()) {
            ahead.stop();
            entry.status = Status::cancelled;
            add(std::move(entry));
            continue;
        }
        entry.inputBytes = fileSize(file);
        // Set inside this loop only when an earlier file's outputs could not be recorded. Going on
        // would write more outputs that the ledger does not know.
        if (report.issue) {
            ahead.stop();
            entry.status = Status::blocked;
            entry.issue = report.issue;
            add(std::move(entry));
            continue;
        }
        if (progress.fileStarted) progress.fileStarted(file);

        try {
            const std::vector<OutputResult> results = ahead.process(index);
            // Handled apart because fillFromResults needs at least one result to speak for the
            // file.
            if (results.empty()) {
                entry.status = Status::failed;
                entry.issue = issues::processingFailed(resultFailureText(ProcessingError::invalidOutput().errorDescription()));
            } else {
                fillFromResults(entry, results);
            }
        } catch (const CancellationError&) {
            // Reached by the run's cancellation and also when giveUp ends the wait for a worker.
            // Left to the general handler below, it would be reported as a processing failure.
            entry.status = Status::cancelled;
        } catch (...) {
            entry.status = Status::failed;
            entry.issue = issues::processingFailed(fileFailureText(std::current_exception(), file));
        }

        // Must be taken before the entry is moved into the report, as both calls below need the
        // paths.
        const std::vector<fs::path> paths = writtenPaths(entry);
        // Told before the next file's turn: if one of these outputs is itself a later source that
        // was read ahead, ReadAhead discards that early work and processes the file anew.
        ahead.written(paths);
        add(std::move(entry));
        // The entry is already reported, so this file keeps its own status. The issue stops the
        // files after it, and it still stands in the report when this was the last one.
        if (!paths.empty() && !recordOutputs(ledgerStore, file, paths))
            report.issue = issues::ledgerUnsaved().about(ledgerStore.url().string());
    }
    return report;
}

}  // namespace mirelo::automation
