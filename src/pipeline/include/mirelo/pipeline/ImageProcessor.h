// The processing pipeline: a source file through every output of a preset to committed, verified files.
#pragma once

#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/OutputResult.h"
#include "mirelo/core/Preset.h"
#include "mirelo/imaging/ImageProcessor.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::ImageProcessor {

// Called synchronously on the calling thread with each `processing` and final result; not kept.
using ResultHandler = std::function<void(const OutputResult&)>;

// A verified temporary file about to be claimed under its output name. The rename keeps the file's
// identity, so a caller that recorded it can find the committed output after a crash, whatever name it got.
struct PendingCommit {
    std::filesystem::path temporary;
    std::filesystem::path destination;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bytes = 0;
};

// Called on the calling thread once per commit, after verification and before the first rename, with the
// output's result as it will read once committed (its url is the destination until the name is claimed).
// What it throws ends the commit with nothing renamed.
using CommitRecorder = std::function<void(const PendingCommit& pending, const OutputResult& committed)>;

// The arguments of processAll that a caller may leave out.
struct ProcessAllExtras {
    // The digest recorded when a PDF was queued; used for PDF sources only.
    std::optional<std::string> expectedSourceDigest{};
    // Earlier results of the same job: completed and skipped outputs are returned again, not redone.
    std::vector<OutputResult> previous{};
    // The format recorded when a clipboard item was staged.
    std::optional<ImageFormat> expectedInputFormat{};
    // Mirrored folder parts appended below the output folder; an empty list counts as given.
    std::optional<std::vector<std::string>> outputDirectoryParts{};
    ResultHandler onResult{};
    CommitRecorder beforeCommit{};
    // When set, called once on the calling thread when the source is read and decoded and an image's
    // outputs are encoded in memory, before the first result report and the first change to the file
    // system (folder, temporary file, commit). What it throws ends the call with nothing written or
    // reported, so a caller can start a source before its turn and hold it here until then.
    std::function<void()> beforeFirstWrite{};
};

// One result per output of the preset (of its PDF form for a ".pdf" source), in preset order. Failures of
// one output become its `failed` or `cancelled` result. Whole-source failures are thrown before any output
// is reported: ProcessingError (invalid preset or naming context, "clipboard_source_changed",
// "output_path_conflict", folder_unavailable), CodecError, CancellationError and file-system errors.
std::vector<OutputResult> processAll(const std::filesystem::path& source, const Preset& preset,
                                     const ProcessingOptions& options,
                                     const std::optional<std::filesystem::path>& rootOverride,
                                     const CancellationFlag& cancellation, const OutputNamingContext& naming,
                                     const ProcessAllExtras& extras = {});

// The single output of a one-output preset (or of a PDF). Throws "multi_output_unavailable" for an image
// with a preset of more outputs, CancellationError for a cancelled output, and
// ProcessingError::invalidPreset(the result's error text) for a failed one.
ProcessedOutput process(const std::filesystem::path& source, const Preset& preset, const ProcessingOptions& options,
                        const std::optional<std::filesystem::path>& rootOverride,
                        const CancellationFlag& cancellation, const OutputNamingContext& naming);

// Throws ProcessingError::invalidPreset("output_path_conflict") when two outputs without variable naming
// predict the same file name (compared lower-cased).
void validateTargets(const std::vector<OutputSpec>& outputs, ImageFormat sourceFormat, std::string_view sourceName,
                     const OutputNamingContext& naming);

// Writes the bytes to a hidden temporary file beside the destination, reads them back, verifies that they
// decode as `format` (a sound PDF for pdf), then claims the name: replacing the destination with
// overwrite, otherwise the first free of "name", "name_1", "name_2", ... (keepBoth) or nothing (skip,
// which returns absent). The temporary file never outlives the call. Throws std::system_error and
// std::filesystem::filesystem_error, CodecError or PDFCompressionError from verification,
// ProcessingError::invalidOutput for another format or a read-back that differs, and CancellationError.
// `beforeClaim`, when given, is told of the verified temporary file before it is renamed.
std::optional<std::filesystem::path> commit(std::span<const std::uint8_t> data,
                                            const std::filesystem::path& destination, ImageFormat format,
                                            bool overwrite, CollisionPolicy collision,
                                            const CancellationFlag& cancellation,
                                            const std::function<void(const PendingCommit&)>& beforeClaim = {});

}  // namespace mirelo::ImageProcessor
