// File URL strings.
#include "mirelo/core/FileURL.h"

#include <cstring>

#include "mirelo/core/Text.h"

namespace mirelo {
namespace {

bool allowedInPath(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also matches the string's own terminator, so NUL has to be ruled out separately.
    return std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr && c != 0;
}

}  // namespace

std::string percentEncodedPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char byte : path) {
        // A plain char may be negative, which would make the shifted value below a bad index into
        // hex. Byte 0xC3 becomes "%C3".
        const auto c = static_cast<unsigned char>(byte);
        if (allowedInPath(c)) {
            out.push_back(byte);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string fileURLString(const std::filesystem::path& path) {
    const std::string native = path.is_absolute() ? path.string() : std::filesystem::absolute(path).string();
    return "file://" + percentEncodedPath(native);
}

std::optional<std::filesystem::path> pathFromFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return std::nullopt;
    }
    std::string_view rest = url.substr(scheme.size());
    // Only the host name is removed, leaving the slash that starts the path; any other host fails
    // the next test.
    if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Done before decoding, so an escaped "%3F" stays in the path as '?'.
    if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // Both hex digits must lie within the text: "%4" at the end is refused.
            if (i + 2 >= rest.size()) return std::nullopt;
            int hi = hexDigitValue(rest[i + 1]);
            int lo = hexDigitValue(rest[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            char decoded = static_cast<char>(hi * 16 + lo);
            if (decoded == 0) return std::nullopt;
            path.push_back(decoded);
            i += 2;
        } else {
            // A path cannot hold NUL, written out or escaped, and the writer could not give it back.
            if (c == 0) return std::nullopt;
            path.push_back(c);
        }
    }
    return std::filesystem::path(path);
}

}  // namespace mirelo
