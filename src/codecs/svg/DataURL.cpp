// data: URL headers and payload decoding.
#include "DataURL.h"

#include "mirelo/platform/Base64.h"
#include "TextRules.h"
#include "mirelo/platform/Utf8.h"
#include "mirelo/core/Text.h"

namespace mirelo::svg {
namespace {

// Every "%" must start two hexadecimal digits and the result must be UTF-8 text.
std::optional<std::vector<std::uint8_t>> percentDecoded(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(static_cast<std::uint8_t>(text[i]));
            continue;
        }
        // Both digits must exist: "%41" passes with i = 0 and size 3, while a trailing "%4" is
        // refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    // Checked on the finished bytes, since one character can be spread over several escapes, as in
    // "%C3%A9".
    if (!utf8::isValid(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()))) return std::nullopt;
    return out;
}

}  // namespace

std::string_view DataURL::mediaType() const {
    const std::string_view view(header);
    // Without a ";" find gives npos and the whole header is returned. The view points into header,
    // so it must not outlive this object.
    return view.substr(0, view.find(';'));
}

bool DataURL::isBase64() const {
    return std::string_view(header).ends_with(";base64");
}

std::optional<DataURL> splitDataURL(std::string_view url) {
    const std::size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // Only the header is lower-cased and copied, because letter case carries data in Base64. The
    // payload is a view into the caller's text, which must outlive the result.
    return DataURL{asciiLowered(url.substr(0, comma)), url.substr(comma + 1)};
}

std::optional<std::vector<std::uint8_t>> decodedPayload(const DataURL& url) {
    if (url.isBase64()) return base64DecodeLenient(url.payload);
    return percentDecoded(url.payload);
}

}  // namespace mirelo::svg
