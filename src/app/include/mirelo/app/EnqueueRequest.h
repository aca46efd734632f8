// What a batch is queued from: the files, how they are processed, and which door they came through.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "mirelo/app/ClipboardBridge.h"
#include "mirelo/app/FolderImport.h"
#include "mirelo/core/Bytes.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Uuid.h"

namespace mirelo::app {

struct EnqueueRequest {
    std::vector<std::filesystem::path> urls;
    Preset preset;
    ProcessingOptions options;
    std::optional<std::filesystem::path> root;
    // Set for a watched folder's batch.
    std::optional<Uuid> watchID;
    std::optional<Bytes> watchBookmark;
    // Set for a clipboard batch, whose id is the batch's.
    std::optional<ClipboardSubmission> clipboard;
    // Set when the files came from a folder import, so files already queued are dropped.
    std::optional<FolderImport> folderImport;
    Uuid batchID;
};

}  // namespace mirelo::app
