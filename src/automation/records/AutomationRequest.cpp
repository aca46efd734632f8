// Strict decoding of an automation request: types are checked here, ranges by the engine.
#include "mirelo/automation/AutomationRequest.h"
#include "mirelo/core/Json.h"

namespace mirelo::automation {

// Only "inputs" and "outputDirectory" are read through the plain accessors; the other twelve
// fields use the optional ones. A new field needs a line here, or it stays at its default in the
// request.
AutomationRequest AutomationRequest::decode(const json::Value& value) {
    const json::Object object(value);
    AutomationRequest request;
    const json::Value& inputs = object.array("inputs");
    // The order of the inputs and any duplicates are kept. An empty array passes through as an
    // empty list, as nothing here asks for at least one.
    for (std::size_t i = 0; i < json::arraySize(inputs); ++i)
        request.inputs.push_back(json::asString(json::arrayElement(inputs, i)));
    request.outputDirectory = object.string("outputDirectory");
    request.format = object.optionalEnumeration<OutputFormat>("format", outputFormatFromRaw);
    request.quality = object.optionalInteger("quality");
    request.presetID = object.optionalUuid("presetID");
    request.dryRun = object.optionalBoolean("dryRun");
    // Nothing here compares these fields with each other, so a request that gives both "width" and
    // "scalePercent" comes out with both set.
    request.width = object.optionalInteger("width");
    request.height = object.optionalInteger("height");
    request.scalePercent = object.optionalNumber("scalePercent");
    request.allowUpscale = object.optionalBoolean("allowUpscale");
    request.suffix = object.optionalString("suffix");
    request.suffixUsesVariables = object.optionalBoolean("suffixUsesVariables");
    request.filenameMode = object.optionalEnumeration<FilenameMode>("filenameMode", filenameModeFromRaw);
    request.customName = object.optionalString("customName");
    return request;
}

}  // namespace mirelo::automation
