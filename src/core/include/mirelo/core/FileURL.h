// File URLs as the stored documents write them ("file:///path", percent-encoded).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

// The path's bytes with every byte outside the unreserved and path characters percent-encoded
// (upper-case hex): plain ASCII that gives back the exact bytes of any name.
std::string percentEncodedPath(std::string_view path);
// The absolute URL string of an absolute path: "file://" + the path with every byte outside the
// unreserved and path characters percent-encoded (upper-case hex). A relative path is made absolute first.
std::string fileURLString(const std::filesystem::path& path);
// The path of a "file://" URL (an empty or "localhost" host), percent-decoded; no value for any other text.
std::optional<std::filesystem::path> pathFromFileURL(std::string_view url);

}  // namespace mirelo
