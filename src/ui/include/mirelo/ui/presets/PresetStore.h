// What the preset editor needs of the model: the stored document, the job list for previews, and the two writes.
#pragma once

#include <vector>

#include "mirelo/app/ImageJob.h"
#include "mirelo/core/Date.h"
#include "mirelo/core/PresetDocument.h"

namespace mirelo::app {
class AppModel;
}

namespace mirelo::ui::presets {

class PresetStore {
public:
    virtual ~PresetStore() = default;

    virtual const PresetDocument& document() const = 0;
    // The document's selected preset, else its first.
    virtual Preset selectedPreset() const = 0;
    virtual std::vector<app::ImageJob> jobs() const = 0;
    virtual ProcessingOptions processingOptions() const = 0;
    virtual Date now() const = 0;
    // Both throw the model's error (ProcessingError, CodecError or a storage error) and change nothing then.
    virtual void savePresets(const std::vector<Preset>& presets) = 0;
    virtual void deletePreset(const Uuid& id, const Uuid& replacement) = 0;
};

// The application model as the editor's store.
class ModelPresetStore : public PresetStore {
public:
    explicit ModelPresetStore(app::AppModel& model) : model_(model) {}

    const PresetDocument& document() const override;
    Preset selectedPreset() const override;
    std::vector<app::ImageJob> jobs() const override;
    ProcessingOptions processingOptions() const override;
    Date now() const override;
    void savePresets(const std::vector<Preset>& presets) override;
    void deletePreset(const Uuid& id, const Uuid& replacement) override;

private:
    app::AppModel& model_;
};

}  // namespace mirelo::ui::presets
