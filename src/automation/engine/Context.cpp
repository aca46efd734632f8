// The engine's context, the preset document it reads and the preset listing.
#include <exception>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/automation/LocalAutomation.h"
#include "mirelo/pipeline/ImageProcessor.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/platform/DataDirectory.h"
#include "mirelo/platform/UserDefaults.h"

namespace mirelo::automation {

// Gathers what a run needs from the machine: the data directory and the processing options held in
// the user's preferences. The preset document is not kept in the context: presetDocument reads it
// from the directory at each call, so the next call sees a change on disk, and presets builds its
// listing from one such read. pipelineProcessor wraps the image pipeline in the engine's file
// processor type.
LocalAutomation LocalAutomation::current() {
    LocalAutomation context;
    context.directory = platform::localDataDirectory();
    const app::AppPreferences preferences(platform::UserDefaults::standard());
    context.options = preferences.processingOptions();
    return context;
}

LocalAutomation::FileProcessor LocalAutomation::pipelineProcessor() {
    return [](const std::filesystem::path& source, const Preset& preset, const ProcessingOptions& options,
              const std::filesystem::path& root, const CancellationFlag& cancellation,
              const OutputNamingContext& naming, const std::vector<std::string>& outputDirectoryParts,
              const std::function<void()>& beforeFirstWrite) {
        ImageProcessor::ProcessAllExtras extras;
        extras.outputDirectoryParts = outputDirectoryParts;
        extras.beforeFirstWrite = beforeFirstWrite;
        return ImageProcessor::processAll(source, preset, options, root, cancellation, naming, extras);
    };
}

PresetDocument LocalAutomation::presetDocument() const {
    const std::filesystem::path file = directory / PresetDocument::fileName;
    try {
        return PresetDocument::load(file);
    } catch (const std::exception& error) {
        // A missing file counts as a fresh start and gives a default document. Other load failures
        // throw with the path, so that a damaged file is not taken for an absent one.
        if (platform::isNoSuchFile(error)) return PresetDocument();
        throw issues::presetLoadError().about(file.string());
    }
}

std::vector<AutomationPreset> LocalAutomation::presets() const {
    const PresetDocument document = presetDocument();
    std::vector<AutomationPreset> listed;
    for (const Preset& preset : document.presets) {
        // The base preset is listed as "Default" whatever name it stores.
        listed.push_back({preset.id, preset.id == Preset::baseID ? std::string("Default") : preset.name,
                          preset.id == document.selectedID, true, rawValue(preset.quality), preset.outputs});
    }
    return listed;
}

}  // namespace mirelo::automation
