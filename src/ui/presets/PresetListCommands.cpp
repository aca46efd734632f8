// The preset strip's commands: adding a preset with a free generated name, renaming, and deleting.
#include <algorithm>

#include "mirelo/ui/presets/PresetEditorState.h"
#include "mirelo/ui/presets/PresetStore.h"

namespace mirelo::ui::presets {

// Makes the new preset the current draft and opens its name field at once, with the generated name
// filled in.
void PresetEditorState::addPreset() {
    // Keeps the edits of the preset being left, and lets the name search below see its current
    // name.
    drafts_[draft_.id] = draft_;
    Preset added;
    added.id = Uuid::random();
    // The stored names are compared exactly, so the base preset's empty name never takes a number.
    for (int n = 2;; ++n) {
        // The lowest free number from 2 wins: if 2 and 4 are taken, the new preset gets 3.
        const std::string candidate = presetWord_ + " " + std::to_string(n);
        bool taken = false;
        for (const auto& [id, preset] : drafts_)
            if (preset.name == candidate) taken = true;
        if (!taken) {
            added.name = candidate;
            break;
        }
    }
    drafts_[added.id] = added;
    order_.push_back(added.id);
    draft_ = added;
    original_ = Preset();
    validation_.reset();
    // Comes last because it copies the name from draft_.
    beginRename();
}

void PresetEditorState::beginRename() {
    if (isBase()) return;
    nameInput_ = draft_.name;
    nameError_.reset();
    editingName_ = true;
}

// Overlong input is cut by characters, not bytes, and any edit clears the previous name error.
void PresetEditorState::setNameInput(const std::string& text) {
    nameInput_ = characterCount(text) > maxPresetNameCharacters ? firstCharacters(text, maxPresetNameCharacters) : text;
    nameError_.reset();
}

// On failure the field stays open with nameError_ holding a text key, which refreshLive()
// translates.
bool PresetEditorState::confirmName() {
    if (isBase()) return false;
    const std::string name = trimmedWhitespace(nameInput_);
    if (name.empty()) {
        nameError_ = "name_required";
        return false;
    }
    // Still needed although setNameInput() cuts: beginRename() copies the draft's name without a
    // limit.
    if (characterCount(name) > maxPresetNameCharacters) {
        nameError_ = "preset_name_too_long";
        return false;
    }
    // Case is ignored, so "Web" collides with "web".
    const std::string key = unicodeLowercased(name);
    for (const auto& [id, preset] : drafts_) {
        // Skipping its own entry lets a preset keep its name or change only the case.
        if (id == draft_.id) continue;
        if (unicodeLowercased(displayName(preset)) == key) {
            nameError_ = "duplicate_name";
            return false;
        }
    }
    draft_.name = name;
    closeNameField();
    return true;
}

// The typed text reaches draft_.name only through confirmName(), so the old name survives.
void PresetEditorState::cancelRename() { closeNameField(); }

// Reads the stored document, not the drafts, so presets added but not yet saved are not offered.
std::vector<Preset> PresetEditorState::replacementChoices(const PresetStore& store) const {
    std::vector<Preset> choices;
    for (const Preset& preset : store.document().presets)
        if (preset.id != draft_.id) choices.push_back(preset);
    return choices;
}

bool PresetEditorState::deleteCurrentPreset(PresetStore& store) {
    const Uuid removed = draft_.id;
    const PresetDocument& document = store.document();
    const bool stored =
        std::any_of(document.presets.begin(), document.presets.end(), [&](const Preset& p) { return p.id == removed; });
    // The store goes first: if it throws, the drafts are still complete. A preset that was never
    // saved skips this step.
    if (stored) {
        try {
            store.deletePreset(removed, replacement_);
        } catch (const std::exception& error) {
            validation_ = errorDescription(error);
            return false;
        }
    }
    drafts_.erase(removed);
    originals_.erase(removed);
    std::erase(order_, removed);
    std::optional<Preset> next;
    // The replacement's draft is preferred, as it may hold unsaved edits; the stored preset is the
    // fallback.
    if (const auto found = drafts_.find(replacement_); found != drafts_.end()) next = found->second;
    for (const Preset& preset : store.document().presets)
        if (!next && preset.id == replacement_) next = preset;
    if (next) {
        draft_ = *next;
        const auto original = originals_.find(replacement_);
        // Comparing against the remembered original keeps those earlier edits distinguishable from
        // the saved state.
        original_ = original != originals_.end() ? original->second : *next;
    }
    closeNameField();
    return true;
}

}  // namespace mirelo::ui::presets
