// JPEG reading on libjpeg-turbo: markers (EXIF APP1, XMP, ICC APP2), grey, RGB, CMYK and YCCK.
#include "source/SourceReader.h"

#include "bitmap/LcmsProfile.h"
#include "mirelo/core/Format.h"
#include "mirelo/imaging/Exif.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

namespace mirelo::imaging {
namespace {

// Errors long-jump back to the call that set the buffer; warnings only note a premature end of data.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated = false;
};

void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

void onMessage(j_common_ptr info, int level) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) manager->truncated = true;
}

void silent(j_common_ptr) {}

// A hostile progressive file can hold thousands of tiny scans; stop long before that costs minutes.
void limitScans(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->is_decompressor && d->input_scan_number > 1000) onError(info);
}

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};

    Decompressor() {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = onError;
        errors.base.emit_message = onMessage;
        errors.base.output_message = silent;
        jpeg_create_decompress(&info);
        progress.progress_monitor = limitScans;
        info.progress = &progress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool adobe = false;
    int densityUnit = 0;
    int xDensity = 0;
    int yDensity = 0;
    bool jfif = false;
};

// Reads the header with markers kept; false on any libjpeg error.
bool readHeader(Decompressor& d, std::span<const std::uint8_t> data, Header& header) {
    if (setjmp(d.errors.jump)) {
        // libjpeg stops at a side beyond JPEG_MAX_DIMENSION, once the frame header's size is known:
        // that size is kept so that frame() can name it.
        if (d.info.err->msg_code != JERR_IMAGE_TOO_BIG || d.info.image_width == 0 || d.info.image_height == 0)
            return false;
        header.width = d.info.image_width;
        header.height = d.info.image_height;
        return true;
    }
    jpeg_mem_src(&d.info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
    header.width = d.info.image_width;
    header.height = d.info.image_height;
    header.components = d.info.num_components;
    header.colorSpace = d.info.jpeg_color_space;
    header.adobe = d.info.saw_Adobe_marker;
    header.jfif = d.info.saw_JFIF_marker;
    header.densityUnit = d.info.density_unit;
    header.xDensity = d.info.X_density;
    header.yDensity = d.info.Y_density;
    return true;
}

bool decodeRows(Decompressor& d, J_COLOR_SPACE out, std::uint8_t* pixels, std::size_t stride) {
    if (setjmp(d.errors.jump)) return false;
    d.info.out_color_space = out;
    d.info.dct_method = JDCT_ISLOW;
    if (!jpeg_start_decompress(&d.info)) return false;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = pixels + static_cast<std::size_t>(d.info.output_scanline) * stride;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d.info);
    return !d.errors.truncated;
}

class JpegReader final : public SourceReader {
public:
    explicit JpegReader(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    bool open() {
        Decompressor d;
        if (!readHeader(d, data_, header_)) return false;
        for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next) {
            std::span<const std::uint8_t> body(m->data, m->data_length);
            if (m->marker == JPEG_APP0 + 1 && body.size() > 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0 && exif_.empty())
                exif_.assign(body.begin() + 6, body.end());
        }
        JOCTET* icc = nullptr;
        unsigned int iccLength = 0;
        if (setjmp(d.errors.jump) == 0 && jpeg_read_icc_profile(&d.info, &icc, &iccLength) && icc) {
            icc_.assign(icc, icc + iccLength);
        }
        std::free(icc);
        return true;
    }

    std::string_view type() const override { return "public.jpeg"; }
    bool complete() const override { return true; }
    std::int64_t frameCount() const override { return 1; }

    PropertyMap frameProperties(std::int64_t) const override {
        PropertyMap p;
        setPixelSize(p, header_.width, header_.height);
        p[std::string(property::depth)] = std::int64_t{8};
        const bool cmyk = header_.colorSpace == JCS_CMYK || header_.colorSpace == JCS_YCCK;
        p[std::string(property::colorModel)] = header_.components == 1 ? "Gray" : cmyk ? "CMYK" : "RGB";
        if (auto space = ColorSpace::fromICC(icc_); space && space->name())
            p[std::string(property::profileName)] = *space->name();
        if (header_.jfif) {
            PropertyMap jfif;
            jfif["DensityUnit"] = header_.densityUnit;
            jfif["XDensity"] = header_.xDensity;
            jfif["YDensity"] = header_.yDensity;
            p[std::string(property::jfifDictionary)] = std::move(jfif);
            if (header_.densityUnit == 1 || header_.densityUnit == 2) {
                const double scale = header_.densityUnit == 2 ? 2.54 : 1.0;
                p[std::string(property::dpiWidth)] = header_.xDensity * scale;
                p[std::string(property::dpiHeight)] = header_.yDensity * scale;
            }
        }
        if (!exif_.empty()) exif::merge(p, exif_);
        return p;
    }

    Bitmap frame(std::int64_t) const override {
        checkImageSize(header_.width, header_.height, JPEG_MAX_DIMENSION, PixelLimits::maxPixels);
        Decompressor d;
        Header again;
        if (!readHeader(d, data_, again)) throw CodecError::invalidInput();
        const bool grey = header_.components == 1;
        const bool cmyk = header_.colorSpace == JCS_CMYK || header_.colorSpace == JCS_YCCK;
        const PixelLayout layout = grey ? PixelLayout::grey8 : PixelLayout::rgbx8;
        std::optional<ColorSpace> embedded = ColorSpace::fromICC(icc_);
        ColorSpace space = grey ? ColorSpace::deviceGray() : ColorSpace::sRGB();
        if (embedded && embedded->model() == (grey ? ColorSpace::Model::monochrome : ColorSpace::Model::rgb)) space = *embedded;
        const std::size_t stride = static_cast<std::size_t>(header_.width) * (grey ? 1 : 4);
        ByteString pixels(stride * static_cast<std::size_t>(header_.height));
        const J_COLOR_SPACE out = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_RGBX;
        if (!decodeRows(d, out, pixels.data(), stride)) throw CodecError::invalidInput();
        if (cmyk) convertCMYK(pixels, embedded);
        return Bitmap(header_.width, header_.height, layout, space, stride, std::move(pixels));
    }

private:
    // CMYK comes out of libjpeg as stored: Adobe files keep inverted values. Convert in place to RGBX.
    void convertCMYK(ByteString& pixels, const std::optional<ColorSpace>& embedded) const {
        if (embedded && embedded->model() == ColorSpace::Model::cmyk) {
            auto source = openProfile(*embedded);
            auto target = openProfile(ColorSpace::sRGB());
            if (source && target) {
                const cmsUInt32Number in = header_.adobe ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
                LcmsTransform transform(cmsCreateTransformTHR(nullptr, source.get(), in, target.get(), TYPE_RGBA_8,
                                                              INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
                if (transform) {
                    const std::size_t count = pixels.size() / 4;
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
            if (!header_.adobe) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            pixels[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
            pixels[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            pixels[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
            pixels[i + 3] = 255;
        }
    }

    ByteString data_;
    Header header_;
    ByteString exif_;
    ByteString icc_;
};

}  // namespace

std::unique_ptr<SourceReader> openJPEG(std::span<const std::uint8_t> data) {
    auto reader = std::make_unique<JpegReader>(data);
    if (!reader->open()) return nullptr;
    return reader;
}

}  // namespace mirelo::imaging
