// The answer to a dry run: what a processing run would take and with which effective settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mirelo/automation/AutomationReport.h"
#include "mirelo/core/JsonFwd.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Resize.h"

namespace mirelo::automation {

struct AutomationPlan {
    struct File {
        std::string inputPath;
        std::string outputDirectory;
        std::vector<std::string> formats;

        bool operator==(const File&) const = default;
        void encode(json::Writer& writer) const;
    };

    std::vector<File> files;
    std::vector<AutomationReport::File> rejectedInputs;
    std::int64_t unreadableItems = 0;
    std::int64_t quality = 3;
    std::vector<OutputSpec> outputs;
    bool allowUpscale = false;
    ResizeFit resizeFit = ResizeFit::cover;

    bool operator==(const AutomationPlan&) const = default;
    void encode(json::Writer& writer) const;
};

std::string toJson(const AutomationPlan& plan);

}  // namespace mirelo::automation
