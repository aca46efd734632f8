// Path resolution and Unicode-aware comparison for the folder scan, on utf8proc.
#include "import/PathRules.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

namespace mirelo::app::paths {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

std::optional<std::string> mapped(std::string_view text, utf8proc_option_t options) {
    utf8proc_uint8_t* out = nullptr;
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                     static_cast<utf8proc_ssize_t>(text.size()), &out, options);
    std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(out);
    if (length < 0 || !owned) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(owned.get()), static_cast<std::size_t>(length));
}

constexpr auto composeOptions = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);

}  // namespace

std::string composed(std::string_view text) {
    if (text.empty()) return {};
    return mapped(text, composeOptions).value_or(std::string(text));
}

std::string composedLowercase(std::string_view text) {
    const std::string first = composed(text);
    std::string lowered;
    lowered.reserve(first.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(first.data());
    utf8proc_ssize_t offset = 0;
    const auto size = static_cast<utf8proc_ssize_t>(first.size());
    while (offset < size) {
        utf8proc_int32_t codePoint = 0;
        const auto read = utf8proc_iterate(bytes + offset, size - offset, &codePoint);
        if (read <= 0) return first;  // not UTF-8: compare the bytes as they are
        offset += read;
        utf8proc_uint8_t encoded[4];
        const auto written = utf8proc_encode_char(utf8proc_tolower(codePoint), encoded);
        lowered.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    }
    return composed(lowered);
}

std::filesystem::path standardised(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    std::filesystem::path normal = absolute.lexically_normal();
    // "/a/b/" and "/a/b" name the same folder; only the root keeps its separator.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

std::filesystem::path resolvedForm(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(standardised(path), ec);
    if (ec) return standardised(path);
    return standardised(resolved);
}

std::string key(const std::filesystem::path& path) { return path.native(); }

Components components(const std::filesystem::path& path) {
    Components result;
    for (const auto& part : path) {
        const std::string& text = part.native();
        if (text.empty() || text == ".") continue;
        result.push_back(text);
    }
    return result;
}

bool liesInside(const Components& inner, const Components& outer) {
    if (outer.size() > inner.size()) return false;
    for (std::size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i]) return false;
    return true;
}

}  // namespace mirelo::app::paths
