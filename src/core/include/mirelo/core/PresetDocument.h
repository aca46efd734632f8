// The preset document "presets-v1.json" and the clipboard rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mirelo/core/Bytes.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/JsonFwd.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Uuid.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo {

struct ClipboardRule {
    bool enabled = false;
    std::set<ImageFormat> formats{ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp};
    Uuid presetID = Preset::baseID;
    std::optional<Bytes> outputBookmark;
    std::string outputPath;
    bool autoCopy = false;

    bool operator==(const ClipboardRule&) const = default;

    void encode(json::Writer& writer) const;
    static ClipboardRule decode(const json::Value& value);
};

struct PresetDocument {
    static constexpr std::int64_t currentSchemaVersion = 4;
    static constexpr const char* fileName = "presets-v1.json";

    std::int64_t schemaVersion = currentSchemaVersion;
    std::vector<Preset> presets{Preset()};
    Uuid selectedID = Preset::baseID;
    std::vector<WatchRule> watches;
    std::optional<ClipboardRule> clipboard;

    // Throws ProcessingError, or the CodecError::invalidSize a preset's own check passes on.
    void validate() const;
    // Removes a preset and hands its uses to the replacement; throws and changes nothing on failure.
    void removePreset(const Uuid& id, const Uuid& replacement);

    // Reads, decodes and checks. A missing file throws std::filesystem::filesystem_error with ENOENT
    // (platform::isNoSuchFile tells it apart); bad JSON throws json::DecodeError.
    static PresetDocument load(const std::filesystem::path& url);
    // Checks, creates the folder, encodes and replaces the file atomically.
    void save(const std::filesystem::path& url) const;

    // Stored form. decode fails with ProcessingError::invalidPreset("invalid_preset_file") for a
    // schema version other than 1–4 and json::DecodeError for everything else.
    void encode(json::Writer& writer) const;
    static PresetDocument decode(const json::Value& value);
};

std::string toJson(const ClipboardRule& value);
std::string toJson(const PresetDocument& value);

}  // namespace mirelo
