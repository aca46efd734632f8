// What the drop panel says: drop-zone texts, status line, progress, the last jobs and the preset label.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/app/ImageJob.h"
#include "mirelo/ui/main/JobRowContent.h"

namespace mirelo::ui {

struct DropPanelRow {
    std::string name;                                   // the source's file name
    std::string path;                                   // the full source path, as tooltip
    std::string detail;                                 // sizes for a completed job, otherwise its error or status
    std::optional<std::filesystem::path> revealTarget;  // the first written output
    bool operator==(const DropPanelRow&) const = default;
};

struct DropPanelContent {
    bool targeted = false;
    std::string icon;
    std::string title;
    std::string note;
    std::string statusLabel;
    std::string statusValue;
    // While a dropped folder is scanned: the text of the button that stops the scan.
    std::optional<std::string> scanCancel;
    bool spinner = false;
    bool progress = false;
    int finished = 0;
    int total = 0;
    std::vector<DropPanelRow> rows;
    std::optional<std::string> message;
    std::string presetLabel;
    std::string closeHelp;
    std::string revealHelp;
};

struct DropPanelInputs {
    bool targeted = false;
    bool processing = false;
    std::optional<std::int64_t> folderScanCount;
    std::vector<app::ImageJob> jobs;  // the panel's jobs, in the model's order, or its last ones
    // The panel's jobs before those in `jobs`: counted, never shown, so a long batch is not copied whole.
    std::int64_t earlierJobs = 0;
    std::int64_t earlierFinished = 0;
    std::optional<std::string> message;
    std::string presetLabel;
};

DropPanelContent makeDropPanelContent(const DropPanelInputs& inputs, const RowTexts& texts);

}  // namespace mirelo::ui
