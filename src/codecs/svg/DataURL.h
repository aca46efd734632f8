// Splitting a data: URL into its lower-cased header and decoded payload.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::svg {

struct DataURL {
    std::string header;  // lower-cased text before the first ","
    std::string_view payload;
    // The header's part before its first ";".
    std::string_view mediaType() const;
    bool isBase64() const;
};

// Nothing when there is no ",".
std::optional<DataURL> splitDataURL(std::string_view url);

// Base64 (characters outside the alphabet skipped) or percent-escaped UTF-8 text; nothing when the payload
// does not decode.
std::optional<std::vector<std::uint8_t>> decodedPayload(const DataURL& url);

}  // namespace mirelo::svg
