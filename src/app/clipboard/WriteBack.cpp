// The write-back plan's outputs, the all-or-nothing write-back and the invalidation of plans.
#include <algorithm>
#include <fstream>

#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/core/FileURL.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::app {
namespace {

// Only the first result counts. A job with no results, or whose first result has no output, gives
// no value; recordOutput then skips the job and writeBack gives up the whole write.
std::optional<std::filesystem::path> firstOutputURL(const ImageJob& job) {
    if (job.results.empty() || !job.results.front().output) return std::nullopt;
    return job.results.front().output->url;
}

// The folder that output access is held on: the job's output root, else its source.
std::optional<std::filesystem::path> accessScope(const ImageJob& job) {
    if (!job.rootBookmark) return job.source;
    try {
        return FolderAccess::resolve(job.rootBookmark);
    } catch (...) {
        // A bookmark that cannot be resolved does not fall back to the source folder: both callers
        // stop when there is no scope.
        return std::nullopt;
    }
}

// A failed read becomes an empty value, which compares unequal to a recorded stamp, so writeBack
// treats an unreadable output like a changed one.
std::optional<FileStamp> stampOf(const std::filesystem::path& url) {
    try {
        return FileStamp::read(url);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Bytes> readOutput(const std::filesystem::path& url) {
    std::error_code error;
    auto size = std::filesystem::file_size(url, error);
    // The size is tested before the buffer is allocated, so the limit also bounds the memory one
    // output can take.
    if (error || size > ClipboardCompression::maximumInputBytes) return std::nullopt;
    std::ifstream in(url, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken gives fewer bytes than asked for; it is refused,
    // since the rest of the buffer would be zeros.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    return bytes;
}

Bytes utf8(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool hasFileURL(const PasteboardItemData& item) {
    return std::any_of(item.begin(), item.end(),
                       [](const auto& r) { return r.type == pasteboard_types::fileURL; });
}

}  // namespace

// Without an id, whatever plan is pending goes and the generation moves on. With an id, only the
// plan of that very batch is dropped, and a newer batch's plan stays.
void ClipboardCompression::invalidateWriteback(const std::optional<Uuid>& batchID) {
    if (!batchID) {
        ++writeGeneration_;
        pendingWrite_.reset();
    } else if (pendingWrite_ && pendingWrite_->id == *batchID) {
        pendingWrite_.reset();
    }
}

std::optional<Uuid> ClipboardCompression::pendingWriteID() const {
    return pendingWrite_ ? std::optional<Uuid>(pendingWrite_->id) : std::nullopt;
}

// Stores the output's stamp under the resolved source path, the same key writeBack uses to join
// plan positions, jobs and outputs. Jobs of another batch and jobs that did not complete leave the
// plan as it is.
void ClipboardCompression::recordOutput(const ImageJob& job) {
    if (!pendingWrite_ || pendingWrite_->id != job.batchID || job.status != ImageJob::Status::completed) return;
    auto url = firstOutputURL(job);
    if (!url) return;
    auto scope = accessScope(job);
    if (!scope) return;
    platform::ScopedAccess access(*scope);
    std::string key = resolvedPath(job.source);
    // When the stamp cannot be read, an earlier one for this source is removed too; writeBack then
    // finds no record and refuses, instead of comparing with an outdated stamp.
    if (auto stamp = stampOf(*url))
        pendingWrite_->outputs[key] = *stamp;
    else
        pendingWrite_->outputs.erase(key);
}

std::string ClipboardCompression::write(const std::vector<ImageJob>& jobs) {
    if (!pendingWrite_) return "clipboard_saved_only";
    // A copy, so resetting pendingWrite_ in the meantime cannot invalidate the reference writeBack
    // works on.
    WritePlan plan = *pendingWrite_;
    return writeBack(plan, jobs);
}

// Builds the complete new contents first and touches the clipboard last, so every refusal before
// clearContents leaves the clipboard as it was. One missing, changed or unreadable output is
// enough to refuse all items.
std::string ClipboardCompression::writeBack(const WritePlan& plan, const std::vector<ImageJob>& jobs) {
    const std::string savedOnly = "clipboard_saved_only";
    ClipboardRule current = rule();
    if (!current.enabled || !current.autoCopy || host_.quitWhenFinished()) return savedOnly;
    // A different count means the clipboard has changed since the plan was made, and writing would
    // replace that newer content.
    if (pasteboard_.changeCount() != plan.change) return savedOnly;

    std::map<std::string, const ImageJob*> byPath;
    for (const ImageJob& job : jobs) byPath.emplace(resolvedPath(job.source), &job);
    // emplace keeps the first job for a path, so duplicates show as a smaller map: three jobs from
    // two sources give 2 against 3, and nothing is written.
    if (byPath.size() != jobs.size()) return savedOnly;

    // Starting from the originals keeps the items that have no position in the plan unchanged and
    // in their order.
    std::vector<PasteboardItemData> items = plan.originals;
    for (const auto& [position, path] : plan.positions) {
        auto job = byPath.find(path);
        auto recorded = plan.outputs.find(path);
        if (job == byPath.end() || recorded == plan.outputs.end()) return savedOnly;
        // The sign is tested before the cast, because -1 as a size would become a huge index.
        if (position < 0 || static_cast<std::size_t>(position) >= items.size()) return savedOnly;
        auto url = firstOutputURL(*job->second);
        if (!url) return savedOnly;
        auto scope = accessScope(*job->second);
        if (!scope) return savedOnly;
        platform::ScopedAccess access(*scope);
        if (stampOf(*url) != recorded->second) return savedOnly;

        PasteboardItemData& item = items[static_cast<std::size_t>(position)];
        // An item that arrived as a file link is answered with a link to the output; any other
        // item gets the encoded bytes under the output format's MIME type. Either way the old
        // representations of that item are all replaced.
        if (hasFileURL(item)) {
            std::string link = fileURLString(*url);
            item = {{pasteboard_types::fileURL, utf8(link)}, {pasteboard_types::gnomeCopiedFiles, utf8("copy\n" + link)}};
        } else {
            auto bytes = readOutput(*url);
            // Read, then stamped again: the bytes must be those of the output the job recorded.
            if (!bytes || stampOf(*url) != recorded->second) return savedOnly;
            item = {{std::string(mimeType(job->second->results.front().output->format)), std::move(*bytes)}};
        }
    }

    // Stamping and reading take time, so the count is compared once more right before the
    // clipboard is cleared.
    if (pasteboard_.changeCount() != plan.change) return savedOnly;
    const std::int64_t cleared = pasteboard_.clearContents();
    if (pasteboard_.changeCount() != cleared) return savedOnly;
    if (pasteboard_.write(items)) {
        std::int64_t now = pasteboard_.changeCount();
        // With cleared = 8, a count of 8 or 9 is taken as this write and remembered; at 10
        // something else has changed the clipboard too, and lastChange_ keeps its old value.
        if (now == cleared + 1 || now == cleared) lastChange_ = now;
        ownWrite_ = now;
        return "clipboard_copied";
    }
    // The originals go back only while the clipboard is still the one cleared here. The answer
    // remains a failure even when that succeeds.
    if (pasteboard_.changeCount() == cleared) {
        if (pasteboard_.write(plan.originals)) ownWrite_ = pasteboard_.changeCount();
        lastChange_ = pasteboard_.changeCount();
    }
    return "clipboard_write_failed";
}

void ClipboardCompression::keepWrittenAfterQuit() {
    // A later copy of another program is that program's to keep.
    if (ownWrite_ && *ownWrite_ == pasteboard_.changeCount()) pasteboard_.keepAfterExit();
}

}  // namespace mirelo::app
