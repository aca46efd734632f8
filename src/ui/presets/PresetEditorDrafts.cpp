// The editor's drafts: loading them, switching between them, telling unsaved changes, and saving with checks.
#include <QString>
#include <QTextBoundaryFinder>

#include "mirelo/core/Error.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/ui/presets/PresetEditorState.h"
#include "mirelo/ui/presets/PresetStore.h"

namespace mirelo::ui::presets {

// Keeps the editor's working copies of the presets apart from the stored ones until a save. The
// preset on show lives in draft_, and its entry in drafts_ may be stale until a switch or a save
// writes it back, so lookups by id check draft_ first. Saving confirms an open name, checks each
// preset in order and hands the list to the store only if all pass; the first fault brings its
// preset on show with a message. Error texts come from the exception currently being handled, so
// errorDescription has to be called inside a catch block.
std::string errorDescription(const std::exception&) { return describeFailure(std::current_exception()).text; }

namespace {

// Byte offsets in UTF-8 after each user-perceived character.
std::vector<std::size_t> characterEnds(const std::string& text) {
    // Boundaries are found in UTF-16, and the text up to each one is encoded again to get its byte
    // offset. For "é1" the result is 2 and 3; an empty text gives an empty list.
    const QString string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::vector<std::size_t> ends;
    while (finder.toNextBoundary() > 0) ends.push_back(string.left(finder.position()).toUtf8().size());
    return ends;
}

// A suffix that is only "." or ".." would name nothing on its own; the editor refuses it with the other
// suffix faults, while stored presets that hold one stay readable.
void checkDotSuffixes(const Preset& preset) {
    for (const OutputSpec& output : preset.outputs)
        if (usesSuffix(output.filenameMode) && (output.suffix == "." || output.suffix == ".."))
            throw ProcessingError::invalidPreset("invalid_suffix");
}

}  // namespace

std::size_t characterCount(const std::string& text) { return characterEnds(text).size(); }

std::string firstCharacters(const std::string& text, std::size_t count) {
    const auto ends = characterEnds(text);
    if (ends.size() <= count) return text;
    // Cuts only between whole characters: two characters of "é1x" are 3 bytes. The test for zero
    // keeps the index from going below the start of the list.
    return text.substr(0, count == 0 ? 0 : ends[count - 1]);
}

void PresetEditorState::load(const PresetStore& store, const std::optional<Uuid>& initialPresetID) {
    const PresetDocument& document = store.document();
    std::optional<Preset> first;
    if (initialPresetID)
        for (const Preset& preset : document.presets)
            if (preset.id == *initialPresetID) {
                first = preset;
                break;
            }
    // An id that is missing or matches no preset falls back to the store's selected preset.
    draft_ = first ? *first : store.selectedPreset();
    original_ = draft_;
    drafts_.clear();
    order_.clear();
    for (const Preset& preset : document.presets) {
        drafts_[preset.id] = preset;
        order_.push_back(preset.id);
    }
    // The untouched copy that hasChanges compares the drafts with.
    originals_ = drafts_;
}

bool PresetEditorState::hasChanges() const {
    if (draft_ != original_) return true;
    // Text typed into an open name field counts as a change before it is confirmed.
    if (editingName_ && nameInput_ != draft_.name) return true;
    for (const auto& [id, preset] : drafts_) {
        // This entry may be stale, and the live draft was already compared above.
        if (id == draft_.id) continue;
        const auto stored = originals_.find(id);
        // A draft without a stored original is new, and so unsaved.
        if (stored == originals_.end() || stored->second != preset) return true;
    }
    return false;
}

void PresetEditorState::switchDraft(const Uuid& id) {
    if (id == draft_.id) return;
    const auto next = drafts_.find(id);
    if (next == drafts_.end()) return;
    // Must come before draft_ is replaced, or the edits made to the preset on show are lost.
    drafts_[draft_.id] = draft_;
    draft_ = next->second;
    const auto stored = originals_.find(id);
    original_ = stored != originals_.end() ? stored->second : Preset();
    // Drops a name still being typed; save confirms it first for that reason.
    closeNameField();
    validation_.reset();
}

std::vector<Preset> PresetEditorState::presetsInOrder() const {
    std::vector<Preset> list;
    for (const Uuid& id : order_) {
        if (id == draft_.id) {
            list.push_back(draft_);
            continue;
        }
        const auto found = drafts_.find(id);
        if (found != drafts_.end()) list.push_back(found->second);
    }
    return list;
}

bool PresetEditorState::save(PresetStore& store) {
    if (editingName_ && !confirmName()) return false;
    drafts_[draft_.id] = draft_;
    // A separate copy, so switching drafts inside the loop does not disturb it.
    const std::vector<Preset> list = presetsInOrder();
    for (const Preset& preset : list) {
        try {
            for (const OutputSpec& output : preset.outputs)
                if (output.resize.mode != ResizeMode::original && !(output.resize.value > 0))
                    throw ProcessingError::invalidPreset("invalid_dimension");
            preset.validate();
            checkDotSuffixes(preset);
        } catch (const std::exception& error) {
            // Switching clears validation_, so the message has to be set afterwards.
            switchDraft(preset.id);
            validation_ = errorDescription(error);
            return false;
        }
    }
    try {
        store.savePresets(list);
    } catch (const std::exception& error) {
        validation_ = errorDescription(error);
        return false;
    }
    return true;
}

std::optional<Preset> PresetEditorState::shownPreset(const Uuid& id) const {
    if (id == draft_.id) return draft_;
    const auto found = drafts_.find(id);
    if (found == drafts_.end()) return std::nullopt;
    return found->second;
}

// Also true when there are no outputs at all.
bool PresetEditorState::allPNG() const {
    for (const OutputSpec& output : draft_.outputs)
        if (output.format != OutputFormat::png) return false;
    return true;
}

std::string PresetEditorState::displayName(const Preset& preset) const {
    if (preset.id == Preset::baseID || preset.name.empty()) return defaultPresetName_;
    return preset.name;
}

// The preset is found by id because another one may be on show by the time the folder is known.
void PresetEditorState::chooseFolder(const Uuid& presetID, const std::filesystem::path& folder) {
    Preset* target = presetID == draft_.id ? &draft_ : nullptr;
    if (!target)
        if (const auto found = drafts_.find(presetID); found != drafts_.end()) target = &found->second;
    if (!target) return;  // deleted meanwhile
    try {
        // Made first, so if it throws the old bookmark and path both stay.
        target->folderBookmark = platform::makeBookmark(folder);
        target->folderPath = folder.string();
    } catch (const std::exception& error) {
        validation_ = errorDescription(error);
    }
}

// Discards the typed text and its error; the draft's own name is untouched.
void PresetEditorState::closeNameField() {
    editingName_ = false;
    nameInput_.clear();
    nameError_.reset();
}

}  // namespace mirelo::ui::presets
