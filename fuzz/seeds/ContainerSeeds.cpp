// TIFF, HEIC, AVIF and JPEG XL seeds for the image decoder.
#include "SeedWriter.h"

#include <libheif/heif.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "mirl_avif.h"
#include "mirl_jxl.h"

namespace mirelo::seeds {
namespace {

// Encodes a small generated gradient into several container formats and saves each as a seed for
// image decoding. TIFF goes through a scratch file that is read back and removed, while the others
// are encoded in memory. HEIC alone may be skipped, by returning no bytes; the TIFF, AVIF and JPEG
// XL encoders throw when they fail.
Bytes tiff(const std::filesystem::path& scratch, int width, int height, int compression) {
    const Bytes rgba = gradientRGBA(width, height);
    {
        // The inner block closes the file before it is read back below; closing is what writes out
        // the last strip and the directory.
        std::unique_ptr<TIFF, void (*)(TIFF*)> file(TIFFOpen(scratch.c_str(), "w"), TIFFClose);
        if (!file) throw std::runtime_error("tiff seed");
        TIFF* t = file.get();
        // The RGB photometric accounts for three of the four samples, so the fourth is declared as
        // alpha that is not multiplied into the colours.
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // Four rows to a strip splits the 9-row seeds into strips of 4, 4 and 1, so the decoder
        // meets several strips and a short last one.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
        for (int y = 0; y < height; ++y) {
            // Rows go in from top to bottom, as the compressed formats need them in order. The
            // cast is there because libtiff takes a non-const buffer.
            if (TIFFWriteScanline(t, const_cast<std::uint8_t*>(&rgba[static_cast<std::size_t>(y) * width * 4]), y, 0) < 0)
                throw std::runtime_error("tiff seed row");
        }
    }
    std::ifstream in(scratch, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(scratch);
    return out;
}

// Appends rather than assigns, so the output is whole even if libheif hands it over in several
// pieces. The userdata pointer is the Bytes object passed to heif_context_write.
heif_error heifWrite(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<Bytes*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Empty when this libheif has no HEVC encoder.
Bytes heic(int width, int height) {
    // Each libheif object gets an owner as soon as it exists, so the early returns below release
    // whatever was made so far. The context is declared first and therefore freed last.
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 50);
    heif_image* rawImage = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &rawImage).code !=
        heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const Bytes rgba = gradientRGBA(width, height);
    // The plane's rows may be padded, so each is copied alone: a 16-pixel row is 64 bytes, but the
    // next one starts a full stride further on.
    for (int y = 0; y < height; ++y) std::memcpy(plane + y * stride, &rgba[static_cast<std::size_t>(y) * width * 4], width * 4);
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    Bytes out;
    // The 1 is the version of the writer structure that libheif asks for.
    heif_writer writer{1, heifWrite};
    if (heif_context_write(context.get(), &writer, &out).code != heif_error_Ok) return {};
    return out;
}

Bytes avif(int width, int height) {
    const Bytes rgba = gradientRGBA(width, height);
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (mirl_avif_encode_rgba(rgba.data(), width, height, std::size_t(width) * 4, 3, nullptr, 0, nullptr, 0, nullptr, 0,
                              &data, &size) != MIRL_AVIF_OK)
        throw std::runtime_error("avif seed");
    // The bytes are copied into a vector so that the encoder's own buffer can be handed back to
    // its matching free function.
    Bytes out(data, data + size);
    mirl_avif_free(data);
    return out;
}

// Scales each colour by its pixel's alpha and leaves the alpha alone. The product is worked out in
// int and the division rounds down: 200 at alpha 128 gives 25600 / 255, which is 100. Taking the
// argument by value leaves the caller's pixels unchanged.
Bytes premultiplied(Bytes rgba) {
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>(rgba[i + c] * rgba[i + 3] / 255);
    return rgba;
}

Bytes jxl(int width, int height, int frames) {
    const Bytes first = premultiplied(gradientRGBA(width, height));
    Bytes second = first;
    // Turns over every byte, alpha included. As no byte equals 255 minus itself, the second frame
    // differs from the first in every sample.
    for (auto& b : second) b = static_cast<std::uint8_t>(255 - b);
    // Both frames are always built, and the frames argument decides how many the encoder reads, so
    // it must be 1 or 2. The list only points into the two vectors, which have to outlive the
    // encode call.
    const MirlJXLFrame list[2] = {{first.data(), first.size(), 100}, {second.data(), second.size(), 50}};
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (mirl_jxl_encode_rgba(list, frames, width, height, 8, true, 0, 3, nullptr, 0, nullptr, 0, nullptr, 0, &data,
                             &size) != MIRL_JXL_OK)
        throw std::runtime_error("jxl seed");
    Bytes out(data, data + size);
    mirl_jxl_free(data);
    return out;
}

}  // namespace

void writeContainerSeeds(const SeedWriter& out) {
    const int w = 12, h = 9;
    // The folder has to exist before the first TIFF, because libtiff creates the scratch file in
    // it directly.
    std::filesystem::create_directories(out.root());
    // The three TIFF seeds can share this path because each call removes the file before the next
    // one starts.
    const auto scratch = out.root() / "scratch.tiff";
    out.write("image_decode", "plain.tiff", tiff(scratch, w, h, COMPRESSION_NONE));
    out.write("image_decode", "deflate.tiff", tiff(scratch, w, h, COMPRESSION_ADOBE_DEFLATE));
    out.write("image_decode", "packbits.tiff", tiff(scratch, w, h, COMPRESSION_PACKBITS));
    // An empty result means HEIC could not be encoded here, so no seed is written for it.
    if (const Bytes bytes = heic(16, 16); !bytes.empty()) out.write("image_decode", "still.heic", bytes);
    out.write("image_decode", "still.avif", avif(w, h));
    out.write("image_decode", "still.jxl", jxl(w, h, 1));
    out.write("image_decode", "moving.jxl", jxl(w, h, 2));
}

}  // namespace mirelo::seeds
