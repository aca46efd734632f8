// Source files, presets and folder checks shared by the pipeline tests.
#pragma once

#include "ImageFixtures.h"
#include "TempDir.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/pipeline/ImageProcessor.h"

#include <filesystem>
#include <string>
#include <vector>

namespace mirelo::pipelinetest {

inline fixtures::Bytes quadrantJPEG(int w, int h, std::int64_t orientation = 1, int quality = 95) {
    fixtures::Bytes app1;
    if (orientation != 1) app1 = exif::app1Payload({{std::string(property::orientation), orientation}});
    return fixtures::jpeg(w, h, [w, h](int x, int y) { return fixtures::quadrants(x, y, w, h); }, false, app1, quality);
}

inline OutputSpec output(OutputFormat format, std::string suffix = "", ResizeSpec resize = {}) {
    OutputSpec rule;
    rule.format = format;
    rule.suffix = std::move(suffix);
    rule.resize = resize;
    return rule;
}

inline ResizeSpec scale(double percent) {
    ResizeSpec rule;
    rule.mode = ResizeMode::scale;
    rule.value = percent;
    return rule;
}

// Outputs go to the source's folder, without a subfolder, unless a test says otherwise.
inline Preset presetWith(std::vector<OutputSpec> outputs) {
    Preset preset;
    preset.useSubfolder = false;
    preset.outputs = std::move(outputs);
    return preset;
}

inline OutputNamingContext naming() { return {1, "20240102030405"}; }

// Every hidden temporary file the commit may have left anywhere below the folder.
inline std::vector<std::filesystem::path> leftoverTemporaries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".mirelo-") && name.ends_with(".tmp")) found.push_back(entry.path());
    }
    return found;
}

inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records what the pipeline reports, in order.
struct Reports {
    std::vector<OutputResult> seen;
    ImageProcessor::ResultHandler handler() {
        return [this](const OutputResult& result) { seen.push_back(result); };
    }
};

}  // namespace mirelo::pipelinetest
