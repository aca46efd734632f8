// The stored form of the processing report and its success rule.
#include "mirelo/automation/AutomationReport.h"

#include <algorithm>

#include "records/PathField.h"

namespace mirelo::automation {

// These words are part of the written report, so renaming an enumerator must not change them.
std::string_view rawValue(AutomationReport::File::Status status) {
    switch (status) {
        case AutomationReport::File::Status::completed: return "completed";
        case AutomationReport::File::Status::skipped: return "skipped";
        case AutomationReport::File::Status::failed: return "failed";
        case AutomationReport::File::Status::cancelled: return "cancelled";
        case AutomationReport::File::Status::blocked: return "blocked";
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer. It
    // then reads as a failure, in line with succeeded(), which does not count such a value as
    // success either.
    return "failed";
}

// One completed and one skipped file make a success; one completed and one cancelled file do not.
// An issue on the whole report or a single unreadable item outweighs files that all went well.
bool AutomationReport::succeeded() const {
    // all_of is true for an empty range, so without the files.empty() test a run that handled
    // nothing would report success.
    if (issue || unreadableItems != 0 || files.empty()) return false;
    return std::all_of(files.begin(), files.end(), [](const File& file) {
        return file.status == File::Status::completed || file.status == File::Status::skipped;
    });
}

void AutomationReport::File::Output::encode(json::Writer& writer) const {
    writer.beginObject();
    writePath(writer, "path", path);
    if (bytes) writer.key("bytes").integer(*bytes);
    if (format) writer.key("format").string(rawValue(*format));
    writer.endObject();
}

// Unset fields are left out rather than written as null. The tests ask whether a value is present,
// not whether it is nonzero, so an output of 0 bytes still gets its key.
void AutomationReport::File::encode(json::Writer& writer) const {
    writer.beginObject();
    writePath(writer, "inputPath", inputPath);
    writer.key("status").string(rawValue(status));
    if (inputBytes) writer.key("inputBytes").integer(*inputBytes);
    if (outputPath) writePath(writer, "outputPath", *outputPath);
    if (outputBytes) writer.key("outputBytes").integer(*outputBytes);
    if (format) writer.key("format").string(rawValue(*format));
    if (issue) {
        writer.key("issue");
        issue->encode(writer);
    }
    // A list that is present but empty is written as an empty array, which a reader can tell from
    // a list that was never set.
    if (outputs) {
        writer.key("outputs").beginArray();
        for (const auto& output : *outputs) output.encode(writer);
        writer.endArray();
    }
    writer.endObject();
}

void AutomationReport::encode(json::Writer& writer) const {
    writer.beginObject();
    writer.key("schemaVersion").integer(schemaVersion);
    writer.key("files").beginArray();
    for (const auto& file : files) file.encode(writer);
    writer.endArray();
    writer.key("unreadableItems").integer(unreadableItems);
    if (issue) {
        writer.key("issue");
        issue->encode(writer);
    }
    // Worked out from the files, issue and unreadable items at the moment of writing, so it cannot
    // disagree with the keys above it.
    writer.key("success").boolean(succeeded());
    writer.endObject();
}

std::string toJson(const AutomationReport& report) {
    return json::encodeToText(report, json::Writer::forOtherPrograms());
}

}  // namespace mirelo::automation
