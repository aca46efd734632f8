// ImageProcessor.process, the single-output form, and validateTargets, the pre-flight name check.
#include "mirelo/pipeline/ImageProcessor.h"

#include <set>

namespace mirelo::ImageProcessor {

// Runs processAll for a single output and turns its result list back into a return value or an
// exception. validateTargets finds outputs whose fixed names would collide before anything is
// encoded.
ProcessedOutput process(const std::filesystem::path& source, const Preset& preset, const ProcessingOptions& options,
                        const std::optional<std::filesystem::path>& rootOverride,
                        const CancellationFlag& cancellation, const OutputNamingContext& naming) {
    const bool pdf = unicodeLowercased(source.extension().string()) == ".pdf";
    // A PDF is exempt from the count because processAll replaces its preset with the PDF form.
    if (preset.outputs.size() != 1 && !pdf) throw ProcessingError::invalidPreset("multi_output_unavailable");
    const std::vector<OutputResult> results = processAll(source, preset, options, rootOverride, cancellation, naming);
    if (results.empty()) throw ProcessingError::invalidPreset("invalid_output");
    const OutputResult& first = results.front();
    // A skipped output also carries a ProcessedOutput, so it is returned normally, with skipped
    // set and no path.
    if (first.output) return *first.output;
    // processAll reports cancellation as a result; callers of this form get it as an exception
    // again.
    if (first.status == OutputResult::Status::cancelled) throw CancellationError();
    throw ProcessingError::invalidPreset(first.error.value_or("invalid_output"));
}

void validateTargets(const std::vector<OutputSpec>& outputs, ImageFormat sourceFormat, std::string_view sourceName,
                     const OutputNamingContext& naming) {
    std::set<std::string> names;
    for (const OutputSpec& output : outputs) {
        // Its name depends on the image, so only the commit can check it.
        if (output.usesVariableNaming()) continue;
        const std::string name = output.filename(sourceName, resolve(output.format, sourceFormat, 1), naming);
        // Names are compared without case, so Photo.png and photo.png conflict even where the file
        // system would keep both.
        if (!names.insert(unicodeLowercased(name)).second) throw ProcessingError::invalidPreset("output_path_conflict");
    }
}

}  // namespace mirelo::ImageProcessor
