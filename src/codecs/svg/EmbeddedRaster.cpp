// Decoding embedded rasters once to prove they are whole: libpng, libjpeg, giflib and libwebp.
#include "EmbeddedRaster.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::svg {
namespace {

using ByteView = std::span<const std::uint8_t>;

// PNG through the simplified interface, decoded to one grey byte per pixel to keep the check's memory small.
bool decodesAsPNG(ByteView data) {
    if (data.size() < 24) return false;
    const std::uint32_t width = png::readBE32(data.data() + 16);
    const std::uint32_t height = png::readBE32(data.data() + 20);
    if (!RasterLimits::allows(width, height)) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels;
    try {
        pixels.resize(PNG_IMAGE_SIZE(image));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return false;
    }
    const int ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool truncated = false;
};

void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF) errors->truncated = true;
}

// Plain data only between setjmp and the end, so the long jump skips no destructor.
bool decodeJpegRows(jpeg_decompress_struct* info, JpegErrors* errors, ByteView data, std::uint8_t* row,
                    std::size_t rowCapacity) {
    if (setjmp(errors->jump) != 0) return false;
    jpeg_mem_src(info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    if (!RasterLimits::allows(info->image_width, info->image_height)) return false;
    info->out_color_space = JCS_GRAYSCALE;
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) info->out_color_space = JCS_CMYK;
    jpeg_start_decompress(info);
    if (static_cast<std::size_t>(info->output_width) * info->output_components > rowCapacity) return false;
    JSAMPROW rows[1] = {row};
    while (info->output_scanline < info->output_height) {
        if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
    }
    jpeg_finish_decompress(info);
    return !errors->truncated;
}

bool decodesAsJPEG(ByteView data) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    jpeg_create_decompress(&info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(RasterLimits::maxSide) * 4);
    const bool ok = decodeJpegRows(&info, &errors, data, row.data(), row.size());
    jpeg_destroy_decompress(&info);
    return ok;
}

struct GifReader {
    ByteView data;
    std::size_t position = 0;
};

int readGif(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<GifReader*>(gif->UserData);
    const std::size_t available = reader->data.size() - reader->position;
    const std::size_t count = std::min<std::size_t>(available, static_cast<std::size_t>(std::max(length, 0)));
    std::memcpy(buffer, reader->data.data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

struct GifClose {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

bool decodesAsGIF(ByteView data) {
    GifReader reader{data};
    int error = 0;
    std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&reader, readGif, &error));
    if (!gif || !RasterLimits::allows(gif->SWidth, gif->SHeight)) return false;
    std::vector<GifPixelType> line;
    int images = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return false;
        if (record == TERMINATE_RECORD_TYPE) return images > 0;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return false;
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return false;
            }
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
            const GifImageDesc& desc = gif->Image;
            if (!RasterLimits::allows(desc.Width, desc.Height)) return false;
            line.resize(static_cast<std::size_t>(desc.Width));
            for (int y = 0; y < desc.Height; ++y) {
                if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) return false;
            }
            ++images;
        } else {
            return false;
        }
    }
}

bool decodesWebPFrame(const std::uint8_t* bytes, std::size_t size) {
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(bytes, size, &width, &height) || !RasterLimits::allows(width, height)) return false;
    std::uint8_t* pixels = WebPDecodeRGBA(bytes, size, &width, &height);
    if (pixels == nullptr) return false;
    WebPFree(pixels);
    return true;
}

struct DemuxFree {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

bool decodesAsWebP(ByteView data) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) return false;
    if (!features.has_animation) return decodesWebPFrame(data.data(), data.size());
    WebPData whole{data.data(), data.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemuxPartial(&whole, &state));
    if (!demux || state != WEBP_DEMUX_DONE) return false;
    const std::uint32_t canvasWidth = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t canvasHeight = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    if (!RasterLimits::allows(canvasWidth, canvasHeight)) return false;
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return false;
    bool ok = true;
    do {
        ok = decodesWebPFrame(frame.fragment.bytes, frame.fragment.size);
    } while (ok && WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
    return ok;
}

}  // namespace

bool isAcceptableEmbeddedRaster(std::string_view mediaType, ByteView data) {
    if (mediaType != "data:image/png" && mediaType != "data:image/jpeg" && mediaType != "data:image/jpg" &&
        mediaType != "data:image/gif" && mediaType != "data:image/webp") {
        return false;
    }
    if (mediaType == "data:image/png" && !png::isCompletePNG(data)) return false;
    const std::optional<ImageFormat> format = ImageSource::formatBySignature(data);
    if (!format) return false;
    switch (*format) {
        case ImageFormat::png: return png::isCompletePNG(data) && decodesAsPNG(data);
        case ImageFormat::jpeg: return decodesAsJPEG(data);
        case ImageFormat::gif: return decodesAsGIF(data);
        case ImageFormat::webp: return decodesAsWebP(data);
        default: return false;
    }
}

}  // namespace mirelo::svg
