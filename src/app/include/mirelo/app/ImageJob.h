// One queued source file: its captured settings, bookmarks, source facts and per-output results.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/core/Bytes.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/JsonFwd.h"
#include "mirelo/core/OutputResult.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Uuid.h"

namespace mirelo::app {

// A small preview for the job list: straight-alpha RGBA8, rows of width × 4 bytes, top row first.
struct Thumbnail {
    std::int64_t width = 0;
    std::int64_t height = 0;
    Bytes rgba;

    bool operator==(const Thumbnail&) const = default;
};

struct ImageJob {
    enum class Status { waiting, processing, completed, partial, failed, cancelled, skipped };

    Uuid id = Uuid::random();
    Uuid batchID;
    std::filesystem::path source;
    Preset preset;
    ProcessingOptions options;
    std::optional<std::filesystem::path> root;
    std::optional<Uuid> watchID;
    std::optional<ImageFormat> clipboardFormat;
    std::optional<Bytes> sourceBookmark;
    std::optional<std::string> sourceDigest;
    std::optional<Bytes> watchBookmark;
    std::optional<Bytes> rootBookmark;
    std::optional<Bytes> sourceFolderBookmark;
    std::optional<std::vector<std::string>> outputDirectoryParts;
    std::optional<OutputNamingContext> naming;
    bool needsResume = false;
    Status status = Status::waiting;
    std::int64_t inputBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string sourceFormat;
    std::optional<std::int64_t> sourceFrameCount;
    // Never stored: a job read back from the journal has none. Job building leaves it out; the list makes
    // the picture itself for the rows it shows, from the source.
    std::optional<Thumbnail> thumbnail;
    // Set by job building when the source could be read; never stored, so a job read back from the
    // journal shows no picture.
    bool previewable = false;
    std::vector<OutputResult> results;
    std::optional<std::string> error;

    bool operator==(const ImageJob&) const = default;

    // The bytes of every produced output; results without an output count nothing.
    std::int64_t outputBytes() const;
    bool isWaitingOrProcessing() const { return status == Status::waiting || status == Status::processing; }

    void encode(json::Writer& writer) const;
    static ImageJob decode(const json::Value& value);
};

inline constexpr std::array<ImageJob::Status, 7> allJobStatuses{
    ImageJob::Status::waiting,   ImageJob::Status::processing, ImageJob::Status::completed,
    ImageJob::Status::partial,   ImageJob::Status::failed,     ImageJob::Status::cancelled,
    ImageJob::Status::skipped};

std::string_view rawValue(ImageJob::Status status);
std::optional<ImageJob::Status> jobStatusFromRaw(std::string_view raw);

// The job's status once its processing returned these results (first matching rule wins).
ImageJob::Status finalStatus(const std::vector<OutputResult>& results);

}  // namespace mirelo::app
