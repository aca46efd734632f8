// What the image and PDF paths share for one source within one processAll call.
#pragma once

#include "mirelo/imaging/DecodedImage.h"
#include "mirelo/pipeline/ImageProcessor.h"

#include <filesystem>
#include <functional>
#include <string>

namespace mirelo::pipeline {

struct SourceRun {
    const std::filesystem::path& source;
    const ByteString& bytes;
    std::string sourceName;
    const Preset& preset;  // the PDF form for a PDF source
    const ProcessingOptions& options;
    const CancellationFlag& cancellation;
    const OutputNamingContext& naming;
    const ImageProcessor::ProcessAllExtras& extras;
    std::filesystem::path baseFolder;

    void report(const OutputResult& result) const {
        if (extras.onResult) extras.onResult(result);
    }
    // The first earlier result for the output when it is completed or skipped.
    std::optional<OutputResult> reusable(const Uuid& id) const;
    // What commit tells the caller's recorder of the output before claiming its name; empty without one.
    std::function<void(const ImageProcessor::PendingCommit&)> commitNotice(const Uuid& id, const ProcessedOutput& output,
                                                                           std::int64_t bytes) const;
};

// Settles the output folder of the source (the run's base folder) just before its first write.
using FolderOpener = std::function<std::filesystem::path()>;

// The decoded source is consumed by the last output made from it. With the caller's beforeFirstWrite
// gate, every output is encoded before the folder is opened; otherwise each just before its commit.
std::vector<OutputResult> processImage(SourceRun& run, DecodedImage&& decoded, const FolderOpener& openFolder);
std::vector<OutputResult> processPDF(const SourceRun& run);

// The result of a commit: completed with the written file, or skipped.
OutputResult committedResult(const Uuid& id, const std::optional<std::filesystem::path>& url, ProcessedOutput output,
                             std::int64_t bytes);

}  // namespace mirelo::pipeline
