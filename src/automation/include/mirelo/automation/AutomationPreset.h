// One saved preset as the preset listing shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mirelo/core/JsonFwd.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Uuid.h"

namespace mirelo::automation {

struct AutomationPreset {
    Uuid id;
    std::string name;
    bool selected = false;
    bool available = true;
    std::int64_t quality = 3;
    std::vector<OutputSpec> outputs;

    bool operator==(const AutomationPreset&) const = default;

    void encode(json::Writer& writer) const;
};

// The listing as one JSON array.
std::string toJson(const std::vector<AutomationPreset>& presets);

}  // namespace mirelo::automation
