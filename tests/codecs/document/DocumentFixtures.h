// Small multi-frame sources made on the spot: GIFs with giflib, APNGs with the chunk writer, TIFFs with libtiff.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mirelo::testing {

using Bytes = std::vector<std::uint8_t>;

struct FixtureFrame {
    std::uint8_t r, g, b;
    int delayHundredths = 10;
};

// A GIF of solid frames with a stripe each, so that every frame is distinct; no looping block when absent.
Bytes makeGIF(int width, int height, const std::vector<FixtureFrame>& frames, std::optional<int> loopCount);

// An APNG of solid RGBA frames, the first being the default image; delays in hundredths.
Bytes makeAPNG(int width, int height, const std::vector<FixtureFrame>& frames, int playCount);

// A TIFF with one RGB page per frame, all width × height, compressed as asked (libtiff's codes).
Bytes makeTIFF(int width, int height, const std::vector<FixtureFrame>& pages, int compression);

// A grey TIFF (black is zero) of `pages` pages at 8 or 16 bits, its samples varied in both bytes.
Bytes makeGreyTIFF(int width, int height, int pages, int bits);
// The samples of a TIFF's page as stored, with its bits, samples per pixel and photometric interpretation.
struct StoredPage {
    int bits = 0, samplesPerPixel = 0, photometric = -1;
    std::vector<std::uint16_t> samples;
};
std::vector<StoredPage> storedPages(const Bytes& tiff);

}  // namespace mirelo::testing
