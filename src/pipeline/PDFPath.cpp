// The PDF path: one output, compressed whole, committed only while the file on disk still holds the
// bytes that were compressed.
#include "OutputError.h"
#include "mirelo/pipeline/SourceFile.h"
#include "SourceRun.h"
#include "mirelo/codecs/PDFCodec.h"

namespace mirelo::pipeline {
namespace {

// Compresses a PDF source into one file and returns its single result. The digest taken from the
// bytes in memory is compared first with the caller's expected digest, then with a fresh read of
// the file after compression. processPDF wraps this with the reuse check, the progress reports and
// the turning of errors into a result.
OutputResult compressAndCommit(const SourceRun& run, const Uuid& id) {
    const std::string before = PDFCodec::digest(run.bytes);
    if (run.extras.expectedSourceDigest && *run.extras.expectedSourceDigest != before)
        throw PDFCompressionError::sourceChanged();
    // The reported size is that of the source document, not one read from the compressed bytes.
    const PDFInfo info = PDFCodec::inspect(run.bytes);
    const ByteString compressed =
        PDFCodec::compress(run.bytes, run.preset.quality, run.options.keepMetadata, run.cancellation);
    run.cancellation.check();
    // Must stay between compression and commit: the file may have been replaced while the
    // compression ran, and the result would then belong to old content.
    if (PDFCodec::digest(readSourceFile(run.source)) != before) throw PDFCompressionError::sourceChanged();

    const std::filesystem::path destination = run.baseFolder / (run.sourceName + ".pdf");
    // The folder is created after the source checks, so a changed source leaves no new folder
    // behind.
    std::filesystem::create_directories(run.baseFolder);
    const ProcessedOutput written{std::nullopt, ImageFormat::pdf, 0, info.width, info.height, false, false};
    const auto bytes = static_cast<std::int64_t>(compressed.size());
    const auto url = ImageProcessor::commit(compressed, destination, ImageFormat::pdf, run.preset.overwrite,
                                            run.options.collision, run.cancellation,
                                            run.commitNotice(id, written, bytes));
    return committedResult(id, url, written, bytes);
}

}  // namespace

std::vector<OutputResult> processPDF(const SourceRun& run) {
    const Uuid id = run.preset.outputs.front().id;
    // A reused result is returned without any report.
    if (auto earlier = run.reusable(id)) return {std::move(*earlier)};
    OutputResult result;
    try {
        run.cancellation.check();
        run.report({id, OutputResult::Status::processing, std::nullopt, std::nullopt});
        result = compressAndCommit(run, id);
    } catch (...) {
        result = endedResult(id, std::current_exception());
    }
    run.report(result);
    return {std::move(result)};
}

}  // namespace mirelo::pipeline
