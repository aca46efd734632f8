// A path in a record that other programs read.
#pragma once

#include <string>
#include <string_view>

#include "mirelo/core/FileURL.h"
#include "mirelo/core/Json.h"
#include "mirelo/platform/Utf8.h"

namespace mirelo::automation {

// The path under `key`, which the writer for other programs gives with U+FFFD for each byte outside
// UTF-8; such a path also gets its exact bytes, percent-encoded, under `key` + "Bytes".
inline void writePath(json::Writer& writer, std::string_view key, const std::string& path) {
    writer.key(key).string(path);
    if (!utf8::isValid(path)) writer.key(std::string(key) + "Bytes").string(percentEncodedPath(path));
}

}  // namespace mirelo::automation
