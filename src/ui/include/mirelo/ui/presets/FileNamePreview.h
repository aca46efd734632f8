// The file names a draft's variable outputs would give the newest batch (or two sample images), and clashes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mirelo/app/ImageJob.h"
#include "mirelo/core/Date.h"
#include "mirelo/core/Preset.h"

namespace mirelo::ui::presets {

struct FilenamePreview {
    std::vector<std::string> names;  // at most two, in source order
    bool hasConflict = false;
    bool isSample = false;

    bool operator==(const FilenamePreview&) const = default;
};

// Entries only for outputs with variable naming that got a name or a clash mark.
std::map<Uuid, FilenamePreview> filenamePreviews(const Preset& draft, const std::vector<app::ImageJob>& jobs, Date now,
                                                 const ProcessingOptions& options);

}  // namespace mirelo::ui::presets
