// SVG documents and the stored JSON records, written by the records' own writer.
#include "SeedWriter.h"

#include <string>

#include "mirelo/core/OutputResult.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/WatchLedger.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::seeds {
namespace {

// A document's position gives its file name and its selectors, so inserting one in the middle
// changes the seeds after it. The svg delimiter on the raw strings is needed because text such as
// scale(2)" would end a plain one.
const char* const svgs[] = {
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30" viewBox="0 0 40 30"><rect x="2" y="2" width="20" height="10" fill="#f80"/><circle cx="30" cy="20" r="8" style="fill:blue;stroke:#000"/></svg>)svg",
    R"svg(<?xml version="1.0" encoding="UTF-8"?>
<!-- comment -->
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 100 50">
  <metadata><title>seed</title></metadata>
  <defs><linearGradient id="g"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
  <style>.a { fill: url(#g); }</style></defs>
  <g transform="translate(10 5) scale(2)"><path class="a" d="M0 0 L20 0 L10 15 Z"/></g>
  <use xlink:href="#g" x="5"/>
  <text x="5" y="40" font-size="8">  Hello   there  </text>
  <script>alert(1)</script><animate attributeName="x" from="0" to="10" dur="1s"/>
</svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><image width="8" height="8" href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><image width="8" height="8" href="data:image/svg+xml;utf8,%3Csvg xmlns='http://www.w3.org/2000/svg' width='4' height='4'%3E%3Crect width='4' height='4'/%3E%3C/svg%3E"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="2in"><foreignObject width="5" height="5"/><image href="http://example.invalid/a.png"/></svg>)svg",
    R"svg(<!DOCTYPE svg [<!ENTITY e "x">]><svg xmlns="http://www.w3.org/2000/svg" width="5" height="5"><desc>&e;</desc><rect width="100%" height="50%" fill="url(#missing)"/></svg>)svg",
};

// Gives the optional and nested fields values so that the JSON seeds have something to show for
// them. writeTextSeeds relies on the added preset being last, on its first output being the edited
// one, and on the clipboard rule being set.
PresetDocument populatedDocument() {
    PresetDocument document;
    Preset second;
    second.id = Uuid::fromString("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    second.name = "Web / small";
    second.quality = Quality::compact;
    second.folderPath = "/tmp/out";
    second.folderBookmark = Bytes{1, 2, 3, 4};
    // This replaces the whole output list, so it must run before the edits to front() below, which
    // also need the list to be non-empty.
    second.outputs = makeOutputs(allOutputSchemes.back());
    second.outputs.front().resize.mode = ResizeMode::scale;
    second.outputs.front().resize.value = 33.3;
    second.outputs.front().suffix = "-{width}x{height}";
    second.outputs.front().suffixUsesVariables = true;
    document.presets.push_back(second);
    WatchRule rule;
    rule.folderPath = "/home/user/Pictures";
    rule.bookmark = Bytes{9, 8, 7};
    // The watch points to its preset by id, so both must carry the same one for the document to be
    // consistent.
    rule.presetID = second.id;
    rule.recursive = true;
    document.watches.push_back(rule);
    // The rule has to exist before its field can be set through the arrow.
    document.clipboard = ClipboardRule{};
    document.clipboard->enabled = true;
    return document;
}

WatchLedger populatedLedger() {
    WatchLedger ledger;
    WatchScanState state;
    state.initialized = true;
    // The seen and pending entries use different paths, so the two maps do not overlap. Fractions
    // such as .5 and .25 have exact binary forms, so they can be printed without rounding noise.
    state.seen["/a/b.png"] = FileStamp{100, 700000000.5, 42};
    state.pending["/a/c.jpg"] = WatchScanState::Pending{FileStamp{5, 1.25, 7}, 2.5};
    // writeTextSeeds takes the first state for its scan seed, so at least one must stay here.
    ledger.states[Uuid::fromString("3F2504E0-4F89-11D3-9A0C-0305E82C3301")] = state;
    ledger.outputs["/a/b-mirelo.png"] = FileStamp{50, 700000001, 43};
    ledger.replacedSources = std::set<std::string>{"/a/old.png"};
    return ledger;
}

OutputResult populatedResult() {
    OutputResult result;
    result.status = OutputResult::Status::completed;
    // The path has a space and a non-ASCII letter, so the seed carries a string beyond plain
    // ASCII.
    result.output = ProcessedOutput{std::filesystem::path("/tmp/a b/ü.webp"), ImageFormat::webp, 1234, 64, 48, true, false};
    // An error text is set although the status is completed, so one record shows both fields.
    result.error = "none";
    return result;
}

}  // namespace

void writeTextSeeds(const SeedWriter& out) {
    int index = 0;
    for (const char* svg : svgs) {
        const std::string name = "doc" + std::to_string(index) + ".svg";
        out.writeText("image_decode", name, 0, svg);
        // The multiplier spreads the selectors over the byte: document 2 gets 75 here and 77 for
        // its resized copy. The six documents reach 188 at most; from index 7 on the cast would
        // wrap.
        out.writeText("svg", name, static_cast<std::uint8_t>(index * 37 + 1), svg);
        out.writeText("svg", "resized-" + name, static_cast<std::uint8_t>(index * 37 + 3), svg);
        ++index;
    }

    // The selectors follow the record order of the JSON harness.
    const PresetDocument document = populatedDocument();
    // The default and the populated document share selector 0 because both are the same kind of
    // record.
    out.writeText("json_documents", "presets-default.json", 0, toJson(PresetDocument{}));
    out.writeText("json_documents", "presets.json", 0, toJson(document));
    out.writeText("json_documents", "ledger.json", 1, toJson(populatedLedger()));
    out.writeText("json_documents", "result.json", 2, toJson(populatedResult()));
    // The temporary result lives until the end of the whole statement, so the reference into it
    // stays valid while the JSON is made and written. The scan seed below depends on the same
    // rule.
    out.writeText("json_documents", "output.json", 3, toJson(*populatedResult().output));
    out.writeText("json_documents", "preset.json", 4, toJson(document.presets.back()));
    out.writeText("json_documents", "watch.json", 5, toJson(document.watches.front()));
    out.writeText("json_documents", "clipboard.json", 6, toJson(*document.clipboard));
    out.writeText("json_documents", "sizing.json", 7, toJson(document.presets.back().outputs.front()));
    out.writeText("json_documents", "options.json", 8, toJson(ProcessingOptions{}));
    out.writeText("json_documents", "scan.json", 9, toJson(populatedLedger().states.begin()->second));
    out.writeText("json_documents", "stamp.json", 10, toJson(FileStamp{1, 2.5, 3}));
    out.writeText("json_documents", "resize.json", 11, toJson(document.presets.back().outputs.front().resize));
    out.writeText("json_documents", "naming.json", 12, toJson(OutputNamingContext{3, "20240102030405"}));
}

}  // namespace mirelo::seeds
