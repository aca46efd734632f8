// Watch rules and folder access.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "mirelo/core/Bytes.h"
#include "mirelo/core/JsonFwd.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Uuid.h"

namespace mirelo {

struct WatchRule {
    Uuid id = Uuid::random();
    std::string folderPath;
    std::optional<Bytes> bookmark;
    Uuid presetID = Preset::baseID;
    bool recursive = false;
    bool includeExisting = false;
    bool enabled = true;
    std::optional<Bytes> outputBookmark;
    std::string outputPath;

    bool operator==(const WatchRule&) const = default;

    void encode(json::Writer& writer) const;
    static WatchRule decode(const json::Value& value);
};

std::string toJson(const WatchRule& value);

namespace FolderAccess {
// The folder a bookmark refers to. Absent or stale: ProcessingError::folderUnavailable; damaged bytes:
// platform::BookmarkError; a vanished item: std::filesystem::filesystem_error. Starts no access.
std::filesystem::path resolve(const std::optional<Bytes>& bookmark);
}  // namespace FolderAccess

}  // namespace mirelo
