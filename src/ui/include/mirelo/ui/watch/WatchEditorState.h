// The watch editor's draft and view state, and what its sheet shows, decided in plain code.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui::watch {

class WatchActions;

struct WatchPresetOption {
    std::string title;
    bool selected = false;
    Uuid id;

    bool operator==(const WatchPresetOption&) const = default;
};

// Everything the sheet draws, worked out afresh from the draft and the current document.
struct WatchEditorContent {
    std::string title;
    std::string folderText;  // the folder, or the prompt to choose one
    std::string presetTitle;  // "name · summary", or an em dash when the preset is gone
    std::vector<WatchPresetOption> presets;
    bool fixedNote = false;   // the preset writes to a fixed folder
    bool outputCard = false;  // the preset asks for a folder
    std::string outputText;
    bool outputEmpty = false;
    bool processExistingEnabled = true;
    std::optional<std::string> errorLine;
    std::string saveTitle;

    bool operator==(const WatchEditorContent&) const = default;
};

class WatchEditorState {
public:
    explicit WatchEditorState(WatchRule value) : value_(std::move(value)) {}

    const WatchRule& value() const { return value_; }
    const std::optional<std::string>& error() const { return error_; }
    bool saving() const { return saving_; }
    bool recoveryPreset() const { return recoveryPreset_; }
    void setRecoveryPreset(bool shown) { recoveryPreset_ = shown; }

    // True when the document holds a rule with the draft's id.
    bool existing(const PresetDocument& document) const;
    const Preset* preset(const PresetDocument& document) const;
    WatchEditorContent content(const PresetDocument& document, const app::AppPreferences& preferences) const;

    // A folder from the chooser: its bookmark and path go into the draft; a failed bookmark is the error.
    void folderChosen(const std::filesystem::path& folder, bool output);
    void choosePreset(const Uuid& id) { value_.presetID = id; }
    void setRecursive(bool on) { value_.recursive = on; }
    void setIncludeExisting(bool on) { value_.includeExisting = on; }

    // Hands the whole draft to the model; `closed` runs when it is stored, before `saving` clears. A save
    // that outlives the sheet still stores the rule: the answer then finds the editor gone and does nothing.
    // Returns false while a save runs.
    bool save(WatchActions& actions, std::function<void()> closed, std::function<void()> ended,
              std::weak_ptr<WatchEditorState> self);
    void saveEnded(const std::optional<std::string>& failure);

private:
    WatchRule value_;
    std::optional<std::string> error_;
    bool saving_ = false;
    bool recoveryPreset_ = false;
};

}  // namespace mirelo::ui::watch

namespace mirelo::ui::watch {

// The main window shows one editor sheet per rule identity: another rule replaces the sheet, the same
// rule keeps it (and its draft), no rule closes it.
enum class EditorSheetChange { keep, open, replace, close };
EditorSheetChange editorSheetChange(const std::optional<Uuid>& shownRule, const std::optional<WatchRule>& editing);

}  // namespace mirelo::ui::watch
