// The user-defaults document as the text its file holds, written through the one JSON writer.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace mirelo::platform {

// The file's form: compact, keys in the document's (sorted) order, "/" kept plain,
// doubles in the JSON library's own text ("1.0" for whole values, so a double reads back as a double).
// Throws json::EncodeError for text that is not UTF-8 (key or value).
std::string defaultsText(const nlohmann::json& document);

}  // namespace mirelo::platform
