// The progressive order: DC first, then each component's AC at full precision, luma split in two bands.
#include "ScanScripts.h"

#include <array>

#if !defined(MIRELO_JPEG_JPEGLI)

namespace mirelo::native::jpeg {
namespace {

constexpr jpeg_scan_info scan(int components, int first, int last, int only = 0) {
    jpeg_scan_info s{};
    s.comps_in_scan = components;
    for (int i = 0; i < components; ++i) s.component_index[i] = components == 1 ? only : i;
    s.Ss = first;
    s.Se = last;
    return s;
}

// Luma's low band gets a scan of its own, so that the end-of-block runs of its high band grow long.
// Measured on the training photos against a script with successive approximation and one with a
// single AC scan per component, written side by side: this one was the smallest or within 0.5% of it
// at every level, and writing only one script saves two thirds of the entropy coder's time.
constexpr std::array<jpeg_scan_info, 5> banded = {scan(3, 0, 0), scan(1, 1, 5, 0), scan(1, 1, 63, 1),
                                                  scan(1, 1, 63, 2), scan(1, 6, 63, 0)};

}  // namespace

std::span<const jpeg_scan_info> progressiveScript() { return banded; }

}  // namespace mirelo::native::jpeg

#endif
