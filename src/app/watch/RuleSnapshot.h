// The folder snapshot of one watch rule, taken off the main thread.
#pragma once

#include <filesystem>
#include <optional>

#include "mirelo/core/Preset.h"
#include "mirelo/core/WatchLedger.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::app {

struct RuleSnapshot {
    Snapshot files;
    // The rule's own output folder, present only when the preset asks for a folder.
    std::optional<std::filesystem::path> outputRoot;
};

// Checks the watched and output folders and scans the watched one, leaving out where the preset's
// outputs go. Throws the folder check's ProcessingError or the scan's error.
RuleSnapshot takeRuleSnapshot(const WatchRule& rule, const Preset& preset);

}  // namespace mirelo::app
