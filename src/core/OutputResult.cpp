// Output results and their stored form.
#include "mirelo/core/Json.h"
#include "mirelo/core/OutputResult.h"

#include "mirelo/core/FileURL.h"

namespace mirelo {
namespace {

// Stores the outcome of one output as JSON and reads it back. A Status number is the index of its
// word in this table, so rawValue looks up by cast and outputStatusFromRaw searches by position:
// "failed" sits at 3 and becomes the enumerator numbered 3. Table and enum must therefore change
// together. OutputResult hands the nested object to ProcessedOutput, which writes and reads its
// own fields. Empty optionals leave no key behind, and a missing key reads back as empty.
constexpr std::array<std::string_view, 5> statusRaw{"processing", "completed", "skipped", "failed", "cancelled"};

}  // namespace

std::string_view rawValue(OutputResult::Status status) { return statusRaw[static_cast<std::size_t>(status)]; }

std::optional<OutputResult::Status> outputStatusFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < statusRaw.size(); ++i)
        if (statusRaw[i] == raw) return static_cast<OutputResult::Status>(i);
    return std::nullopt;
}

void ProcessedOutput::encode(json::Writer& w) const {
    w.beginObject();
    if (url) w.key("url").string(fileURLString(*url));
    w.key("format").string(rawValue(format));
    w.key("bytes").integer(bytes);
    w.key("width").integer(width);
    w.key("height").integer(height);
    w.key("keptOriginalSize").boolean(keptOriginalSize);
    w.key("skipped").boolean(skipped);
    w.endObject();
}

ProcessedOutput ProcessedOutput::decode(const json::Value& value) {
    json::Object o(value);
    ProcessedOutput output;
    if (auto text = o.optionalString("url")) {
        // A missing url is accepted, but one that is present must convert to a path; otherwise the
        // whole decode fails instead of quietly losing the location.
        auto path = pathFromFileURL(*text);
        if (!path) throw json::DecodeError("url: not a file URL");
        output.url = std::move(*path);
    }
    output.format = o.enumeration<ImageFormat>("format", imageFormatFromRaw);
    output.bytes = o.integer("bytes");
    output.width = o.integer("width");
    output.height = o.integer("height");
    output.keptOriginalSize = o.boolean("keptOriginalSize");
    output.skipped = o.boolean("skipped");
    return output;
}

void OutputResult::encode(json::Writer& w) const {
    w.beginObject();
    w.key("id").uuid(id);
    w.key("status").string(rawValue(status));
    if (output) {
        // The key has to be written first, because the nested encode writes just the object that
        // becomes its value.
        w.key("output");
        output->encode(w);
    }
    if (error) w.key("error").string(*error);
    w.endObject();
}

OutputResult OutputResult::decode(const json::Value& value) {
    json::Object o(value);
    OutputResult result;
    result.id = o.uuid("id");
    result.status = o.enumeration<Status>("status", outputStatusFromRaw);
    if (const json::Value* output = o.find("output")) {
        result.output = json::within("output", [&] { return ProcessedOutput::decode(*output); });
    }
    result.error = o.optionalString("error");
    return result;
}

std::string toJson(const ProcessedOutput& value) { return json::encodeToText(value); }
std::string toJson(const OutputResult& value) { return json::encodeToText(value); }

}  // namespace mirelo
