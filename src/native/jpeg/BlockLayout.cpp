// Blocks per component the way the JPEG frame header implies them.
#include "BlockLayout.h"

namespace mirelo::native::jpeg {

// Sizes each component by its own sampling factor rather than by whole MCUs, which is why
// transformBlocks stops at blocksHigh inside the last MCU row.
FrameLayout frameLayout(std::uint32_t width, std::uint32_t height, bool subsampled) {
    FrameLayout layout;
    layout.width = width;
    layout.height = height;
    layout.subsampled = subsampled;
    const int largest = subsampled ? 2 : 1;
    for (int c = 0; c < 3; ++c) {
        ComponentLayout& component = layout.components[c];
        component.horizontal = component.vertical = (c == 0) ? largest : 1;
        const auto side = static_cast<std::uint64_t>(8 * largest);
        // Rounds up, in 64 bits so the doubled width cannot wrap: subsampled width 17 gives luma
        // (34 + 15) / 16 = 3 blocks and chroma 32 / 16 = 2.
        component.blocksWide = static_cast<std::uint32_t>((std::uint64_t{width} * component.horizontal + side - 1) / side);
        component.blocksHigh = static_cast<std::uint32_t>((std::uint64_t{height} * component.vertical + side - 1) / side);
    }
    return layout;
}

}  // namespace mirelo::native::jpeg
