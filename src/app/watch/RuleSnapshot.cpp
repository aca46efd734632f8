// The folder snapshot of one watch rule.
#include "watch/RuleSnapshot.h"

#include "mirelo/app/WatchLoop.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::app {

// Both folder checks come before the scan, so a rule whose source or output folder is unavailable
// fails without its files being read.
RuleSnapshot takeRuleSnapshot(const WatchRule& rule, const Preset& preset) {
    std::filesystem::path folder = watchFolder(rule.bookmark, false);
    // Held until the scan below is over; the access taken inside watchFolder ends when that call
    // returns.
    platform::ScopedAccess access(folder);

    std::optional<std::filesystem::path> output;
    if (preset.saveMode == SaveMode::ask) output = watchFolder(rule.outputBookmark, true);
    if (preset.saveMode == SaveMode::fixed) output = watchFolder(preset.folderBookmark, true);

    std::vector<std::filesystem::path> excludedDirectories;
    std::optional<std::string> excludedName;
    if (output) {
        // Only the subfolder is left out: output "/a/out" with subfolder "small" excludes
        // "/a/out/small".
        if (preset.useSubfolder) excludedDirectories.push_back(*output / preset.subfolderName);
    } else if (preset.useSubfolder) {
        // Outputs are written beside each source, in a folder of this name.
        excludedName = preset.subfolderName;
    }

    RuleSnapshot result;
    result.files = WatchLedger::snapshot(folder, rule.recursive, excludedDirectories, excludedName);
    // With a fixed folder the preset itself carries the destination, so no root is passed on.
    if (preset.saveMode == SaveMode::ask) result.outputRoot = output;
    return result;
}

}  // namespace mirelo::app
