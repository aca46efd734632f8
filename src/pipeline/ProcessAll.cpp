// ImageProcessor.processAll: the checks of the whole source, then the image path or the PDF path.
#include "mirelo/pipeline/ImageProcessor.h"

#include "OutputFolder.h"
#include "mirelo/pipeline/SourceFile.h"
#include "SourceRun.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::ImageProcessor {
namespace {

// Only the name decides; the content is not examined for this choice.
bool isPDFSource(const std::filesystem::path& source) {
    return unicodeLowercased(source.extension().string()) == ".pdf";
}

ProcessingError sourceChanged() { return ProcessingError::invalidPreset("clipboard_source_changed"); }

}  // namespace

// Errors up to the opening of the output folder concern the whole source and are thrown; later
// errors of a single output are returned in its result.
std::vector<OutputResult> processAll(const std::filesystem::path& source, const Preset& preset,
                                     const ProcessingOptions& options,
                                     const std::optional<std::filesystem::path>& rootOverride,
                                     const CancellationFlag& cancellation, const OutputNamingContext& naming,
                                     const ProcessAllExtras& extras) {
    const bool pdf = isPDFSource(source);
    // The checks and the run below use this form, not the caller's preset, which for a PDF may
    // list several outputs.
    const Preset active = pdf ? preset.pdfPreset() : preset;
    active.validate();
    // A PDF output takes its name from the source alone, so the naming context matters just for
    // images.
    if (!pdf && !naming.isValid()) throw ProcessingError::invalidOutput();
    cancellation.check();

    // Held until the function returns, because the PDF path reads the source a second time before
    // its commit.
    const platform::ScopedAccess sourceAccess(source);
    const ByteString bytes = pipeline::readSourceFile(source);

    std::optional<DecodedImage> decoded;
    if (pdf) {
        if (extras.expectedInputFormat) {
            // A PDF is not decoded here, so its format is detected from the bytes, and only when
            // the caller expects a certain one. An unrecognised format counts as changed.
            const auto format = ImageCodec::inputFormat(bytes);
            if (!format || *format != *extras.expectedInputFormat) throw sourceChanged();
        }
    } else {
        decoded = ImageCodec::decode(bytes);
        if (extras.expectedInputFormat && decoded->format != *extras.expectedInputFormat) throw sourceChanged();
    }

    std::string sourceName = source.stem().string();
    // Runs before any output is encoded, so a clash of fixed names costs no work and leaves no
    // file.
    if (decoded) validateTargets(active.outputs, decoded->format, sourceName, naming);

    // The output folder is settled only once the caller lets this source write.
    std::optional<platform::ScopedAccess> rootAccess;
    // Captures locals by reference, so it may be called only while processAll is running.
    const pipeline::FolderOpener openFolder = [&] {
        if (extras.beforeFirstWrite) {
            extras.beforeFirstWrite();
            // Processing at the turn would begin here, with the check that a source started earlier passed long ago.
            cancellation.check();
        }
        const std::filesystem::path root = pipeline::outputRoot(source, active, rootOverride);
        // The access is kept in a variable outside the lambda because it has to last through the
        // commits, not just until the folder is known.
        rootAccess.emplace(root);
        return pipeline::baseFolder(active, root, extras.outputDirectoryParts);
    };
    // The run stores references to these locals, and its base folder stays empty until the opener
    // has been called.
    pipeline::SourceRun run{source, bytes, std::move(sourceName), active, options, cancellation, naming, extras, {}};
    if (!pdf) return pipeline::processImage(run, std::move(*decoded), openFolder);
    // Called outside processPDF, whose catch would otherwise turn a refused gate or an unavailable
    // folder into a failed output.
    run.baseFolder = openFolder();
    return pipeline::processPDF(run);
}

}  // namespace mirelo::ImageProcessor

namespace mirelo::pipeline {

// The first entry with this id decides: a failed one followed by a completed one gives nothing,
// and the output is made again.
std::optional<OutputResult> SourceRun::reusable(const Uuid& id) const {
    for (const OutputResult& earlier : extras.previous) {
        if (earlier.id != id) continue;
        if (earlier.status == OutputResult::Status::completed || earlier.status == OutputResult::Status::skipped)
            return earlier;
        return std::nullopt;
    }
    return std::nullopt;
}

std::function<void(const ImageProcessor::PendingCommit&)> SourceRun::commitNotice(const Uuid& id,
                                                                                 const ProcessedOutput& output,
                                                                                 std::int64_t bytes) const {
    if (!extras.beforeCommit) return {};
    // Id, output and size are copied into the function, but the run is captured by pointer and
    // must outlive the commit.
    return [this, id, output, bytes](const ImageProcessor::PendingCommit& pending) {
        // Builds the completed result in advance with the pending destination, so the caller can
        // record it before the file has its name.
        extras.beforeCommit(pending, committedResult(id, pending.destination, output, bytes));
    };
}

OutputResult committedResult(const Uuid& id, const std::optional<std::filesystem::path>& url, ProcessedOutput output,
                             std::int64_t bytes) {
    output.url = url;
    // A missing path is the sign of a skip; size and status follow from it, so a skipped output
    // reports 0 bytes whatever was encoded.
    output.skipped = !url;
    output.bytes = url ? bytes : 0;
    return {id, url ? OutputResult::Status::completed : OutputResult::Status::skipped, std::move(output), std::nullopt};
}

}  // namespace mirelo::pipeline
