// Turning source files into job records off the main thread: bookmarks and the source facts read through the codecs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/app/EnqueueRequest.h"
#include "mirelo/app/ImageJob.h"
#include "mirelo/core/Preset.h"

namespace mirelo {
class Bitmap;
}

namespace mirelo::app {

inline constexpr std::int64_t thumbnailMaxSide = 96;
// A format that cannot decode at a reduced size is decoded whole for its thumbnail only up to this many
// pixels (about 160 MB at four bytes a pixel), which bounds what building one file, and so one batch,
// holds at once. Larger images of such formats get no thumbnail.
inline constexpr std::int64_t thumbnailFullDecodePixels = 40'000'000;

// What job building reads from a source file.
struct SourceFacts {
    std::string sourceFormat;  // "PDF", "SVG", "JPEG", "APNG", "—" for an unknown image type, "" when unread
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<std::int64_t> frameCount;  // GIF only
    std::optional<Thumbnail> thumbnail;
    std::optional<std::string> digest;        // PDF only
    std::optional<std::string> failure;       // a PDF that cannot be read or inspected
};

// Reads the facts of a regular file; never throws. Files above `readLimit` bytes are not read at all. The
// thumbnail is made only when asked for: job building leaves it to the list, which makes it for the rows
// it shows.
std::int64_t defaultProbeReadLimit();
SourceFacts probeSource(const std::filesystem::path& file, std::int64_t readLimit = defaultProbeReadLimit(),
                        bool withThumbnail = true);
// The source's thumbnail alone, as the job list asks for it; never throws.
std::optional<Thumbnail> readThumbnail(const std::filesystem::path& file);

// The image fitted into maxSide × maxSide (never enlarged), with the orientation (1–8) applied, as straight RGBA.
std::optional<Thumbnail> makeThumbnail(const Bitmap& image, std::int64_t orientation,
                                       std::int64_t maxSide = thumbnailMaxSide);

// The queued batch with the naming timestamp fixed when it was queued.
struct BuildRequest : EnqueueRequest {
    std::string timestamp;  // the batch's 14-digit naming timestamp
};

// One job per distinct (symlink-resolved) file, in order and numbered from 1. Never throws: a file that is
// not a regular file becomes a failed job with "image_only".
std::vector<ImageJob> buildJobs(const BuildRequest& request);

// When a part of a batch being built is handed over: at this many jobs, or once this long has passed
// since the last part, whichever comes first, so the first rows show while the rest is still read.
struct PartLimits {
    std::size_t jobs = 200;
    std::chrono::milliseconds interval{100};
};
using PartSink = std::function<void(std::vector<ImageJob>)>;

// Builds as buildJobs does, giving each full part to `deliver` as it is made (every job numbered within the
// whole batch), and returns the last part, which may be empty. Without a sink it returns the whole batch.
std::vector<ImageJob> buildJobsInParts(const BuildRequest& request, const PartSink& deliver, const PartLimits& limits);

}  // namespace mirelo::app
