// Layout changes, colour conversion (lcms2) and source-over compositing between bitmaps.
#include "mirelo/imaging/Drawing.h"

#include "bitmap/LcmsProfile.h"
#include "mirelo/core/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mirelo {
namespace {

bool rgbFamily(PixelLayout layout) { return layout != PixelLayout::grey8; }

cmsUInt32Number lcmsFormat(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::rgba8Premultiplied: return TYPE_RGBA_8_PREMUL;
        case PixelLayout::rgba16Premultiplied: return TYPE_RGBA_16_PREMUL;
        case PixelLayout::rgbx8: return TYPE_RGBA_8;
        case PixelLayout::grey8: return TYPE_GRAY_8;
    }
    return TYPE_RGBA_8;
}

// Moves one row of w pixels between layouts without touching colour; grey is spread to R, G and B.
void relayoutRow(const std::uint8_t* s, PixelLayout a, std::uint8_t* d, PixelLayout b, std::size_t w) {
    if (a == b) {
        std::memcpy(d, s, w * bytesPerPixel(a));
    } else if (a == PixelLayout::rgba16Premultiplied) {
        const auto* s16 = reinterpret_cast<const std::uint16_t*>(s);
        for (std::size_t x = 0; x < w; ++x) {
            auto to8 = [](std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); };
            if (b == PixelLayout::grey8) {
                d[x] = to8(
                    static_cast<std::uint16_t>((s16[4 * x] * 77u + s16[4 * x + 1] * 150u + s16[4 * x + 2] * 29u) >> 8));
            } else {
                for (int c = 0; c < 3; ++c) d[4 * x + c] = to8(s16[4 * x + c]);
                d[4 * x + 3] = b == PixelLayout::rgbx8 ? 255 : to8(s16[4 * x + 3]);
            }
        }
    } else if (b == PixelLayout::rgba16Premultiplied) {
        auto* d16 = reinterpret_cast<std::uint16_t*>(d);
        for (std::size_t x = 0; x < w; ++x) {
            if (a == PixelLayout::grey8) {
                d16[4 * x] = d16[4 * x + 1] = d16[4 * x + 2] = static_cast<std::uint16_t>(s[x] * 257u);
                d16[4 * x + 3] = 65535;
            } else {
                for (int c = 0; c < 3; ++c) d16[4 * x + c] = static_cast<std::uint16_t>(s[4 * x + c] * 257u);
                d16[4 * x + 3] = a == PixelLayout::rgbx8 ? 65535 : static_cast<std::uint16_t>(s[4 * x + 3] * 257u);
            }
        }
    } else if (a == PixelLayout::grey8) {
        for (std::size_t x = 0; x < w; ++x) {
            d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = s[x];
            d[4 * x + 3] = 255;
        }
    } else if (b == PixelLayout::grey8) {
        for (std::size_t x = 0; x < w; ++x)
            d[x] = static_cast<std::uint8_t>((s[4 * x] * 77u + s[4 * x + 1] * 150u + s[4 * x + 2] * 29u + 128u) >> 8);
    } else {
        // Between rgba8 and rgbx8: the alpha byte becomes opaque or stays as it is.
        for (std::size_t x = 0; x < w; ++x) {
            std::memcpy(d + 4 * x, s + 4 * x, 3);
            d[4 * x + 3] = b == PixelLayout::rgbx8 || a == PixelLayout::rgbx8 ? 255 : s[4 * x + 3];
        }
    }
}

// Sample pixels of a layout: every grey level and a lattice of 33 levels a channel (steps of 8 and 255),
// opaque. Two profiles that map all of them onto themselves describe the same space.
std::vector<std::uint16_t> identityProbe(PixelLayout layout, std::size_t& count) {
    std::vector<std::uint16_t> values;
    const auto level = [](int i) { return std::min(255, i * 8); };
    if (layout == PixelLayout::grey8) {
        for (int v = 0; v < 256; ++v) values.push_back(static_cast<std::uint16_t>(v));
        count = values.size();
        return values;
    }
    for (int v = 0; v < 256; ++v)
        values.insert(values.end(), {std::uint16_t(v), std::uint16_t(v), std::uint16_t(v), 255});
    for (int r = 0; r <= 32; ++r)
        for (int g = 0; g <= 32; ++g)
            for (int b = 0; b <= 32; ++b)
                values.insert(values.end(),
                              {std::uint16_t(level(r)), std::uint16_t(level(g)), std::uint16_t(level(b)), 255});
    count = values.size() / 4;
    return values;
}

// Whether the transform leaves every probe pixel as it is, in the layout's own sample size.
bool isIdentity(cmsHTRANSFORM transform, PixelLayout layout) {
    std::size_t count = 0;
    const std::vector<std::uint16_t> probe = identityProbe(layout, count);
    const bool wide = layout == PixelLayout::rgba16Premultiplied;
    std::vector<std::uint8_t> in;
    if (wide) {
        in.resize(probe.size() * 2);
        for (std::size_t i = 0; i < probe.size(); ++i) {
            const std::uint16_t v = static_cast<std::uint16_t>(probe[i] * 257u);
            std::memcpy(in.data() + 2 * i, &v, 2);
        }
    } else {
        in.assign(probe.begin(), probe.end());
    }
    std::vector<std::uint8_t> out(in.size());
    cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(count));
    return out == in;
}

ColorSpace usable(const ColorSpace& space, PixelLayout layout) {
    const bool wantsRGB = rgbFamily(layout);
    if (wantsRGB && space.model() == ColorSpace::Model::rgb) return space;
    if (!wantsRGB && space.model() == ColorSpace::Model::monochrome) return space;
    return wantsRGB ? ColorSpace::sRGB() : ColorSpace::deviceGray();
}

// The rows of one bitmap in another layout and space, made one at a time, so that a caller that uses
// each row once (compositing) never holds a whole converted frame.
class RowConversion {
public:
    RowConversion(const Bitmap& image, PixelLayout layout, const ColorSpace& requested)
        : image_(image), layout_(layout), target_(usable(requested, layout)) {
        const ColorSpace source = usable(image.colorSpace(), image.layout());
        if (source == target_) return;
        // RGB into grey keeps the plain luma; within one family, and from grey into RGB, profiles convert.
        fromGrey_ = image.layout() == PixelLayout::grey8 && rgbFamily(layout);
        if (!fromGrey_ && rgbFamily(layout) != rgbFamily(image.layout())) return;
        auto from = imaging::openProfile(source);
        auto to = imaging::openProfile(target_);
        if (!from || !to) return;
        const cmsUInt32Number format = lcmsFormat(layout);
        const cmsUInt32Number flags = fromGrey_ || layout == PixelLayout::grey8 ? 0 : cmsFLAGS_COPY_ALPHA;
        transform_.reset(cmsCreateTransformTHR(nullptr, from.get(), fromGrey_ ? TYPE_GRAY_8 : format, to.get(), format,
                                               INTENT_PERCEPTUAL, flags | cmsFLAGS_NOCACHE));
        // Two profiles of one space (an embedded sRGB profile and the built-in one, say) would cost a
        // whole pass over the frame that changes nothing; a few thousand probe pixels decide it first.
        if (transform_ && !fromGrey_ && isIdentity(transform_.get(), layout)) transform_.reset();
    }

    const ColorSpace& target() const { return target_; }

    // Row y of the image, converted, into `out` (width x the layout's bytes per pixel).
    void convert(std::int64_t y, std::uint8_t* out) const {
        const auto w = static_cast<std::size_t>(image_.width());
        relayoutRow(image_.row(y), image_.layout(), out, layout_, w);  // also sets alpha opaque from grey
        if (!transform_) return;
        // From grey, lcms reads the one channel and writes three, leaving the alpha set above.
        cmsDoTransform(transform_.get(), fromGrey_ ? image_.row(y) : out, out, static_cast<cmsUInt32Number>(w));
    }

private:
    const Bitmap& image_;
    PixelLayout layout_;
    ColorSpace target_;
    bool fromGrey_ = false;
    imaging::LcmsTransform transform_;
};

}  // namespace

Bitmap converted(const Bitmap& image, PixelLayout layout, const ColorSpace& requested) {
    const RowConversion conversion(image, layout, requested);
    Bitmap out(image.width(), image.height(), layout, conversion.target());
    for (std::int64_t y = 0; y < image.height(); ++y) conversion.convert(y, out.row(y));
    return out;
}

void fill(Bitmap& canvas, RGBAColor color) {
    auto clamp01 = [](double v) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0); };
    const double a = clamp01(color.alpha);
    const double rgb[3] = {clamp01(color.red) * a, clamp01(color.green) * a, clamp01(color.blue) * a};
    const auto w = static_cast<std::size_t>(canvas.width());
    if (canvas.layout() == PixelLayout::rgba16Premultiplied) {
        std::uint16_t px[4];
        for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint16_t>(std::lround(rgb[c] * 65535));
        px[3] = static_cast<std::uint16_t>(std::lround(a * 65535));
        for (std::int64_t y = 0; y < canvas.height(); ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(canvas.row(y));
            for (std::size_t x = 0; x < w; ++x) std::memcpy(row + 4 * x, px, sizeof px);
        }
        return;
    }
    if (canvas.layout() == PixelLayout::grey8) {
        const auto g = static_cast<std::uint8_t>(std::lround((rgb[0] * 0.299 + rgb[1] * 0.587 + rgb[2] * 0.114) * 255));
        for (std::int64_t y = 0; y < canvas.height(); ++y) std::memset(canvas.row(y), g, w);
        return;
    }
    std::uint8_t px[4];
    for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(std::lround(rgb[c] * 255));
    px[3] = canvas.layout() == PixelLayout::rgbx8 ? 255 : static_cast<std::uint8_t>(std::lround(a * 255));
    for (std::int64_t y = 0; y < canvas.height(); ++y) {
        std::uint8_t* row = canvas.row(y);
        for (std::size_t x = 0; x < w; ++x) std::memcpy(row + 4 * x, px, 4);
    }
}

void drawOver(Bitmap& canvas, const Bitmap& image) {
    if (image.width() != canvas.width() || image.height() != canvas.height()) throw CodecError::invalidSize();
    // Keep the image's alpha through the conversion even when the canvas has none.
    const PixelLayout working = canvas.layout() == PixelLayout::rgba16Premultiplied ? PixelLayout::rgba16Premultiplied
                                                                                    : PixelLayout::rgba8Premultiplied;
    const ColorSpace canvasSpace = canvas.layout() == PixelLayout::grey8 ? ColorSpace::sRGB() : canvas.colorSpace();
    // One converted row at a time: compositing never holds a second whole frame.
    const RowConversion conversion(image, working, canvasSpace);
    const auto w = static_cast<std::size_t>(canvas.width());
    std::vector<std::uint8_t> converted(w * bytesPerPixel(working));
    for (std::int64_t y = 0; y < canvas.height(); ++y) {
        conversion.convert(y, converted.data());
        const std::uint8_t* s = converted.data();
        std::uint8_t* d = canvas.row(y);
        if (working == PixelLayout::rgba16Premultiplied) {
            const auto* s16 = reinterpret_cast<const std::uint16_t*>(s);
            auto* d16 = reinterpret_cast<std::uint16_t*>(d);
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint32_t keep = 65535u - s16[4 * x + 3];
                for (int c = 0; c < 4; ++c)
                    d16[4 * x + c] =
                        static_cast<std::uint16_t>(s16[4 * x + c] + (d16[4 * x + c] * keep + 32767u) / 65535u);
            }
        } else if (canvas.layout() == PixelLayout::grey8) {
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint32_t keep = 255u - s[4 * x + 3];
                const std::uint32_t g = (s[4 * x] * 77u + s[4 * x + 1] * 150u + s[4 * x + 2] * 29u + 128u) >> 8;
                d[x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, g + (d[x] * keep + 127u) / 255u));
            }
        } else {
            const bool opaque = canvas.layout() == PixelLayout::rgbx8;
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint32_t keep = 255u - s[4 * x + 3];
                for (int c = 0; c < 3; ++c)
                    d[4 * x + c] = static_cast<std::uint8_t>(s[4 * x + c] + (d[4 * x + c] * keep + 127u) / 255u);
                d[4 * x + 3] =
                    opaque ? 255 : static_cast<std::uint8_t>(s[4 * x + 3] + (d[4 * x + 3] * keep + 127u) / 255u);
            }
        }
    }
}

}  // namespace mirelo
