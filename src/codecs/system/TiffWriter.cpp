// TIFF pages written into a growing buffer through libtiff's client interface. Premultiplied pixels are
// stored as they are, as associated alpha; an opaque image drops its alpha channel; 16-bit stays 16-bit.
#include "TiffWriter.h"

#include "WriterProperties.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Iptc.h"
#include "mirelo/imaging/TiffMemory.h"
#include "mirelo/imaging/Xmp.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace mirelo::writers {
namespace {

using imaging::TiffHandle;

CodecError finalizeFailed() { return CodecError::encodingFailed("finalize tiff"); }

void set(bool ok) {
    if (!ok) throw finalizeFailed();
}

// How one page is laid out in the file.
struct PageLayout {
    std::uint16_t samples = 3;
    std::uint16_t bits = 8;
    bool alpha = false;
    bool grey = false;
};

// Whether every pixel of an RGB image has equal red, green and blue samples.
bool isNeutral(const Bitmap& image) {
    const bool wide = image.layout() == PixelLayout::rgba16Premultiplied;
    const std::size_t step = image.bytesPerPixel(), sample = wide ? 2 : 1;
    for (std::int64_t y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        for (std::int64_t x = 0; x < image.width(); ++x, p += step)
            if (std::memcmp(p, p + sample, sample) != 0 || std::memcmp(p, p + 2 * sample, sample) != 0) return false;
    }
    return true;
}

// An opaque sRGB page of neutral pixels (a grey source, read as RGB) is stored as grey at its depth: grey without
// a profile is read as sRGB's greys, so nothing changes but the size. Other RGB spaces keep their profile.
PageLayout layoutOf(const Bitmap& image) {
    const auto opaqueLayout = [&](std::uint16_t bits) {
        const bool grey = image.colorSpace() == ColorSpace::sRGB() && isNeutral(image);
        return grey ? PageLayout{1, bits, false, true} : PageLayout{3, bits, false, false};
    };
    switch (image.layout()) {
        case PixelLayout::grey8: return {1, 8, false, true};
        case PixelLayout::rgbx8: return opaqueLayout(8);
        case PixelLayout::rgba8Premultiplied:
            return hasNonOpaquePixel(image) ? PageLayout{4, 8, true, false} : opaqueLayout(8);
        case PixelLayout::rgba16Premultiplied:
            return hasNonOpaquePixel(image) ? PageLayout{4, 16, true, false} : opaqueLayout(16);
    }
    return {};
}

// A carried XMP packet (tag 700) and IPTC records (tag 33723), updated for the page as stored.
void writeCarriedMetadata(TIFF* tiff, const Bitmap& image, const PropertyMap& properties) {
    const std::int64_t o = orientation(properties);
    const std::string xmp = xmp::carriedPacket(properties, {o, image.width(), image.height()});
    if (!xmp.empty() && xmp.size() <= std::numeric_limits<std::uint32_t>::max())
        set(TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(xmp.size()), xmp.data()));
    const bool turned = o >= 5 && o <= 8;
    auto records = iptc::carriedRecords(properties, turned ? image.height() : image.width(),
                                        turned ? image.width() : image.height());
    if (!records || records->size() > std::numeric_limits<std::uint32_t>::max() - 3) return;
    // libtiff declares the tag as bytes in some versions and as longs in others; longs take the records
    // whole, padded to a multiple of four bytes, in memory order, which is the order of a file of its own.
    const TIFFField* field = TIFFFieldWithTag(tiff, TIFFTAG_RICHTIFFIPTC);
    if (field && TIFFFieldDataType(field) == TIFF_LONG) {
        records->resize((records->size() + 3) / 4 * 4, 0);
        std::vector<std::uint32_t> longs(records->size() / 4);
        std::memcpy(longs.data(), records->data(), records->size());
        set(TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(longs.size()), longs.data()));
    } else {
        set(TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(records->size()), records->data()));
    }
}

void writeTags(TIFF* tiff, const Bitmap& image, const PageLayout& layout, const PropertyMap& properties) {
    set(TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width())));
    set(TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height())));
    set(TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits));
    set(TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples));
    set(TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
    set(TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG));
    set(TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW));
    set(TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL));
    set(TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(orientation(properties))));
    if (layout.alpha) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        set(TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra));
    }
    if (auto dpi = resolution(properties)) {
        set(TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dpi->x)));
        set(TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dpi->y)));
        set(TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, dpi->unit));
    }
    for (const auto& [tag, text] : tiffTexts(properties)) set(TIFFSetField(tiff, tag, text.c_str()));
    // A grey page takes only a grey profile: an RGB one would not describe its single sample.
    const bool profileFits = !layout.grey || image.colorSpace().model() == ColorSpace::Model::monochrome;
    const auto icc = profileFits ? image.colorSpace().iccData() : std::nullopt;
    if (icc && !icc->empty() && icc->size() <= std::numeric_limits<std::uint32_t>::max())
        set(TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc->size()), icc->data()));
    writeCarriedMetadata(tiff, image, properties);
}

// Copies rows into strips (the predictor encodes its input in place, so the bitmap is never handed over).
void writePixels(TIFF* tiff, const Bitmap& image, const PageLayout& layout) {
    const std::size_t sampleBytes = layout.bits / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * layout.samples * sampleBytes;
    const std::uint32_t rowsPerStrip =
        static_cast<std::uint32_t>(std::clamp<std::size_t>((256u << 10) / rowBytes, 1, static_cast<std::size_t>(image.height())));
    set(TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip));
    ByteString strip(rowBytes * rowsPerStrip);
    const std::size_t pixelBytes = image.bytesPerPixel();
    std::uint32_t stripIndex = 0;
    for (std::int64_t y0 = 0; y0 < image.height(); y0 += rowsPerStrip, ++stripIndex) {
        const std::int64_t rows = std::min<std::int64_t>(rowsPerStrip, image.height() - y0);
        for (std::int64_t r = 0; r < rows; ++r) {
            const std::uint8_t* s = image.row(y0 + r);
            std::uint8_t* d = strip.data() + static_cast<std::size_t>(r) * rowBytes;
            if (layout.samples * sampleBytes == pixelBytes) {
                std::memcpy(d, s, rowBytes);
                continue;
            }
            // Four samples in memory, three (or, for neutral pixels, one) in the file.
            const std::size_t keep = layout.samples * sampleBytes;
            for (std::int64_t x = 0; x < image.width(); ++x, s += pixelBytes, d += keep) std::memcpy(d, s, keep);
        }
        if (TIFFWriteEncodedStrip(tiff, stripIndex, strip.data(), static_cast<tmsize_t>(rows * rowBytes)) < 0)
            throw finalizeFailed();
    }
}

void writePage(TIFF* tiff, const SystemFrame& frame) {
    const Bitmap* image = &frame.image;
    // Pixels outside RGB and grey spaces are drawn into sRGB first.
    std::optional<Bitmap> inSRGB;
    const auto model = image->colorSpace().model();
    const bool greyOK = image->layout() == PixelLayout::grey8 && model == ColorSpace::Model::monochrome;
    if (!greyOK && model != ColorSpace::Model::rgb) {
        inSRGB.emplace(converted(*image, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB()));
        image = &*inSRGB;
    }
    const PageLayout layout = layoutOf(*image);
    writeTags(tiff, *image, layout, frame.properties);
    writePixels(tiff, *image, layout);
    set(TIFFWriteDirectory(tiff));
}

}  // namespace

ByteString writeTIFF(std::span<const SystemFrame> frames) {
    if (frames.empty()) throw CodecError::encodingFailed("destination creation");
    ByteString bytes;
    imaging::TiffMemoryFile file{{}, &bytes};
    TiffHandle tiff = imaging::openTiffWriter(file);
    if (!tiff) throw CodecError::encodingFailed("destination creation");
    for (const SystemFrame& frame : frames) writePage(tiff.get(), frame);
    // Closing flushes the last directory; the buffer is complete only afterwards.
    if (!TIFFFlush(tiff.get())) throw finalizeFailed();
    tiff.reset();
    return bytes;
}

}  // namespace mirelo::writers
