// The stored form of the dry-run plan.
#include "mirelo/automation/AutomationPlan.h"

#include "records/PathField.h"

namespace mirelo::automation {

// The formats array is written even when it is empty, so a reader always finds the key. An input
// path outside UTF-8 adds a further key, "inputPathBytes", right after its own, because writePath
// writes both.
void AutomationPlan::File::encode(json::Writer& writer) const {
    writer.beginObject();
    writePath(writer, "inputPath", inputPath);
    writePath(writer, "outputDirectory", outputDirectory);
    writer.key("formats").beginArray();
    for (const auto& format : formats) writer.string(format);
    writer.endArray();
    writer.endObject();
}

// All seven keys are written for each plan: no files gives an empty array, and no unreadable items
// gives 0. Adding a condition around a key would change what readers can count on.
void AutomationPlan::encode(json::Writer& writer) const {
    writer.beginObject();
    writer.key("files").beginArray();
    for (const auto& file : files) file.encode(writer);
    writer.endArray();
    writer.key("rejectedInputs").beginArray();
    for (const auto& rejected : rejectedInputs) rejected.encode(writer);
    writer.endArray();
    writer.key("unreadableItems").integer(unreadableItems);
    writer.key("quality").integer(quality);
    writer.key("outputs").beginArray();
    for (const auto& output : outputs) output.encode(writer);
    writer.endArray();
    writer.key("allowUpscale").boolean(allowUpscale);
    writer.key("resizeFit").string(rawValue(resizeFit));
    writer.endObject();
}

// The writer must be the one for other programs, since writePath counts on its U+FFFD replacement
// for paths outside UTF-8.
std::string toJson(const AutomationPlan& plan) { return json::encodeToText(plan, json::Writer::forOtherPrograms()); }

}  // namespace mirelo::automation
