// Separable area-average reduction with fractional pixel coverage at the box edges.
#include "PDFImageScaling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirelo::pdf {
namespace {

// For each target index, the source indices it covers and their shares of it (summing to 1).
struct Coverage {
    // Shrinks an image by averaging the source area under each target pixel. One Coverage for
    // columns and one for rows list the source indices and weights in advance. Each target row
    // then reduces its source rows horizontally, adds them up by row weight, and rounds the sums
    // to bytes. An unchanged size skips all this and only copies and pads.
    std::vector<std::int64_t> first;  // per target: offset into taps
    std::vector<std::int64_t> source;
    std::vector<float> weight;

    // Splits the source evenly and weights each index by its overlap. From 5 to 2 the step is 2.5:
    // target 0 takes indices 0, 1, 2 with weights 0.4, 0.4, 0.2, target 1 takes 2, 3, 4 with 0.2,
    // 0.4, 0.4, and first becomes 0, 3, 6.
    Coverage(std::int64_t from, std::int64_t to) {
        const double step = static_cast<double>(from) / static_cast<double>(to);
        first.reserve(static_cast<std::size_t>(to) + 1);
        for (std::int64_t target = 0; target < to; ++target) {
            first.push_back(static_cast<std::int64_t>(source.size()));
            const double begin = target * step;
            const double end = std::min(static_cast<double>(from), (target + 1) * step);
            const auto low = static_cast<std::int64_t>(std::floor(begin));
            // Capped at the source size, so rounding cannot produce an index past the last pixel.
            const auto high = std::min(from, static_cast<std::int64_t>(std::ceil(end)));
            for (std::int64_t index = low; index < high; ++index) {
                const double overlap = std::min(end, index + 1.0) - std::max(begin, static_cast<double>(index));
                if (overlap <= 0) continue;
                source.push_back(index);
                weight.push_back(static_cast<float>(overlap / (end - begin)));
            }
        }
        // The closing offset lets the last target find its end at first[target + 1], like the
        // others.
        first.push_back(static_cast<std::int64_t>(source.size()));
    }
};

void copyExpanded(const std::uint8_t* pixels, std::size_t count, int components, int outputPixelBytes,
                  std::uint8_t* out) {
    for (std::size_t index = 0; index < count; ++index) {
        for (int channel = 0; channel < components; ++channel) *out++ = *pixels++;
        for (int pad = components; pad < outputPixelBytes; ++pad) *out++ = 0xFF;
    }
}

}  // namespace

Bytes scaleByArea(const std::uint8_t* pixels, std::int64_t width, std::int64_t height, int components,
                  std::int64_t targetWidth, std::int64_t targetHeight, int outputPixelBytes) {
    Bytes output(static_cast<std::size_t>(targetWidth * targetHeight * outputPixelBytes));
    if (targetWidth == width && targetHeight == height) {
        copyExpanded(pixels, static_cast<std::size_t>(width * height), components, outputPixelBytes, output.data());
        return output;
    }
    const Coverage columns(width, targetWidth);
    const Coverage rows(height, targetHeight);
    const auto rowValues = static_cast<std::size_t>(targetWidth * components);
    // Two rows of floats are the only working storage: reduced holds one narrowed source row, sum
    // the target row being built.
    std::vector<float> reduced(rowValues);
    std::vector<float> sum(rowValues);
    const auto sourceStride = static_cast<std::size_t>(width * components);

    for (std::int64_t targetRow = 0; targetRow < targetHeight; ++targetRow) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        // A source row on a boundary belongs to two target rows and is narrowed again for each, as
        // row 2 is when 5 rows become 2.
        for (std::int64_t tap = rows.first[targetRow]; tap < rows.first[targetRow + 1]; ++tap) {
            const std::uint8_t* sourceRow = pixels + static_cast<std::size_t>(rows.source[tap]) * sourceStride;
            const float rowWeight = rows.weight[tap];
            for (std::int64_t column = 0; column < targetWidth; ++column) {
                float* target = reduced.data() + column * components;
                std::fill(target, target + components, 0.0f);
                for (std::int64_t c = columns.first[column]; c < columns.first[column + 1]; ++c) {
                    const std::uint8_t* sample = sourceRow + columns.source[c] * components;
                    const float w = columns.weight[c];
                    for (int channel = 0; channel < components; ++channel) target[channel] += w * sample[channel];
                }
            }
            for (std::size_t index = 0; index < rowValues; ++index) sum[index] += rowWeight * reduced[index];
        }
        std::uint8_t* out = output.data() + static_cast<std::size_t>(targetRow * targetWidth * outputPixelBytes);
        for (std::int64_t column = 0; column < targetWidth; ++column) {
            for (int channel = 0; channel < components; ++channel)
                *out++ = static_cast<std::uint8_t>(std::clamp(sum[column * components + channel] + 0.5f, 0.0f, 255.0f));
            for (int pad = components; pad < outputPixelBytes; ++pad) *out++ = 0xFF;
        }
    }
    return output;
}

}  // namespace mirelo::pdf
