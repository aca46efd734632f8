// The visibility of the chroma detail 4:2:0 sampling averages away, region by region.
#include "ChromaDetail.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirelo::native::jpeg {
namespace {

constexpr std::uint32_t regionSide = 16;

struct Ycc {
    float y, cb, cr;
};

Ycc yccOf(const std::uint8_t* p) {
    const float r = p[0], g = p[1], b = p[2];
    return {0.299f * r + 0.587f * g + 0.114f * b, -0.168736f * r - 0.331264f * g + 0.5f * b,
            0.5f * r - 0.418688f * g - 0.081312f * b};
}

// Squared errors of one region row's cells, summed per region.
struct RegionSums {
    double redGreen = 0;  // squared R-G error of the cells' averaged chroma
    double luma = 0;      // squared luma deviation from the cell mean
    std::uint32_t samples = 0;
};

void addCell(const std::uint8_t* top, const std::uint8_t* bottom, RegionSums& sums) {
    const Ycc cell[4] = {yccOf(top), yccOf(top + 4), yccOf(bottom), yccOf(bottom + 4)};
    float my = 0, mb = 0, mr = 0;
    for (const Ycc& c : cell) {
        my += c.y;
        mb += c.cb;
        mr += c.cr;
    }
    my *= 0.25f;
    mb *= 0.25f;
    mr *= 0.25f;
    for (const Ycc& c : cell) {
        // R - G of the reconstruction moves by 0.344 dCb + 2.116 dCr when Cb and Cr are replaced by
        // their means: the opponent channel the eye resolves finest.
        const float redGreen = 0.344136f * (c.cb - mb) + 2.116f * (c.cr - mr);
        sums.redGreen += redGreen * redGreen;
        sums.luma += (c.y - my) * (c.y - my);
    }
    sums.samples += 4;
}

}  // namespace

float chromaLossVisibility(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride) {
    const std::uint32_t regionsWide = (width / 2 * 2 + regionSide - 1) / regionSide;
    double norm = 0;
    std::size_t regions = 0;
    std::vector<RegionSums> row(regionsWide);
    for (std::uint32_t top = 0; top + 1 < height; top += regionSide) {
        std::fill(row.begin(), row.end(), RegionSums{});
        for (std::uint32_t y = top; y + 1 < height && y < top + regionSide; y += 2) {
            const std::uint8_t* upper = pixels + stride * y;
            const std::uint8_t* lower = upper + stride;
            for (std::uint32_t x = 0; x + 1 < width; x += 2) addCell(upper + 4 * x, lower + 4 * x, row[x / regionSide]);
        }
        for (const RegionSums& r : row) {
            if (r.samples == 0) continue;
            const double error = std::sqrt(r.redGreen / r.samples);
            const double masking = 4.0 + 0.1 * std::sqrt(r.luma / r.samples);
            norm += std::pow(error / masking, 16.0);
            ++regions;
        }
    }
    return regions == 0 ? 0.0f : static_cast<float>(std::pow(norm / static_cast<double>(regions), 1.0 / 16.0));
}

}  // namespace mirelo::native::jpeg
