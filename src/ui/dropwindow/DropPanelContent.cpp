// Decides the drop panel's texts and rows from the controller's state and the panel's jobs.
#include "mirelo/ui/dropwindow/DropPanelContent.h"

#include <algorithm>

namespace mirelo::ui {
namespace {

// Turns a snapshot of the controller and its jobs into ready texts, flags and rows, so the view
// has nothing left to decide about wording. The status line follows one order of precedence: a
// folder scan, then processing, then ready or finished. Progress covers the earlier jobs that were
// only counted as well as those handed over in full, while rows are made for the last two at most.
std::string statusKey(app::ImageJob::Status status) {
    using Status = app::ImageJob::Status;
    switch (status) {
        case Status::waiting: return "waiting";
        case Status::processing: return "processing_now";
        case Status::partial: return "partial";
        case Status::failed: return "failed";
        case Status::cancelled: return "cancelled";
        case Status::skipped: return "skipped";
        case Status::completed: return "completed";
    }
    return "waiting";
}

DropPanelRow rowFor(const app::ImageJob& job, const RowTexts& texts) {
    DropPanelRow row;
    row.name = job.source.filename().string();
    row.path = job.source.string();
    // Only a completed job shows its sizes before and after. The others show their error or,
    // without one, their status key, which goes through the same lookup as an error message.
    if (job.status == app::ImageJob::Status::completed) {
        row.detail = fileSizeText(job.inputBytes, texts) + " → " + fileSizeText(job.outputBytes(), texts);
    } else {
        row.detail = texts.readableError(job.error ? *job.error : statusKey(job.status));
    }
    // The first result that has an output location wins. When there is none the target stays
    // empty, and the view shows no button for the row.
    for (const auto& result : job.results) {
        if (result.output && result.output->url) {
            row.revealTarget = result.output->url;
            break;
        }
    }
    return row;
}

// The wording holds one integer directive; anything but "%d" or "%ld" in it is shown as it stands.
std::string scanProgress(std::string format, std::int64_t count) {
    // The first directive found is replaced and the search ends: "%d files" with 12 gives "12
    // files". "%ld" does not occur inside "%lld", so trying it first does no harm.
    for (const std::string directive : {"%ld", "%lld", "%d"}) {
        if (const auto at = format.find(directive); at != std::string::npos) {
            return format.replace(at, directive.size(), std::to_string(count));
        }
    }
    return format;
}

}  // namespace

DropPanelContent makeDropPanelContent(const DropPanelInputs& inputs, const RowTexts& texts) {
    DropPanelContent content;
    content.targeted = inputs.targeted;
    content.icon = inputs.targeted ? "arrow.down.circle.fill" : "arrow.down.doc";
    content.title = texts.text(inputs.targeted ? "quick_drop_release" : "quick_drop_title");
    content.note = texts.text("quick_drop_note");
    content.statusLabel = texts.text("status");
    // Tests whether there is a count, not its value, so a scan that has found 0 files so far
    // already shows its progress and the stop text.
    if (inputs.folderScanCount) {
        content.spinner = true;
        content.statusValue = scanProgress(texts.text("folder_scan_progress"), *inputs.folderScanCount);
        content.scanCancel = texts.text("folder_scan_cancel");
    } else if (inputs.processing) {
        content.spinner = true;
        content.statusValue = texts.text("processing_now");
    } else {
        content.statusValue = texts.text(inputs.jobs.empty() ? "quick_window_ready" : "quick_window_finished");
    }
    if (!inputs.jobs.empty()) {
        content.progress = true;
        // With three earlier jobs, all finished, and two given here, one of them finished, this
        // makes 5 in total and 4 finished.
        content.total = static_cast<int>(inputs.earlierJobs + static_cast<std::int64_t>(inputs.jobs.size()));
        content.finished = static_cast<int>(inputs.earlierFinished +
                                            std::count_if(inputs.jobs.begin(), inputs.jobs.end(),
                                                          [](const auto& job) { return !job.isWaitingOrProcessing(); }));
        // The view has places for two rows, so a longer list is cut to its end here: of five jobs,
        // indexes 3 and 4 remain.
        const std::size_t first = inputs.jobs.size() > 2 ? inputs.jobs.size() - 2 : 0;
        for (std::size_t i = first; i < inputs.jobs.size(); ++i) content.rows.push_back(rowFor(inputs.jobs[i], texts));
    }
    if (inputs.message) content.message = texts.readableError(*inputs.message);
    content.presetLabel = inputs.presetLabel;
    content.closeHelp = texts.text("quick_window_close");
    content.revealHelp = texts.text("reveal");
    return content;
}

}  // namespace mirelo::ui
