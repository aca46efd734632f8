// The clipboard section's rules over the model's document commit.
#include "mirelo/ui/settings/ClipboardSettings.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace mirelo::ui::settings {

// Changes the clipboard rule by copying the stored one, editing the copy and committing a whole
// document through the host. A failed commit comes back as a message instead of an exception, and
// switching on may come back as a request for a folder, which folderChosen then completes. A
// document without a rule reads as a default one. The free functions at the end supply the chips
// and the status row.
ClipboardRule ClipboardSettings::currentRule() const { return host_.document().clipboard.value_or(ClipboardRule()); }

ClipboardOutcome ClipboardSettings::commit(const ClipboardRule& rule) {
    PresetDocument next = host_.document();
    next.clipboard = rule;
    try {
        host_.commitDocument(next);
    } catch (const std::exception& error) {
        return {host_.readableError(error.what()), false};
    }
    return {};
}

ClipboardOutcome ClipboardSettings::saveRule(const ClipboardRule& rule) { return commit(rule); }

ClipboardOutcome ClipboardSettings::setEnabled(bool enabled) {
    ClipboardRule rule = currentRule();
    if (enabled) {
        const Preset preset = host_.clipboardPreset();
        // Returns before the commit, so the rule stays as it was until a folder has been chosen.
        if (preset.saveMode != SaveMode::fixed && !host_.outputDirectory(preset, rule)) return {std::nullopt, true};
    }
    rule.enabled = enabled;
    ClipboardOutcome outcome = commit(rule);
    // Switching on resumes the watcher even when the commit failed, so only later copies are compressed.
    if (enabled) host_.rearmWatcher();
    return outcome;
}

ClipboardOutcome ClipboardSettings::toggleFormat(ImageFormat format) {
    ClipboardRule rule = currentRule();
    // The result of erase tells whether the format was there, so one call both tests and removes;
    // only when nothing was removed is it inserted.
    if (!rule.formats.erase(format)) rule.formats.insert(format);
    return commit(rule);
}

ClipboardOutcome ClipboardSettings::folderChosen(const std::filesystem::path& folder, Bytes bookmark, bool enable) {
    ClipboardRule rule = currentRule();  // read again: the user may have changed it while the panel was open
    rule.outputBookmark = std::move(bookmark);
    rule.outputPath = folder.string();
    if (enable) rule.enabled = true;
    ClipboardOutcome outcome = commit(rule);
    // Unlike in setEnabled, the watcher is rearmed only after a commit that succeeded.
    if (!outcome.message && enable) host_.rearmWatcher();
    return outcome;
}

// Gives either a text key or a finished path, and isKey tells the caller which, since only a key
// may be looked up. Folder /out with subfolder small gives /out/small.
std::string ClipboardSettings::folderKeyOrPath(bool& isKey) const {
    const Preset preset = host_.clipboardPreset();
    const auto folder = host_.outputDirectory(preset, currentRule());
    isKey = !folder;
    if (!folder) return preset.saveMode == SaveMode::fixed ? "clipboard_output_required" : "clipboard_folder_note";
    if (!preset.useSubfolder) return folder->string();
    return (*folder / trimmedWhitespace(preset.subfolderName)).string();
}

std::vector<ImageFormat> clipboardChipFormats() {
    // These three come first; the loop skips them and appends the rest in their own order.
    std::vector<ImageFormat> formats{ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp};
    for (ImageFormat format : allImageFormats)
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
    return formats;
}

std::string chipTitle(ImageFormat format) {
    if (format == ImageFormat::webp) return "WebP";
    std::string title(rawValue(format));
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return title;
}

std::string clipboardResultText(const std::string& messageText, const app::ClipboardResult& result) {
    // With a total of 0 there is nothing to count, so the message stands alone.
    if (result.total < 1) return messageText;
    return messageText + " · " + std::to_string(result.completed) + "/" + std::to_string(result.total);
}

// An empty optional is unequal to the text, so having no issue gives false.
bool showsResume(const std::optional<std::string>& issue) { return issue == "clipboard_permission"; }

}  // namespace mirelo::ui::settings
