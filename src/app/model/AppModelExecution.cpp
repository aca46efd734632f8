// The life of one admitted job: processing on a background task, result merges, final status, ledger record.
#include "mirelo/app/AppModel.h"

#include <exception>

#include "mirelo/app/CommitLog.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::app {
namespace {

struct Outcome {
    std::optional<std::vector<OutputResult>> results;
    std::string errorText;
    bool cancelled = false;
};

// Resolves a folder bookmark and keeps its access open for the run (no-ops on Linux, paired regardless).
std::optional<std::filesystem::path> resolveFolder(const std::optional<Bytes>& bookmark) {
    if (!bookmark) return std::nullopt;
    return FolderAccess::resolve(bookmark);
}

Outcome runJob(const ImageJob& job, const CancellationFlag& flag, const JobProcessor& processor,
               const std::function<void(const OutputResult&)>& onResult, const std::function<Date()>& now,
               CommitLog::Writer& notes, const std::shared_ptr<JobGate>& gate) {
    Outcome outcome;
    try {
        std::optional<platform::ScopedAccess> watchAccess;
        std::optional<platform::ScopedAccess> folderAccess;
        try {
            if (auto folder = resolveFolder(job.watchBookmark)) watchAccess.emplace(*folder);
            if (auto folder = resolveFolder(job.sourceFolderBookmark)) folderAccess.emplace(*folder);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            throw ProcessingError::folderUnavailable();
        }
        ProcessRequest request;
        request.source = job.source;
        request.preset = job.preset;
        request.options = job.options;
        request.rootOverride = job.root;
        if (job.clipboardFormat && job.rootBookmark) {
            try {
                request.rootOverride = FolderAccess::resolve(job.rootBookmark);
            } catch (...) {
                throw ProcessingError::folderUnavailable();
            }
        }
        request.cancellation = &flag;
        request.naming = job.naming ? *job.naming : OutputNamingContext::make(1, now());
        request.expectedSourceDigest = job.sourceDigest;
        request.previous = job.results;
        request.expectedInputFormat = job.clipboardFormat;
        request.outputDirectoryParts = job.outputDirectoryParts;
        request.beforeCommit = [&notes](const ImageProcessor::PendingCommit& pending, const OutputResult& committed) {
            notes.note(pending, committed);
        };
        if (gate) request.beforeFirstWrite = [gate] { gate->pass(); };
        if (!processor) throw std::runtime_error("no processor");
        outcome.results = processor(request, onResult);
    } catch (const CancellationError&) {
        outcome.cancelled = true;
        outcome.errorText = "cancelled";
    } catch (...) {
        outcome.errorText = failureText(std::current_exception());
    }
    return outcome;
}

}  // namespace

void AppModel::startJob(const ImageJob& job, const SharedCancellationFlag& flag, const std::shared_ptr<JobGate>& gate) {
    // Held weakly by the work, so queued work never keeps its own runner alive.
    std::weak_ptr<BackgroundTasks> tasks = services_.tasks;
    // A prepared job notes nothing before it is admitted.
    if (!gate) commitNotes_.insert(job.id);
    services_.tasks->run([model = QPointer<AppModel>(this), tasks, job, flag, gate, processor = processor_, now = now_,
                          notesFile = CommitLog::fileFor(dataDirectory(), job.id)]() -> BackgroundTasks::Continuation {
        const Uuid id = job.id;
        auto onResult = [model, tasks, id](const OutputResult& result) {
            if (const auto live = tasks.lock()) live->post([model, id, result] {
                if (model) model->mergeResult(id, result);
            });
        };
        CommitLog::Writer notes(notesFile);
        Outcome outcome = runJob(job, *flag, processor, onResult, now, notes, gate);
        if (gate) {
            // A prepared job that failed before its first write still ends at its turn, in queue order.
            try {
                gate->pass();
            } catch (const JobGate::Dropped&) {
            }
            // Given up before its turn: it wrote and reported nothing, and the job is still waiting.
            if (gate->wasDropped()) return {};
        }
        return [model, job, outcome = std::move(outcome)]() mutable {
            if (model)
                model->completeJob(job, std::move(outcome.results), std::move(outcome.errorText), outcome.cancelled);
        };
    });
}

void AppModel::mergeResult(const Uuid& jobID, const OutputResult& result) {
    const ImageJob* job = findJob(jobID);
    if (!job || job->status != ImageJob::Status::processing) return;
    changeJob(jobID, [&](ImageJob& listed) {
        std::erase_if(listed.results, [&](const OutputResult& r) { return r.id == result.id; });
        listed.results.push_back(result);
    });
}

void AppModel::completeJob(const ImageJob& copy, std::optional<std::vector<OutputResult>> results,
                           std::string errorText, bool cancelled) {
    const Uuid id = copy.id;
    // The job stops running before its new status is announced, so the views that follow the queue read
    // an idle model once the last job ends.
    flags_.erase(id);
    if (findJob(id)) {
        if (!results) {
            changeJob(id, [&](ImageJob& job) {
                job.status = cancelled ? ImageJob::Status::cancelled : ImageJob::Status::failed;
                job.error = errorText;
            });
        } else {
            changeJob(id, [&](ImageJob& job) {
                job.results = *results;
                job.status = finalStatus(job.results);
                job.error.reset();
                for (const auto& result : job.results) {
                    if (result.status == OutputResult::Status::failed) {
                        job.error = result.error;
                        break;
                    }
                }
            });
        }
    }

    if (results) {
        std::vector<std::filesystem::path> written;
        for (const auto& result : *results)
            if (result.output && result.output->url) written.push_back(*result.output->url);
        if (!written.empty()) {
            recordLedgerOutputs(written, copy.source);
        }
    }

    if (copy.clipboardFormat) {
        if (const ImageJob* listed = findJob(id)) clipboard().recordOutput(*listed);
    }
    finishBatches();
    schedule();
    clipboard().collectUnusedInputs();
    quitCheck();
}

}  // namespace mirelo::app
