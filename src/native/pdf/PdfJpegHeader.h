// Reading a JPEG's frame header, so a DCT image whose stream claims other dimensions is never decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace mirelo::native::pdf {

struct JpegFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t components = 0;
};

// The first frame header (SOFn) before the first scan, or nothing when the data has none.
std::optional<JpegFrame> readJpegFrame(std::span<const std::uint8_t> data);

}  // namespace mirelo::native::pdf
