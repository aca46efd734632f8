// JPEG reading on libjpeg-turbo: markers (EXIF and XMP APP1, ICC APP2, IPTC APP13), grey, RGB, CMYK and YCCK.
#include "source/JpegDecompressor.h"
#include "source/SourceReader.h"

#include "bitmap/LcmsProfile.h"
#include "mirelo/core/Format.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Iptc.h"
#include "mirelo/imaging/Xmp.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace mirelo::imaging {
namespace {

using namespace jpeg;

// Compares by the prefix's stored length, so NUL bytes inside a marker prefix count as part of it.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Keeps its own copy of the file, so the caller's bytes may go away after construction. open()
// must succeed before anything else is called: it fills the header and metadata fields, which the
// const methods then only read. Pixels are not cached; each frame() call decodes again from data_.
class JpegReader final : public SourceReader {
public:
    explicit JpegReader(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    bool open() {
        Decompressor d;
        // This also succeeds for a side beyond libjpeg's bound, with the size set but no
        // components. Such a file opens and reports its size, and the size check in frame() deals
        // with it.
        if (!readHeader(d, data_, header_)) return false;
        // Photoshop resources larger than one segment continue in the next APP13.
        ByteString resources;
        // The list holds just the APP1, APP2 and APP13 markers that readHeader asked libjpeg to
        // save. For EXIF and XMP the first packet with content wins; APP13 bodies are joined in
        // file order, because one resource may run across several segments.
        for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next) {
            std::span<const std::uint8_t> body(m->data, m->data_length);
            // The six prefix bytes are dropped, so exif_ starts at the data behind them. Requiring
            // more than six bytes keeps an empty packet from being taken.
            if (m->marker == JPEG_APP0 + 1 && startsWith(body, exif::app1Prefix) && body.size() > 6 && exif_.empty())
                exif_.assign(body.begin() + 6, body.end());
            if (m->marker == JPEG_APP0 + 1 && startsWith(body, xmp::app1Prefix) && xmp_.empty())
                xmp_.assign(body.begin() + xmp::app1Prefix.size(), body.end());
            if (m->marker == JPEG_APP0 + 13 && startsWith(body, iptc::app13Prefix))
                resources.insert(resources.end(), body.begin() + iptc::app13Prefix.size(), body.end());
        }
        iptc_ = iptc::fromImageResources(resources).value_or(ByteString{});
        JOCTET* icc = nullptr;
        unsigned int iccLength = 0;
        // The jump buffer must be set again, because the one set inside readHeader belongs to a
        // call that has returned. A libjpeg error here costs only the profile: icc_ stays empty
        // and the file still opens.
        if (setjmp(d.errors.jump) == 0 && jpeg_read_icc_profile(&d.info, &icc, &iccLength) && icc) {
            icc_.assign(icc, icc + iccLength);
        }
        // libjpeg allocates the joined profile with malloc and leaves it to the caller to free.
        std::free(icc);
        return true;
    }

    std::string_view type() const override { return "public.jpeg"; }
    bool complete() const override { return true; }
    std::int64_t frameCount() const override { return 1; }

    // The index is ignored, as a JPEG has one frame.
    PropertyMap frameProperties(std::int64_t) const override {
        PropertyMap p;
        setPixelSize(p, header_.width, header_.height);
        p[std::string(property::depth)] = std::int64_t{8};
        const bool cmyk = header_.colorSpace == JCS_CMYK || header_.colorSpace == JCS_YCCK;
        p[std::string(property::colorModel)] = header_.components == 1 ? "Gray" : cmyk ? "CMYK" : "RGB";
        if (auto space = ColorSpace::fromICC(icc_); space && space->name())
            p[std::string(property::profileName)] = *space->name();
        // Without a JFIF marker the density fields hold libjpeg's defaults rather than values from
        // the file, so they are not reported.
        if (header_.jfif) {
            PropertyMap jfif;
            jfif["DensityUnit"] = header_.densityUnit;
            jfif["XDensity"] = header_.xDensity;
            jfif["YDensity"] = header_.yDensity;
            p[std::string(property::jfifDictionary)] = std::move(jfif);
            // Unit 1 is dots per inch and unit 2 dots per centimetre; 118 per centimetre becomes
            // 118 × 2.54 = 299.72 dpi. Unit 0 gives only an aspect ratio, so no dpi is set.
            if (header_.densityUnit == 1 || header_.densityUnit == 2) {
                const double scale = header_.densityUnit == 2 ? 2.54 : 1.0;
                p[std::string(property::dpiWidth)] = header_.xDensity * scale;
                p[std::string(property::dpiHeight)] = header_.yDensity * scale;
            }
        }
        if (!exif_.empty()) exif::merge(p, exif_);
        xmp::store(p, xmp_);
        if (!iptc_.empty()) p[std::string(property::iptcData)] = iptc_;
        return p;
    }

    Bitmap frame(std::int64_t) const override {
        // The size is checked before the pixel buffer is allocated from it.
        checkImageSize(header_.width, header_.height, JPEG_MAX_DIMENSION, PixelLimits::maxPixels);
        Decompressor d;
        Header again;
        // The decompressor used by open() is gone, so the header is read again to bring a new one
        // to the point where decodeRows can start.
        if (!readHeader(d, data_, again)) throw CodecError::invalidInput();
        const bool grey = header_.components == 1;
        const bool cmyk = header_.colorSpace == JCS_CMYK || header_.colorSpace == JCS_YCCK;
        const PixelLayout layout = grey ? PixelLayout::grey8 : PixelLayout::rgbx8;
        std::optional<ColorSpace> embedded = ColorSpace::fromICC(icc_);
        ColorSpace space = grey ? ColorSpace::deviceGray() : ColorSpace::sRGB();
        // A profile is attached only when its model fits the pixels being returned. A CMYK profile
        // never fits, so those images are labelled sRGB, and convertCMYK uses the profile to get
        // there.
        if (embedded && embedded->model() == (grey ? ColorSpace::Model::monochrome : ColorSpace::Model::rgb)) space = *embedded;
        // CMYK and RGBX both take four bytes per pixel, which lets convertCMYK reuse the same
        // buffer. A row 100 pixels wide takes 400 bytes, or 100 in grey.
        const std::size_t stride = static_cast<std::size_t>(header_.width) * (grey ? 1 : 4);
        ByteString pixels(stride * static_cast<std::size_t>(header_.height));
        // libjpeg converts YCCK to CMYK but has no conversion from either to RGB, so that step is
        // left to convertCMYK.
        const J_COLOR_SPACE out = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_RGBX;
        if (!decodeRows(d, out, pixels.data(), stride)) throw CodecError::invalidInput();
        if (cmyk) convertCMYK(pixels, embedded);
        return Bitmap(header_.width, header_.height, layout, space, stride, std::move(pixels));
    }

private:
    // CMYK comes out of libjpeg as stored: Adobe files keep inverted values. Convert in place to RGBX.
    void convertCMYK(ByteString& pixels, const std::optional<ColorSpace>& embedded) const {
        // With a usable CMYK profile, Little CMS does the conversion. If either profile or the
        // transform cannot be made, control falls through to the plain formula below.
        if (embedded && embedded->model() == ColorSpace::Model::cmyk) {
            auto source = openProfile(*embedded);
            auto target = openProfile(ColorSpace::sRGB());
            if (source && target) {
                // The REV type tells Little CMS that 255 means no ink, which is how Adobe files
                // store their values.
                const cmsUInt32Number in = header_.adobe ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
                LcmsTransform transform(cmsCreateTransformTHR(nullptr, source.get(), in, target.get(), TYPE_RGBA_8,
                                                              INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
                if (transform) {
                    const std::size_t count = pixels.size() / 4;
                    // The result goes to a second buffer, so pixels is still unconverted if the
                    // transform could not be created.
                    ByteString rgb(pixels.size(), 255);
                    cmsDoTransform(transform.get(), pixels.data(), rgb.data(), static_cast<cmsUInt32Number>(count));
                    for (std::size_t i = 0; i < count; ++i) rgb[4 * i + 3] = 255;
                    pixels = std::move(rgb);
                    return;
                }
            }
        }
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            std::uint32_t c = pixels[i], m = pixels[i + 1], y = pixels[i + 2], k = pixels[i + 3];
            // Brings both kinds to the inverted form, where 255 means no ink, so that one formula
            // serves them.
            if (!header_.adobe) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            // Each colour is scaled by the remaining black, with 127 added to round to nearest.
            // For a stored non-Adobe c = 0 and k = 127, the inverted values are 255 and 128, and
            // (255 × 128 + 127) / 255 gives a red of 128.
            pixels[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
            pixels[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            pixels[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
            pixels[i + 3] = 255;
        }
    }

    ByteString data_;
    // Set once by open(). Its adobe flag also decides how convertCMYK reads the ink values.
    Header header_;
    ByteString exif_;
    ByteString xmp_;
    ByteString iptc_;
    ByteString icc_;
};

}  // namespace

// Grey is the cheapest output; libjpeg turns CMYK and YCCK into nothing but CMYK. Scans are not counted
// here: the check has always let a long progressive file through.
bool jpegDecodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits) {
    Decompressor d(ScanCount::unlimited);
    Header header;
    // Markers are skipped because the answer depends on the pixels alone.
    if (!readHeader(d, data, header, Markers::skipped)) return false;
    // A header libjpeg stopped at (a side beyond its own bound) has no components: no image to decode.
    if (header.components == 0 || !limits.allows(header.width, header.height)) return false;
    const bool cmyk = header.colorSpace == JCS_CMYK || header.colorSpace == JCS_YCCK;
    // One row is enough: the stride of 0 passed below makes every decoded row overwrite the last.
    // Limits are checked first, since the width sets this allocation.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(header.width) * (cmyk ? 4 : 1));
    return decodeRows(d, cmyk ? JCS_CMYK : JCS_GRAYSCALE, scratch.data(), 0);
}

// Null tells ImageSource::create that the header could not be read.
std::unique_ptr<SourceReader> openJPEG(std::span<const std::uint8_t> data) {
    auto reader = std::make_unique<JpegReader>(data);
    if (!reader->open()) return nullptr;
    return reader;
}

}  // namespace mirelo::imaging
