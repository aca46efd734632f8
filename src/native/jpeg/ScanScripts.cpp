// Three progressive orders: with successive approximation, by bands only, and one AC scan per component.
#include "ScanScripts.h"

#include <array>

#if !defined(MIRELO_JPEG_JPEGLI)

namespace mirelo::native::jpeg {
namespace {

constexpr jpeg_scan_info scan(int components, int first, int last, int high, int low, int only = 0) {
    jpeg_scan_info s{};
    s.comps_in_scan = components;
    for (int i = 0; i < components; ++i) s.component_index[i] = components == 1 ? only : i;
    s.Ss = first;
    s.Se = last;
    s.Ah = high;
    s.Al = low;
    return s;
}

// Coarse DC and AC first, refined by one bit afterwards; pays off on busy images.
constexpr std::array<jpeg_scan_info, 10> refined = {
    scan(3, 0, 0, 0, 1),       scan(1, 1, 5, 0, 2, 0),  scan(1, 1, 63, 0, 1, 2), scan(1, 1, 63, 0, 1, 1),
    scan(1, 6, 63, 0, 2, 0),   scan(1, 1, 63, 2, 1, 0), scan(3, 0, 0, 1, 0),      scan(1, 1, 63, 1, 0, 2),
    scan(1, 1, 63, 1, 0, 1),   scan(1, 1, 63, 1, 0, 0)};

// Full precision per scan; luma split into a low band and the rest, where end-of-block runs get long.
constexpr std::array<jpeg_scan_info, 5> banded = {scan(3, 0, 0, 0, 0), scan(1, 1, 5, 0, 0, 0),
                                                  scan(1, 1, 63, 0, 0, 1), scan(1, 1, 63, 0, 0, 2),
                                                  scan(1, 6, 63, 0, 0, 0)};

// One scan per component after the DC: close to sequential coding, best on smooth images.
constexpr std::array<jpeg_scan_info, 4> perComponent = {scan(3, 0, 0, 0, 0), scan(1, 1, 63, 0, 0, 0),
                                                        scan(1, 1, 63, 0, 0, 1), scan(1, 1, 63, 0, 0, 2)};

}  // namespace

const std::vector<std::span<const jpeg_scan_info>>& progressiveScripts() {
    static const std::vector<std::span<const jpeg_scan_info>> scripts = {refined, banded, perComponent};
    return scripts;
}

}  // namespace mirelo::native::jpeg

#endif
