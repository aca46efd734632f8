// The one incoming automation record: what to process, where to, and the overrides of the preset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/core/Format.h"
#include "mirelo/core/JsonFwd.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Uuid.h"

namespace mirelo::automation {

struct AutomationRequest {
    std::vector<std::string> inputs;
    std::string outputDirectory;
    std::optional<OutputFormat> format;
    std::optional<std::int64_t> quality;
    std::optional<Uuid> presetID;
    std::optional<bool> dryRun;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<double> scalePercent;
    std::optional<bool> allowUpscale;
    std::optional<std::string> suffix;
    std::optional<bool> suffixUsesVariables;
    std::optional<FilenameMode> filenameMode;
    std::optional<std::string> customName;

    bool operator==(const AutomationRequest&) const = default;

    // Types only, never ranges; unknown keys are ignored and null counts as absent. Throws
    // json::DecodeError at the first key that breaks a rule.
    static AutomationRequest decode(const json::Value& value);
};

}  // namespace mirelo::automation
