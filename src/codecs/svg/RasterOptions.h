// The renderer's settings, made once per process with the system fonts loaded.
#pragma once

namespace mirelo::svg {

struct RasterOptions {
    double dpi = 96;
};

// Thread-safe; the first call loads the system font configuration so later renders share it.
const RasterOptions& rasterOptions();

}  // namespace mirelo::svg
