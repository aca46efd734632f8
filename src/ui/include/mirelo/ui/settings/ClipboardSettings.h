// The clipboard section's decisions: switching on and off, storing the rule, the chosen folder and its texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/app/ClipboardBridge.h"
#include "mirelo/core/Bytes.h"
#include "mirelo/core/PresetDocument.h"

namespace mirelo::ui::settings {

// What the section needs of the model; an adapter implements it over the application model.
class ClipboardSettingsHost {
public:
    virtual ~ClipboardSettingsHost() = default;
    virtual const PresetDocument& document() const = 0;
    virtual Preset clipboardPreset() const = 0;
    // Throws the model's error and changes nothing then.
    virtual void commitDocument(const PresetDocument& next) = 0;
    // The output folder of the preset and rule; nothing when there is no usable one.
    virtual std::optional<std::filesystem::path> outputDirectory(const Preset& preset,
                                                                 const ClipboardRule& rule) const = 0;
    // Clears the permission pause, forgets the last seen change and refreshes the watcher.
    virtual void rearmWatcher() = 0;
    // The readable text of a failed commit's description.
    virtual std::string readableError(const std::string& description) const = 0;
};

// The outcome the window acts on: a message for the "notice" alert, or a folder to ask for.
struct ClipboardOutcome {
    std::optional<std::string> message;
    bool askForFolder = false;
};

class ClipboardSettings {
public:
    explicit ClipboardSettings(ClipboardSettingsHost& host) : host_(host) {}

    ClipboardRule currentRule() const;
    ClipboardOutcome setEnabled(bool enabled);
    ClipboardOutcome saveRule(const ClipboardRule& rule);
    ClipboardOutcome toggleFormat(ImageFormat format);
    // A folder chosen in the panel, with its bookmark; `enable` when the panel came from switching on.
    ClipboardOutcome folderChosen(const std::filesystem::path& folder, Bytes bookmark, bool enable);
    // The "resume" button, shown only for the permission issue.
    void resume() { host_.rearmWatcher(); }

    // The "save_to" row's subtitle, already looked up.
    template <typename Text>
    std::string folderText(const Text& text) const;
    std::string folderKeyOrPath(bool& isKey) const;

private:
    ClipboardOutcome commit(const ClipboardRule& rule);
    ClipboardSettingsHost& host_;
};

// png, jpeg and webp first, then every other format in declared order.
std::vector<ImageFormat> clipboardChipFormats();
std::string chipTitle(ImageFormat format);
// The message's text, then " · completed/total" when total is 1 or more.
std::string clipboardResultText(const std::string& messageText, const app::ClipboardResult& result);
// Shown only while the watcher's issue is exactly the permission one.
bool showsResume(const std::optional<std::string>& issue);

template <typename Text>
std::string ClipboardSettings::folderText(const Text& text) const {
    bool isKey = false;
    std::string folder = folderKeyOrPath(isKey);
    if (isKey) folder = text(folder);
    if (host_.clipboardPreset().saveMode == SaveMode::original)
        return text("clipboard_original_folder_note") + "\n" + folder;
    return folder;
}

}  // namespace mirelo::ui::settings
