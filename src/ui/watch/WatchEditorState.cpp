// The watch editor's draft, its save, and the sheet's texts and switches.
#include "mirelo/ui/watch/WatchEditorState.h"

#include <algorithm>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/WatchLoop.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/ui/watch/WatchActions.h"

namespace mirelo::ui::watch {
namespace {

// Joins name and summary with a middle dot. The menu's label and its options both use it, so the
// chosen preset reads the same in both places.
std::string title(const Preset& preset, const app::AppPreferences& preferences) {
    return preferences.presetName(preset) + " \u00B7 " + preferences.summary(preset);
}

// Finds the saved version of a rule, or null for one not yet saved. The pointer leads into the
// document's own list, so it must not be kept across a change to the document.
const WatchRule* storedRule(const PresetDocument& document, const Uuid& id) {
    auto found = std::find_if(document.watches.begin(), document.watches.end(),
                              [&](const WatchRule& rule) { return rule.id == id; });
    return found == document.watches.end() ? nullptr : &*found;
}

}  // namespace

bool WatchEditorState::existing(const PresetDocument& document) const {
    return storedRule(document, value_.id) != nullptr;
}

// Null when no preset in the document has the draft's id, for instance after that preset was
// deleted.
const Preset* WatchEditorState::preset(const PresetDocument& document) const {
    auto found = std::find_if(document.presets.begin(), document.presets.end(),
                              [&](const Preset& preset) { return preset.id == value_.presetID; });
    return found == document.presets.end() ? nullptr : &*found;
}

WatchEditorContent WatchEditorState::content(const PresetDocument& document,
                                             const app::AppPreferences& preferences) const {
    WatchEditorContent shown;
    const WatchRule* stored = storedRule(document, value_.id);
    // Whether the id is in the document decides between the edit and add wording; the draft itself
    // doesn't record which it is.
    shown.title = preferences.text(stored ? "edit_watch" : "add_watch");
    shown.saveTitle = preferences.text(stored ? "save_watch" : "start_watch");
    shown.folderText = value_.folderPath.empty() ? preferences.text("choose_folder_required") : value_.folderPath;
    const Preset* bound = preset(document);
    // Without a matching preset the title is a dash, no option is selected, and neither the fixed
    // note nor the output card is shown.
    shown.presetTitle = bound ? title(*bound, preferences) : "\u2014";
    for (const Preset& candidate : document.presets)
        shown.presets.push_back({title(candidate, preferences), candidate.id == value_.presetID, candidate.id});
    shown.fixedNote = bound && bound->saveMode == SaveMode::fixed;
    shown.outputCard = bound && bound->saveMode == SaveMode::ask;
    shown.outputEmpty = value_.outputPath.empty();
    shown.outputText = shown.outputEmpty ? preferences.text("watch_output_required") : value_.outputPath;
    // Files already in a stored rule's folder were seen when it was saved; only another folder has new ones.
    shown.processExistingEnabled = !(stored && stored->folderPath == value_.folderPath);
    // The error is stored raw and made readable on each build, so its text follows the preferences
    // of that moment.
    if (error_) shown.errorLine = preferences.readableError(*error_);
    return shown;
}

void WatchEditorState::folderChosen(const std::filesystem::path& folder, bool output) {
    Bytes bookmark;
    try {
        // Made before the draft is touched: if it throws, the old path and bookmark stay together
        // as a valid pair and only the error changes.
        bookmark = platform::makeBookmark(folder);
    } catch (...) {
        error_ = app::failureDescription(std::current_exception());
        return;
    }
    if (output) {
        value_.outputBookmark = std::move(bookmark);
        value_.outputPath = folder.string();
    } else {
        value_.bookmark = std::move(bookmark);
        value_.folderPath = folder.string();
    }
}

// Returns false, calling neither callback, when a save is already running. The completion holds
// the state weakly, so an answer that arrives after the sheet and its state are gone is dropped.
bool WatchEditorState::save(WatchActions& actions, std::function<void()> closed, std::function<void()> ended,
                            std::weak_ptr<WatchEditorState> self) {
    if (saving_) return false;
    // Raised before the call, so that an answer delivered inside it still leaves the flag lowered.
    saving_ = true;
    actions.saveWatch(value_, [self, closed = std::move(closed), ended = std::move(ended)](
                                  std::optional<std::string> failure) {
        auto state = self.lock();
        if (!state) return;
        // The locked pointer keeps the state alive even if closing the sheet releases it, so
        // saveEnded below still has an object to work on.
        if (!failure && closed) closed();
        state->saveEnded(failure);
        if (ended) ended();
    });
    return true;
}

void WatchEditorState::saveEnded(const std::optional<std::string>& failure) {
    if (failure) error_ = *failure;
    // Lets the next save through. After a failure the draft is unchanged, so the user can correct
    // it and try again.
    saving_ = false;
}

}  // namespace mirelo::ui::watch

namespace mirelo::ui::watch {

// Compares ids only. With rule A shown, editing A keeps the sheet and its unsaved draft even if
// A's other values differ, while editing B replaces it.
EditorSheetChange editorSheetChange(const std::optional<Uuid>& shownRule, const std::optional<WatchRule>& editing) {
    if (!editing) return shownRule ? EditorSheetChange::close : EditorSheetChange::keep;
    if (!shownRule) return EditorSheetChange::open;
    return *shownRule == editing->id ? EditorSheetChange::keep : EditorSheetChange::replace;
}

}  // namespace mirelo::ui::watch
