// The stored form of the preset listing.
#include "mirelo/automation/AutomationPreset.h"

namespace mirelo::automation {

// No field is optional here, so a preset with available false is still listed with all six keys,
// and the reader decides what to do with it.
void AutomationPreset::encode(json::Writer& writer) const {
    writer.beginObject();
    writer.key("id").uuid(id);
    writer.key("name").string(name);
    writer.key("selected").boolean(selected);
    writer.key("available").boolean(available);
    writer.key("quality").integer(quality);
    writer.key("outputs").beginArray();
    for (const auto& output : outputs) output.encode(writer);
    writer.endArray();
    writer.endObject();
}

// The array is opened and closed by hand around one shared writer, so an empty list gives an empty
// array. take() comes last because the text is whole only after endArray.
std::string toJson(const std::vector<AutomationPreset>& presets) {
    json::Writer writer = json::Writer::forOtherPrograms();
    writer.beginArray();
    for (const auto& preset : presets) preset.encode(writer);
    writer.endArray();
    return writer.take();
}

}  // namespace mirelo::automation
