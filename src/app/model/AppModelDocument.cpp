// Preset document operations: the one commit, saving and deleting presets, copying into the base, selecting.
#include "mirelo/app/AppModel.h"

#include <utf8proc.h>

namespace mirelo::app {
namespace {

constexpr std::size_t maxPresetNameLength = 10;

// User-perceived characters (grapheme clusters), as the name limit counts them.
std::size_t characterCount(std::string_view text) {
    // Counts clusters, not bytes or code points: "e" followed by a combining acute accent is three
    // bytes and two code points but counts as 1.
    std::size_t count = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t offset = 0;
    const auto length = static_cast<utf8proc_ssize_t>(text.size());
    while (offset < length) {
        utf8proc_int32_t codepoint = 0;
        const auto read = utf8proc_iterate(bytes + offset, length - offset, &codepoint);
        // A byte that is not valid UTF-8 counts as one character and is stepped over singly, so
        // the loop always moves on. Resetting `previous` makes the next code point start a new
        // character.
        if (read <= 0) {
            ++count;
            ++offset;
            previous = -1;
            continue;
        }
        // The state carries over between calls because some clusters, such as flags made of two
        // regional indicators, cannot be judged from a neighbouring pair alone.
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, codepoint, &state)) ++count;
        previous = codepoint;
        offset += read;
    }
    return count;
}

}  // namespace

// The file is saved before document_ changes, so a failed save throws with the old document still
// in use. The clipboard watcher is then updated only if the commit affects it.
void AppModel::commitDocument(const PresetDocument& next) {
    // After a storage error nothing is written, so the stored document is not replaced.
    if (storageError_) throw ProcessingError::invalidPreset("preset_load_error");
    next.save(documentURL_);

    // Both old values must be taken before document_ is replaced, or the comparisons below would
    // see no change.
    const std::optional<ClipboardRule> previousRule = document_.clipboard;
    const Preset previousPreset = clipboardPreset();
    document_ = next;
    emit presets_.documentChanged();

    const ClipboardRule effective = next.clipboard.value_or(ClipboardRule());
    const bool ruleChanged = previousRule != next.clipboard;
    // A changed preset matters only while the clipboard rule is enabled; a changed rule always
    // goes on to the watcher.
    if (!ruleChanged && !(effective.enabled && clipboardPreset() != previousPreset)) return;

    ClipboardBridge& watcher = clipboard();
    // Turning the rule off drops the baseline and every pending write-back. Turning off only
    // autoCopy drops the write-backs and keeps the baseline.
    if (!effective.enabled) {
        watcher.forgetBaseline();
        watcher.invalidateWriteback(std::nullopt);
    } else if (previousRule && previousRule->autoCopy && !effective.autoCopy) {
        watcher.invalidateWriteback(std::nullopt);
    }
    watcher.refresh();
}

// Changes gather in a working copy and are committed once, so one invalid preset throws before
// anything is saved, including the valid ones before it.
void AppModel::savePresets(const std::vector<Preset>& presets) {
    PresetDocument working = document_;
    for (const auto& given : presets) {
        bool unchanged = false;
        for (const auto& published : document_.presets) {
            if (published.id == given.id) {
                unchanged = published == given;
                break;
            }
        }
        // A preset equal to the published one is skipped, so its revision does not rise without a
        // change.
        if (unchanged) continue;

        Preset preset = given;
        // The base preset is stored without a name and is exempt from the length limit. Other
        // names are measured after trimming, so outer spaces do not count.
        if (preset.id == Preset::baseID) {
            preset.name.clear();
        } else {
            preset.name = trimmedWhitespace(preset.name);
            if (characterCount(preset.name) > maxPresetNameLength)
                throw ProcessingError::invalidPreset("preset_name_too_long");
        }
        preset.subfolderName = trimmedWhitespace(preset.subfolderName);
        // Counts up from the revision of the preset passed in, not from the stored one, so callers
        // must not pass an outdated revision.
        preset.revision += 1;
        preset.validate();

        bool replaced = false;
        for (auto& existing : working.presets) {
            if (existing.id == preset.id) {
                existing = preset;
                replaced = true;
                break;
            }
        }
        if (!replaced) working.presets.push_back(preset);
    }
    commitDocument(working);
}

// Works on a copy, so an error from removePreset or the commit leaves the current document as it
// was.
void AppModel::deletePreset(const Uuid& id, const Uuid& replacement) {
    PresetDocument working = document_;
    working.removePreset(id, replacement);
    commitDocument(working);
}

// The base takes over the preset's settings but only the one chosen output, and keeps its own
// name. An outputID the preset does not contain changes nothing.
void AppModel::copyToBase(const Preset& preset, const Uuid& outputID) {
    const OutputSpec* output = nullptr;
    for (const auto& candidate : preset.outputs) {
        if (candidate.id == outputID) {
            output = &candidate;
            break;
        }
    }
    if (!output) return;

    Preset base = preset;
    base.id = Preset::baseID;
    base.outputs = {*output};
    std::int64_t baseRevision = 0;
    for (const auto& existing : document_.presets) {
        if (existing.id == Preset::baseID) {
            base.name = existing.name;
            baseRevision = existing.revision;
            break;
        }
    }
    // The base preset's revision must rise whenever its content changes, so watched folders notice it;
    // starting from the source's revision alone could lower it.
    base.revision = std::max(baseRevision, preset.revision);
    // savePresets adds one to the revision: with the base at 7 and the source at 3, the base is
    // saved as 8. Its errors go to the caller and leave the selection alone, while select shows
    // its own as a message.
    savePresets({base});
    select(Preset::baseID);
}

// Selecting the current preset again returns early and writes no file. If the commit fails to
// save, the old selection stays.
void AppModel::select(const Uuid& id) {
    if (document_.selectedID == id) return;
    PresetDocument working = document_;
    working.selectedID = id;
    try {
        commitDocument(working);
    } catch (const ProcessingError& error) {
        setMessage(error.errorDescription());
    } catch (const CodecError& error) {
        setMessage(error.errorDescription());
    } catch (const std::exception& error) {
        setMessage(std::string(error.what()));
    }
}

}  // namespace mirelo::app
