// The preset document, the clipboard rule, schema upgrades and the document's check.
#include "mirelo/core/Json.h"
#include "mirelo/core/PresetDocument.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

#include "mirelo/platform/AtomicFile.h"

namespace mirelo {
namespace {

// Reads, checks and writes the preset document, and moves references when a preset is removed.
// Loading takes the text through decode, which stamps an accepted older schema with the current
// version, and then through validate; saving validates first and then encodes. The selection, the
// watches and the clipboard rule point into the presets by ID, and validate refuses a document in
// which one of those IDs has no preset. removePreset edits a copy and puts it through the same
// check, so a refused removal changes nothing.
ProcessingError invalidFile() { return ProcessingError::invalidPreset("invalid_preset_file"); }

bool hasPreset(const std::vector<Preset>& presets, const Uuid& id) {
    return std::any_of(presets.begin(), presets.end(), [&](const Preset& p) { return p.id == id; });
}

}  // namespace

void ClipboardRule::encode(json::Writer& w) const {
    w.beginObject();
    w.key("enabled").boolean(enabled);
    w.key("formats").beginArray();
    for (ImageFormat format : formats) w.string(rawValue(format));
    w.endArray();
    w.key("presetID").uuid(presetID);
    if (outputBookmark) w.key("outputBookmark").data(*outputBookmark);
    w.key("outputPath").string(outputPath);
    w.key("autoCopy").boolean(autoCopy);
    w.endObject();
}

ClipboardRule ClipboardRule::decode(const json::Value& value) {
    json::Object o(value);
    ClipboardRule rule;
    rule.enabled = o.boolean("enabled");
    const json::Value& formats = o.array("formats");
    // A default-built rule may already hold formats. Clearing makes the stored array the whole
    // set, so an empty array decodes to no formats.
    rule.formats.clear();
    for (std::size_t i = 0; i < json::arraySize(formats); ++i) {
        rule.formats.insert(json::within("formats[" + std::to_string(i) + "]", [&] {
            return json::asEnum<ImageFormat>(json::arrayElement(formats, i), imageFormatFromRaw);
        }));
    }
    rule.presetID = o.uuid("presetID");
    rule.outputBookmark = o.optionalData("outputBookmark");
    rule.outputPath = o.string("outputPath");
    rule.autoCopy = o.boolean("autoCopy");
    return rule;
}

// Throws at the first broken rule. The structural checks come before the names, so a document that
// lacks the base preset and also repeats a name reports the invalid file.
void PresetDocument::validate() const {
    if (schemaVersion != currentSchemaVersion) throw invalidFile();
    if (!hasPreset(presets, Preset::baseID)) throw invalidFile();
    if (!hasPreset(presets, selectedID)) throw invalidFile();
    {
        std::unordered_set<Uuid> ids;
        for (const Preset& preset : presets)
            if (!ids.insert(preset.id).second) throw invalidFile();
    }
    std::vector<std::string> nameKeys;
    for (const Preset& preset : presets) {
        preset.validate();
        // Names are compared trimmed, lower-cased and composed, so "Web " and "web" collide, and
        // so do an accented letter stored as one code point and the same letter stored as base
        // plus mark.
        std::string key = canonicalComposed(unicodeLowercased(trimmedWhitespace(preset.name)));
        // An empty name is allowed for the base preset alone. IDs are already known to be unique
        // here, so at most one empty key reaches the list.
        if (preset.id != Preset::baseID && key.empty()) throw ProcessingError::invalidPreset("name_required");
        if (std::find(nameKeys.begin(), nameKeys.end(), key) != nameKeys.end())
            throw ProcessingError::invalidPreset("duplicate_name");
        nameKeys.push_back(std::move(key));
    }
    {
        std::unordered_set<Uuid> ids;
        for (const WatchRule& rule : watches)
            if (!ids.insert(rule.id).second) throw invalidFile();
    }
    for (const WatchRule& rule : watches)
        if (!rule.bookmark || !hasPreset(presets, rule.presetID)) throw ProcessingError::invalidPreset("invalid_watch");
    if (clipboard && !hasPreset(presets, clipboard->presetID)) throw invalidFile();
}

// Moves the selection, watches and clipboard rule from id to the replacement, then erases the
// preset. The base preset stays, and the replacement must exist and differ from id.
void PresetDocument::removePreset(const Uuid& id, const Uuid& replacement) {
    if (id == Preset::baseID || id == replacement || !hasPreset(presets, replacement))
        throw ProcessingError::invalidPreset("base_cannot_delete");
    // The work happens on a copy because validate can still throw below; this object is assigned
    // only after the copy has passed.
    PresetDocument copy = *this;
    if (copy.selectedID == id) copy.selectedID = replacement;
    for (WatchRule& rule : copy.watches)
        if (rule.presetID == id) rule.presetID = replacement;
    if (copy.clipboard && copy.clipboard->presetID == id) copy.clipboard->presetID = replacement;
    std::erase_if(copy.presets, [&](const Preset& p) { return p.id == id; });
    copy.validate();
    *this = std::move(copy);
}

PresetDocument PresetDocument::load(const std::filesystem::path& url) {
    std::string text = platform::readTextFile(url);
    PresetDocument document = decode(json::parse(text));
    document.validate();
    return document;
}

void PresetDocument::save(const std::filesystem::path& url) const {
    validate();
    std::string text = toJson(*this);  // encoding failures are thrown before anything is created
    // A bare file name has an empty parent path, which names no directory to create.
    if (url.has_parent_path()) std::filesystem::create_directories(url.parent_path());
    platform::writeFileAtomically(url, text);
}

void PresetDocument::encode(json::Writer& w) const {
    w.beginObject();
    w.key("schemaVersion").integer(schemaVersion);
    w.key("presets").beginArray();
    for (const Preset& preset : presets) preset.encode(w);
    w.endArray();
    w.key("selectedID").uuid(selectedID);
    w.key("watches").beginArray();
    for (const WatchRule& rule : watches) rule.encode(w);
    w.endArray();
    if (clipboard) {
        w.key("clipboard");
        clipboard->encode(w);
    }
    w.endObject();
}

PresetDocument PresetDocument::decode(const json::Value& value) {
    json::Object o(value);
    PresetDocument document;
    std::int64_t version = o.integer("schemaVersion");
    if (version < 1 || version > 4) throw invalidFile();
    // The stored version is used for the upgrade below but not kept, so validate accepts an
    // upgraded document and the next save writes the current number.
    document.schemaVersion = currentSchemaVersion;

    const json::Value& presets = o.array("presets");
    document.presets.clear();
    for (std::size_t i = 0; i < json::arraySize(presets); ++i) {
        document.presets.push_back(json::within("presets[" + std::to_string(i) + "]",
                                                [&] { return Preset::decode(json::arrayElement(presets, i)); }));
    }
    // Only files of versions 1 to 3 have the folder renamed. In a version 4 file "Processed" is
    // left as it stands.
    if (version <= 3)
        for (Preset& preset : document.presets)
            if (preset.subfolderName == "Processed") preset.subfolderName = "mirelo";

    document.selectedID = o.uuid("selectedID");

    // Watches and the clipboard rule may be missing from the file, and then the document keeps its
    // defaults; the presets and the selection are read as required members.
    if (const json::Value* watches = o.find("watches")) {
        json::asArray(*watches);
        for (std::size_t i = 0; i < json::arraySize(*watches); ++i) {
            document.watches.push_back(json::within("watches[" + std::to_string(i) + "]",
                                                    [&] { return WatchRule::decode(json::arrayElement(*watches, i)); }));
        }
    }
    if (const json::Value* clipboard = o.find("clipboard")) {
        document.clipboard = json::within("clipboard", [&] { return ClipboardRule::decode(*clipboard); });
    }
    return document;
}

std::string toJson(const ClipboardRule& value) { return json::encodeToText(value); }
std::string toJson(const PresetDocument& value) { return json::encodeToText(value); }

}  // namespace mirelo
