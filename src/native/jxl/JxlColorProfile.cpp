// The ICC profile of the pixels a libjxl decoder emits.
#include "JxlColorProfile.h"

namespace mirelo::native::jxl {

std::vector<std::uint8_t> dataColorProfile(const JxlDecoder* decoder) {
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS)
        return {};
    std::vector<std::uint8_t> profile(size, 0);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), size) !=
        JXL_DEC_SUCCESS)
        return {};
    return profile;
}

}  // namespace mirelo::native::jxl
