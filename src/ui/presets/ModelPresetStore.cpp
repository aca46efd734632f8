// The application model behind the preset editor's store interface.
#include "mirelo/app/AppModel.h"
#include "mirelo/ui/presets/PresetStore.h"

namespace mirelo::ui::presets {

// Passes the preset editor's store calls straight on to model_ and keeps no data of its own. Only
// now() takes a second step: the model hands out a clock function, which is called at once for the
// current date.
const PresetDocument& ModelPresetStore::document() const { return model_.document(); }
Preset ModelPresetStore::selectedPreset() const { return model_.preset(); }
std::vector<app::ImageJob> ModelPresetStore::jobs() const { return model_.jobs(); }
ProcessingOptions ModelPresetStore::processingOptions() const { return model_.processingOptions(); }
Date ModelPresetStore::now() const { return model_.now()(); }
void ModelPresetStore::savePresets(const std::vector<Preset>& presets) { model_.savePresets(presets); }
void ModelPresetStore::deletePreset(const Uuid& id, const Uuid& replacement) { model_.deletePreset(id, replacement); }

}  // namespace mirelo::ui::presets
