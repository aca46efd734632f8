// The preset editor's working state: a draft of every preset, the strip order, renaming, saving and deleting,
// and the edits of the outputs list; the sheet's widgets only show it and forward the user's actions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/core/Preset.h"
#include "mirelo/core/Uuid.h"

namespace mirelo::ui::presets {

class PresetStore;

// The description of a failed check or store call, as the sheet shows it through the readable-error lookup.
// Call only from inside the catch block of `error`.
std::string errorDescription(const std::exception& error);

// The longest preset name, counted in user-perceived characters.
inline constexpr std::size_t maxPresetNameCharacters = 10;
std::size_t characterCount(const std::string& text);
// The first `count` user-perceived characters.
std::string firstCharacters(const std::string& text, std::size_t count);

class PresetEditorState {
public:
    // `defaultPresetName` is the shown name of the base preset and of presets without a name; added presets
    // are named `presetWord`, a space and a number.
    PresetEditorState(std::string defaultPresetName, std::string presetWord)
        : defaultPresetName_(std::move(defaultPresetName)), presetWord_(std::move(presetWord)) {}
    // The same two words in another language, when the user changes it while the editor is open.
    void setWords(std::string defaultPresetName, std::string presetWord) {
        defaultPresetName_ = std::move(defaultPresetName);
        presetWord_ = std::move(presetWord);
    }

    // ---- drafts ----
    // Each time the sheet is shown: every stored preset becomes a draft; the first shown is the one asked for
    // when the document holds it, else the selected preset. Names, errors and typed numbers are kept.
    void load(const PresetStore& store, const std::optional<Uuid>& initialPresetID);
    bool hasChanges() const;
    void switchDraft(const Uuid& id);
    // Checks every preset in strip order and hands the whole list to the store; true when the sheet may close.
    bool save(PresetStore& store);
    // The presets in strip order, the shown draft included, as a save would hand them over.
    std::vector<Preset> presetsInOrder() const;

    const Preset& draft() const { return draft_; }
    Preset& draft() { return draft_; }
    const Preset& original() const { return original_; }
    const std::vector<Uuid>& order() const { return order_; }
    // The preset a strip button shows: the draft for the shown id, else its stored draft; none when unknown.
    std::optional<Preset> shownPreset(const Uuid& id) const;
    bool allPNG() const;
    std::string displayName(const Preset& preset) const;

    const std::optional<std::string>& validation() const { return validation_; }
    void setValidation(std::optional<std::string> value) { validation_ = std::move(value); }

    // ---- list commands ----
    void addPreset();
    void beginRename();
    // Applies the typed name; false with `nameError` set when it is refused.
    bool confirmName();
    void cancelRename();
    // Typed input: cut to the name limit at once; clears the last refusal.
    void setNameInput(const std::string& text);
    bool editingName() const { return editingName_; }
    const std::string& nameInput() const { return nameInput_; }
    const std::optional<std::string>& nameError() const { return nameError_; }
    bool isBase() const { return draft_.id == Preset::baseID; }
    // The stored presets a deletion may hand the current draft's uses to (every one but the draft).
    std::vector<Preset> replacementChoices(const PresetStore& store) const;
    const Uuid& replacement() const { return replacement_; }
    void setReplacement(const Uuid& id) { replacement_ = id; }
    // What the delete button does before the delete sheet opens.
    void prepareDelete() { replacement_ = Preset::baseID; }
    // Deletes the current preset (from the document at once when it is stored); false when the store refused.
    bool deleteCurrentPreset(PresetStore& store);

    // ---- save location ----
    // The folder chooser's answer, applied to the preset it was opened for even when the user has switched to
    // another draft meanwhile; a folder that cannot be bookmarked leaves the preset and sets the message.
    void chooseFolder(const Uuid& presetID, const std::filesystem::path& folder);

    // ---- outputs ----
    void addOutput();
    void removeOutput(std::size_t position);
    void applyScheme(OutputScheme scheme);
    void setFormat(std::size_t position, OutputFormat format);
    void setResize(std::size_t position, ResizeMode mode, double value);
    // A size-menu entry of the second group: another mode starts at its default value, the same keeps it.
    void chooseResizeMode(std::size_t position, ResizeMode mode);
    void setNamingMode(std::size_t position, FilenameMode mode);
    void setCustomName(std::size_t position, const std::string& text);
    void setSuffix(std::size_t position, const std::string& text);
    // The single number field of the scale, width and height modes.
    std::string valueText(std::size_t position) const;
    void setValueText(std::size_t position, const std::string& text);
    // The two box fields of the dimensions mode.
    std::string boxText(std::size_t position, bool width) const;
    void setBoxText(std::size_t position, bool width, const std::string& text);
    // The output whose preview the form should scroll to; taking it clears it.
    std::optional<Uuid> takePreviewToReveal();
    const std::optional<Uuid>& previewToReveal() const { return previewToReveal_; }

private:
    OutputSpec* output(std::size_t position);
    const OutputSpec* output(std::size_t position) const;
    void closeNameField();

    std::string defaultPresetName_;
    std::string presetWord_;
    Preset draft_;
    Preset original_;
    std::map<Uuid, Preset> drafts_;
    std::map<Uuid, Preset> originals_;
    std::vector<Uuid> order_;
    bool editingName_ = false;
    std::string nameInput_;
    std::optional<std::string> nameError_;
    Uuid replacement_ = Preset::baseID;
    std::optional<std::string> validation_;
    std::map<Uuid, std::map<std::string, std::string>> boxInputs_;
    std::map<Uuid, std::string> dimensionInputs_;
    std::optional<Uuid> previewToReveal_;
};

// Number-field parsing, shared by the fields and their tests.
// The value field: C-locale number alone; not positive or not finite gives 0; for width and height a
// fraction or more than 100000 gives 0 as well.
double parseValueField(const std::string& text, ResizeMode mode);
// A box field: trimmed; empty is absent; otherwise a decimal whole number with an optional sign, 0 when
// it does not parse or overflows.
std::optional<std::int64_t> parseBoxField(const std::string& text);

}  // namespace mirelo::ui::presets
