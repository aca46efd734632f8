// The PDF path: one output, compressed whole, committed only while the file on disk still holds the
// bytes that were compressed.
#include "OutputError.h"
#include "PDFRoute.h"
#include "SourceFile.h"
#include "SourceRun.h"

namespace mirelo::pipeline {
namespace {

OutputResult compressAndCommit(const SourceRun& run, const Uuid& id) {
    const std::string before = pdf::digest(run.bytes);
    if (run.extras.expectedSourceDigest && *run.extras.expectedSourceDigest != before) pdf::throwSourceChanged();
    const pdf::PageSize size = pdf::firstPageSize(run.bytes);
    const ByteString compressed =
        pdf::compress(run.bytes, run.preset.quality, run.options.keepMetadata, run.cancellation);
    run.cancellation.check();
    if (pdf::digest(readSourceFile(run.source)) != before) pdf::throwSourceChanged();

    const std::filesystem::path destination = run.baseFolder / (run.sourceName + ".pdf");
    std::filesystem::create_directories(run.baseFolder);
    const auto url = ImageProcessor::commit(compressed, destination, ImageFormat::pdf, run.preset.overwrite,
                                            run.options.collision, run.cancellation);
    const ProcessedOutput written{std::nullopt, ImageFormat::pdf, 0, size.width, size.height, false, false};
    return committedResult(id, url, written, static_cast<std::int64_t>(compressed.size()));
}

}  // namespace

std::vector<OutputResult> processPDF(const SourceRun& run) {
    const Uuid id = run.preset.outputs.front().id;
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
