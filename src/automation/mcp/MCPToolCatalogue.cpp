// The tool descriptors and the file tools' input schema.
#include "mcp/MCPToolCatalogue.h"

#include <functional>

#include "mirelo/core/Format.h"
#include "mirelo/core/Json.h"
#include "mirelo/core/Preset.h"

namespace mirelo::automation::mcp {
namespace {

// Builds the JSON array that tools/list returns, with a name, description, hints and input schema
// for each tool. build writes the descriptors with one writer; the two file tools share their
// schema through fileToolSchema and fileArguments, which emits each argument through property.
// toolDescriptors keeps the finished text for later requests. The schema only informs the client:
// fileRequest checks the arguments of a call on its own, so a change to the arguments has to be
// made in both places.
void property(json::Writer& w, std::string_view name, std::string_view type, std::string_view description,
              const std::function<void(json::Writer&)>& bounds = {}) {
    w.key(name).beginObject().key("type").string(type);
    // Extra constraints land between type and description, so quality becomes
    // {"type":"integer","minimum":1,"maximum":5,"description":…}.
    if (bounds) bounds(w);
    w.key("description").string(description).endObject();
}


// Writes just the object of arguments, so the caller must have written its key immediately before.
// Each name here must also be in fileArgumentNames, because fileRequest refuses a call that uses a
// name outside that list.
void fileArguments(json::Writer& w) {
    w.beginObject();
    property(w, "inputs", "array", "Absolute local file and folder paths", [](json::Writer& b) {
        // The limits apply to entries in the list, so a folder counts as one however many files it
        // holds.
        b.key("minItems").integer(1).key("maxItems").integer(256);
        b.key("items").beginObject().key("type").string("string").endObject();
    });
    property(w, "outputDirectory", "string", "Absolute local directory for results");
    property(w, "format", "string", "Override the format of a single-output preset", [](json::Writer& b) {
        b.key("enum").beginArray();
        // Taken from allOutputFormats, so a format added to that list is offered to clients
        // without a change here.
        for (OutputFormat format : allOutputFormats) b.string(rawValue(format));
        b.endArray();
    });
    property(w, "quality", "integer", "Override preset quality; defaults to balanced when no preset is selected",
             [](json::Writer& b) { b.key("minimum").integer(1).key("maximum").integer(5); });
    property(w, "presetID", "string", "Saved preset UUID from list_presets");
    property(w, "width", "integer",
             "Image width in pixels. With width alone, preserve the aspect ratio. With height, use the app\u2019s "
             "resize fit setting.",
             [](json::Writer& b) { b.key("minimum").integer(1).key("maximum").integer(100000); });
    property(w, "height", "integer", "Image height in pixels. With height alone, preserve the aspect ratio.",
             [](json::Writer& b) { b.key("minimum").integer(1).key("maximum").integer(100000); });
    // A number, not an integer, so 12.5 fits the schema. Zero is excluded, and no upper bound is
    // given: 200 asks for double size.
    property(w, "scalePercent", "number",
             "Resize to this percentage of the original dimensions, e.g. 50 for half size. Supply instead of width "
             "or height.",
             [](json::Writer& b) { b.key("exclusiveMinimum").integer(0); });
    property(w, "allowUpscale", "boolean",
             "Allow enlarging images for this request. Omit to use the app setting. Set true when the user asks to "
             "enlarge small images.");
    property(w, "suffix", "string",
             "Append to the output filename stem, e.g. -web. Use an empty string to clear a preset suffix.");
    property(w, "suffixUsesVariables", "boolean",
             "Expand tokens in the suffix: {index}, {size}, {width}, {height}, {date}. An explicit suffix is treated "
             "as literal by default.");
    property(w, "filenameMode", "string",
             "original keeps the source stem; custom uses customName plus a sequence number; customVariables uses "
             "customName with a suffix; dateTime uses timestamp and sequence.",
             [](json::Writer& b) {
                 b.key("enum").beginArray();
                 // As with the formats, the choices follow allFilenameModes; the description above
                 // explains them by name and needs a matching edit when a mode is added.
                 for (FilenameMode mode : allFilenameModes) b.string(rawValue(mode));
                 b.endArray();
             });
    property(w, "customName", "string",
             "Output filename stem without extension or path. Selects custom mode unless a suffix or explicit "
             "filenameMode is supplied.");
    w.endObject();
}

// Shared by process_files and preview_files, so the arguments of a preview can be sent unchanged
// to the real run.
void fileToolSchema(json::Writer& w) {
    w.beginObject().key("type").string("object");
    w.key("required").beginArray().string("inputs").string("outputDirectory").endArray();
    // Agrees with fileRequest, which refuses a call carrying an unlisted argument name.
    w.key("additionalProperties").boolean(false);
    w.key("properties");
    fileArguments(w);
    w.endObject();
}

std::string build() {
    json::Writer w;
    w.beginArray();

    w.beginObject().key("name").string("process_files");
    w.key("description")
        .string("Compress or convert local images and PDFs. Resize and name output images without a preset, or "
                "override a saved preset. Recursively expands folders, keeps their structure and preserves "
                "originals.");
    w.key("annotations").beginObject();
    // The hints are advice for the client, for instance when it decides whether to ask the user
    // first; the dispatcher does not consult them.
    w.key("readOnlyHint").boolean(false).key("destructiveHint").boolean(false);
    w.key("idempotentHint").boolean(false).key("openWorldHint").boolean(false);
    w.endObject();
    w.key("inputSchema");
    fileToolSchema(w);
    w.endObject();

    w.beginObject().key("name").string("preview_files");
    w.key("description")
        .string("List files, target folders, formats, and effective image resize and naming rules before "
                "processing. Does not write files.");
    // destructiveHint and idempotentHint carry meaning only for a tool that is not read-only, so
    // they are absent here and for list_presets.
    w.key("annotations").beginObject().key("readOnlyHint").boolean(true).key("openWorldHint").boolean(false).endObject();
    w.key("inputSchema");
    fileToolSchema(w);
    w.endObject();

    w.beginObject().key("name").string("list_presets");
    w.key("description")
        .string("List saved Mirelo presets, quality and output settings. Check available before using a preset.");
    w.key("annotations").beginObject().key("readOnlyHint").boolean(true).key("openWorldHint").boolean(false).endObject();
    // No properties and no additional ones means that only {} fits, in line with listPresets,
    // which refuses an object with members.
    w.key("inputSchema").beginObject().key("type").string("object");
    w.key("properties").beginObject().endObject();
    w.key("additionalProperties").boolean(false).endObject();
    w.endObject();

    w.endArray();
    return w.take();
}

}  // namespace

const std::string& toolDescriptors() {
    // Built on the first call, with initialization that is thread-safe by the language rules, and
    // kept until the program ends, so the returned reference stays valid.
    static const std::string descriptors = build();
    return descriptors;
}

}  // namespace mirelo::automation::mcp
