// Walking the parsed user-defaults document into the one writer.
#include "DefaultsText.h"

#include "mirelo/platform/JsonWriter.h"
#include "mirelo/platform/Utf8.h"

namespace mirelo::platform {
namespace {

using Json = nlohmann::json;

// Turns a parsed JSON document into compact text by walking it recursively and passing each value
// to the writer. Keys and string values are checked for UTF-8 just before they are written, so
// invalid text ends the walk with an EncodeError and no text is returned.
std::string_view checkedText(const std::string& text) {
    if (!utf8::isValid(text)) throw json::EncodeError("text is not UTF-8");
    return text;
}

// Calls itself for members and elements, so the depth of the document is the depth of the
// recursion.
void write(json::Writer& writer, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            writer.beginObject();
            for (const auto& [key, member] : value.items()) {
                writer.key(checkedText(key));
                write(writer, member);
            }
            writer.endObject();
            return;
        case Json::value_t::array:
            writer.beginArray();
            for (const auto& element : value) write(writer, element);
            writer.endArray();
            return;
        case Json::value_t::string: writer.string(checkedText(value.get_ref<const std::string&>())); return;
        case Json::value_t::boolean: writer.boolean(value.get<bool>()); return;
        case Json::value_t::number_integer: writer.integer(value.get<std::int64_t>()); return;
        // Kept apart from the signed case because values above the int64 maximum, such as
        // 18446744073709551615, would not survive the conversion.
        case Json::value_t::number_unsigned: writer.unsignedInteger(value.get<std::uint64_t>()); return;
        // The file has always held the library's shortest text, which is not always the writer's.
        case Json::value_t::number_float: writer.raw(Json(value.get<double>()).dump()); return;
        case Json::value_t::null: writer.null(); return;
        // Reached for the library's binary and discarded values, which have no JSON text.
        default: throw json::EncodeError("not a JSON value");
    }
}

}  // namespace

std::string defaultsText(const Json& document) {
    json::Writer writer(json::SlashForm::plain);
    write(writer, document);
    return writer.take();
}

}  // namespace mirelo::platform
