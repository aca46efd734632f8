// The dry run: the prepared batch described, nothing written.
#include "mirelo/automation/LocalAutomation.h"
#include "mirelo/core/Preset.h"

namespace mirelo::automation {
namespace {

namespace fs = std::filesystem;

// Describes what a run would do by preparing the same batch as process and stopping there, so a
// request that preparation refuses is refused here with the same error. Each selected file is
// listed with its folder and formats, followed by the rejected inputs and the settings in effect.
bool isPDFPath(const fs::path& file) { return unicodeLowercased(file.extension().string()) == ".pdf"; }

}  // namespace

AutomationPlan LocalAutomation::preview(const AutomationRequest& request, const CancellationFlag& cancellation) const {
    const Batch batch = prepare(request, cancellation);
    AutomationPlan plan;
    for (const fs::path& file : batch.selection.files) {
        AutomationPlan::File entry;
        entry.inputPath = file.string();
        fs::path folder = batch.destination;
        // A file with no entry goes straight into the destination. With the parts "a" and "b", the
        // destination "/out" becomes "/out/a/b".
        if (const auto parts = batch.directories.find(file); parts != batch.directories.end())
            for (const std::string& part : parts->second) folder /= part;
        entry.outputDirectory = folder.string();
        // A PDF is listed with the one format "pdf", however many outputs the preset has; ".PDF"
        // counts too.
        if (isPDFPath(file)) {
            entry.formats = {"pdf"};
        } else {
            for (const OutputSpec& output : batch.preset.outputs) entry.formats.emplace_back(rawValue(output.format));
        }
        plan.files.push_back(std::move(entry));
    }
    plan.rejectedInputs = batch.rejected;
    plan.unreadableItems = batch.selection.unreadableCount;
    plan.quality = rawValue(batch.preset.quality);
    plan.outputs = batch.preset.outputs;
    plan.allowUpscale = batch.options.allowUpscale;
    plan.resizeFit = batch.options.resizeFit;
    return plan;
}

}  // namespace mirelo::automation
