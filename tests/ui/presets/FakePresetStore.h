// A preset store over an in-memory document, recording what the editor saved and deleted.
#pragma once

#include <functional>
#include <vector>

#include "mirelo/ui/presets/PresetStore.h"

namespace mirelo::ui::presets {

// Reads come straight from doc, so a save or deletion shows in the next document() call. The clock
// stands at 0, which keeps anything dated repeatable.
class FakePresetStore : public PresetStore {
public:
    PresetDocument doc;
    std::vector<app::ImageJob> jobList;
    std::vector<std::vector<Preset>> saves;
    std::function<void()> failSave;  // throws when set

    const PresetDocument& document() const override { return doc; }
    // An unknown selected id falls back to the first preset, so doc must hold at least one.
    Preset selectedPreset() const override {
        for (const Preset& p : doc.presets)
            if (p.id == doc.selectedID) return p;
        return doc.presets.front();
    }
    std::vector<app::ImageJob> jobs() const override { return jobList; }
    ProcessingOptions processingOptions() const override { return {}; }
    Date now() const override { return 0; }
    void savePresets(const std::vector<Preset>& presets) override {
        // Runs before anything changes, so a throw leaves both saves and doc untouched.
        if (failSave) failSave();
        saves.push_back(presets);
        doc.presets = presets;
    }
    // Deletions show only in doc, not in saves.
    void deletePreset(const Uuid& id, const Uuid& replacement) override { doc.removePreset(id, replacement); }
};

inline Preset namedPreset(const std::string& name) {
    Preset preset;
    preset.id = Uuid::random();
    preset.name = name;
    return preset;
}

}  // namespace mirelo::ui::presets
