// Building one batch's job records: duplicates dropped, presets per file, bookmarks and source facts.
#include "mirelo/app/JobBuilder.h"

#include <set>

#include "mirelo/app/ImportExtensions.h"
#include "mirelo/core/WatchLedger.h"
#include "mirelo/core/WatchRule.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/platform/FileStat.h"

namespace mirelo::app {
namespace {

// Turns the files of one batch request into job records, in request order, and can hand them over
// in parts while it works. buildJobsInParts drops repeated files and works out the mirrored output
// folders once, then buildOne fills in each record and probes its source. A file that cannot be
// read or probed still gives a job, marked failed with a text. A bookmark that cannot be made or
// resolved becomes an empty value and does not fail the job.
std::optional<Bytes> bookmarkOf(const std::filesystem::path& item) {
    try {
        return platform::makeBookmark(item);
    } catch (...) {
        return std::nullopt;
    }
}

// Scope entry is a no-op on Linux; kept so each file's access is paired on every path.
std::optional<std::filesystem::path> resolvedOrNone(const std::optional<Bytes>& bookmark) {
    try {
        return FolderAccess::resolve(bookmark);
    } catch (...) {
        return std::nullopt;
    }
}

ImageJob buildOne(const BuildRequest& request, const std::filesystem::path& file, std::int64_t position,
                  const std::map<std::filesystem::path, std::vector<std::string>>& mirrored) {
    ImageJob job;
    job.batchID = request.batchID;
    job.source = file;
    // Decided by the file name's extension, because the content is not probed until further down.
    job.preset = hasPDFExtension(file) ? request.preset.pdfPreset() : request.preset;
    job.options = request.options;
    const bool copiedAsFile = request.clipboard && request.clipboard->fileSources.count(file) != 0;
    // With the original save mode, an item copied as a file gets no root; other clipboard items
    // keep the request's root.
    if (!(request.preset.saveMode == SaveMode::original && copiedAsFile)) job.root = request.root;
    job.watchID = request.watchID;
    if (request.clipboard) {
        const auto found = request.clipboard->formats.find(file);
        if (found != request.clipboard->formats.end()) job.clipboardFormat = found->second;
    }
    job.watchBookmark = request.watchBookmark;
    job.naming = OutputNamingContext{position, request.timestamp};

    // Both access objects live until the function returns, so they cover the attribute read, the
    // bookmarks and the probe below.
    platform::ScopedAccess sourceAccess(file);
    std::optional<platform::ScopedAccess> folderAccess;
    if (request.folderImport) {
        const auto source = request.folderImport->sources.find(file);
        if (source != request.folderImport->sources.end()) {
            job.sourceFolderBookmark = source->second.bookmark;
            // Falls back to the recorded root when the bookmark is missing or does not resolve.
            folderAccess.emplace(resolvedOrNone(source->second.bookmark).value_or(source->second.root));
        }
        const auto parts = mirrored.find(file);
        if (parts != mirrored.end()) job.outputDirectoryParts = parts->second;
    }

    platform::FileAttributes attributes;
    try {
        attributes = platform::readFileAttributesFollowingLinks(file);
    } catch (...) {
        // A failed read is treated like a folder or device: the job ends as failed just below.
        attributes.isRegularFile = false;
    }
    if (!attributes.isRegularFile) {
        job.status = ImageJob::Status::failed;
        job.error = "image_only";
        return job;
    }
    job.sourceBookmark = bookmarkOf(file);
    // A clipboard batch brings a ready bookmark for its root; otherwise one is made for each job.
    if (job.root) job.rootBookmark = request.clipboard ? std::optional<Bytes>(request.clipboard->rootBookmark) : bookmarkOf(*job.root);
    job.inputBytes = static_cast<std::int64_t>(attributes.size);

    SourceFacts facts = probeSource(file, defaultProbeReadLimit(), false);
    if (facts.failure) {
        job.status = ImageJob::Status::failed;
        job.error = facts.failure;
        return job;
    }
    job.sourceFormat = std::move(facts.sourceFormat);
    job.width = facts.width;
    job.height = facts.height;
    job.sourceFrameCount = facts.frameCount;
    job.previewable = !job.sourceFormat.empty();
    job.sourceDigest = std::move(facts.digest);
    return job;
}

}  // namespace

// Returns the jobs not yet delivered: the last part, possibly empty, when there is a sink, and the
// whole batch when there is none. A caller with a sink must therefore handle the returned part
// too.
std::vector<ImageJob> buildJobsInParts(const BuildRequest& request, const PartSink& deliver, const PartLimits& limits) {
    std::map<std::filesystem::path, std::vector<std::string>> mirrored;
    if (request.folderImport && request.preset.saveMode != SaveMode::original)
        mirrored = request.folderImport->outputDirectories();

    std::optional<platform::ScopedAccess> watchAccess;
    if (request.watchBookmark) {
        if (auto folder = resolvedOrNone(request.watchBookmark)) watchAccess.emplace(*folder);
    }

    std::vector<ImageJob> part;
    std::int64_t built = 0;
    auto partStart = std::chrono::steady_clock::now();
    std::set<std::string> seen;
    for (const auto& file : request.urls) {
        // The first of several files with the same resolved path wins, and a dropped one uses up
        // no position: a, b, a, c get 1, 2, none and 3.
        if (!seen.insert(resolvedPath(file)).second) continue;
        part.push_back(buildOne(request, file, ++built, mirrored));
        if (!deliver) continue;
        const auto now = std::chrono::steady_clock::now();
        // The time is looked at only after a job is built, so one slow file can stretch a part
        // beyond the interval.
        if (part.size() >= limits.jobs || now - partStart >= limits.interval) {
            deliver(std::move(part));
            part = {};
            partStart = now;
        }
    }
    return part;
}

std::vector<ImageJob> buildJobs(const BuildRequest& request) { return buildJobsInParts(request, {}, {}); }

}  // namespace mirelo::app
