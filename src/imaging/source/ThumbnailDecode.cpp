// Reduced-size decoding for previews: a JPEG's EXIF thumbnail or libjpeg's scaled decoding, a HEIF
// file's own thumbnail image, a TIFF file's reduced-resolution image.
#include "mirelo/imaging/ThumbnailDecode.h"

#include "mirelo/imaging/ColorSpace.h"
#include "mirelo/imaging/ImageSource.h"
#include "metadata/ExifTags.h"
#include "mirelo/imaging/Exif.h"
#include "source/HeifHandles.h"
#include "source/JpegDecompressor.h"
#include "source/Premultiply.h"
#include "source/SourceReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mirelo {
namespace {

// Where IFD1 of an EXIF block keeps its JPEG thumbnail; every offset is checked against the block.
std::span<const std::uint8_t> exifThumbnail(std::span<const std::uint8_t> block) {
    // The result is a view into the block, not a copy, and an empty span stands for every failure.
    // Eight bytes are the byte-order mark, the number 42 and the offset of IFD0, so the reads up
    // to u32(4) need no further check.
    if (block.size() < 8 || !(block[0] == block[1] && (block[0] == 'I' || block[0] == 'M'))) return {};
    const bool little = block[0] == 'I';
    // Neither u16 nor u32 checks its position; each read past the header must follow a has() that
    // covers it.
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? block[at] | block[at + 1] << 8 : block[at] << 8 | block[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    // Comparing against size - at, after at <= size, cannot wrap the way at + length could with a
    // huge offset from the file.
    auto has = [&](std::size_t at, std::size_t length) { return at <= block.size() && length <= block.size() - at; };
    if (u16(2) != 42) return {};
    const std::size_t ifd0 = u32(4);
    // An IFD is a 2-byte count, 12 bytes per entry and a 4-byte link to the next. With IFD0 at 8
    // and 2 entries, 28 bytes are needed from 10 on, and the link to IFD1 is read at 34.
    if (!has(ifd0, 2) || !has(ifd0 + 2, u16(ifd0) * 12 + 4)) return {};
    const std::size_t ifd1 = u32(ifd0 + 2 + u16(ifd0) * 12);
    // A link of 0 means there is no IFD1, and a link back to IFD0 would read the main image's tags
    // as the thumbnail's. IFD1's own link is not read, so its 4 bytes are not asked for.
    if (ifd1 == 0 || ifd1 == ifd0 || !has(ifd1, 2) || !has(ifd1 + 2, u16(ifd1) * 12)) return {};
    std::size_t offset = 0, length = 0;
    for (std::size_t i = 0; i < u16(ifd1); ++i) {
        const std::size_t entry = ifd1 + 2 + i * 12;
        const std::uint32_t tag = u16(entry);
        // A SHORT sits in the first two bytes of the 4-byte value field. Read as a long in a
        // big-endian block, the value 5 would come out as 0x00050000, or 327680.
        const std::uint32_t value = u16(entry + 2) == exif::typeShort ? u16(entry + 8) : u32(entry + 8);
        if (tag == 0x0201) offset = value;
        if (tag == 0x0202) length = value;
    }
    if (offset == 0 || length == 0 || !has(offset, length)) return {};
    return block.subspan(offset, length);
}

// Returns the TIFF-structured part of the first EXIF APP1 marker. The bytes belong to the
// decompressor, so the span must not outlive it, and libjpeg lists here just the markers it was
// told to save before the header was read.
std::span<const std::uint8_t> exifBlock(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        // APP1 carries XMP as well as EXIF, so the prefix has to match too. The length test comes
        // first to keep memcmp inside the marker, and it drops a marker with nothing after the
        // prefix.
        if (m->marker != JPEG_APP0 + 1 || m->data_length <= exif::app1Prefix.size()) continue;
        if (std::memcmp(m->data, exif::app1Prefix.data(), exif::app1Prefix.size()) != 0) continue;
        return std::span<const std::uint8_t>(m->data, m->data_length).subspan(exif::app1Prefix.size());
    }
    return {};
}

// A thumbnail drawn from another picture (a camera's letterboxed 160 × 120 for a 3:2 photo, or one
// left behind by an edit) would show the wrong thing; only one with the image's proportions is used.
bool sameProportions(std::int64_t width, std::int64_t height, std::int64_t otherWidth, std::int64_t otherHeight) {
    if (width < 1 || height < 1 || otherWidth < 1 || otherHeight < 1) return false;
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    const double other = static_cast<double>(otherWidth) / static_cast<double>(otherHeight);
    // The tolerance is 2% of the first ratio. For a 3:2 photo that is 0.03: 160 × 107 (1.495)
    // passes, while 160 × 120 (1.333) is off by 0.167 and fails.
    return std::abs(ratio - other) <= 0.02 * ratio;
}

// Sets the output scale and colour space and works out the output size; false on a libjpeg error.
bool scaleOutput(imaging::jpeg::Decompressor& d, unsigned int denominator, J_COLOR_SPACE out) {
    // The jump target is valid just while this function runs, so a libjpeg call made after it
    // returns needs a setjmp of its own. Keep objects with destructors out of this function, since
    // a longjmp would skip them.
    if (setjmp(d.errors.jump)) return false;
    d.info.scale_num = 1;
    d.info.scale_denom = denominator;
    d.info.out_color_space = out;
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

// Tries the embedded EXIF thumbnail first when tryExif is set, then libjpeg's scaled decoding of
// the image itself. The result may be smaller than minimumSide if the image is.
std::optional<Bitmap> reducedJPEG(std::span<const std::uint8_t> data, std::int64_t minimumSide, bool tryExif) {
    using namespace imaging::jpeg;
    Decompressor d;
    Header header;
    if (!readHeader(d, data, header)) return std::nullopt;
    // The output below is either grey or RGBX, so four-component images and other odd layouts
    // yield no reduced image.
    if (header.colorSpace == JCS_CMYK || header.colorSpace == JCS_YCCK) return std::nullopt;
    if (header.components != 1 && header.components != 3) return std::nullopt;

    if (tryExif) {
        // The span points into marker memory held by d, which therefore has to stay alive until
        // the thumbnail is decoded.
        const auto embedded = exifThumbnail(exifBlock(d.info));
        if (!embedded.empty() && imaging::looksLikeJPEG(embedded)) {
            Decompressor small;
            Header smallHeader;
            // The thumbnail's header alone settles whether it is large enough and has the right
            // shape, before any of its pixels are decoded.
            if (readHeader(small, embedded, smallHeader) && std::max(smallHeader.width, smallHeader.height) >= minimumSide &&
                sameProportions(header.width, header.height, smallHeader.width, smallHeader.height)) {
                // Passing false stops the recursion at one level, so a thumbnail's own EXIF block
                // is not searched. If the thumbnail fails to decode, control falls through to
                // scaling the main image.
                if (auto thumbnail = reducedJPEG(embedded, minimumSide, false)) return thumbnail;
            }
        }
    }

    const bool grey = header.components == 1;
    std::optional<ColorSpace> embeddedSpace;
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (setjmp(d.errors.jump) == 0 && jpeg_read_icc_profile(&d.info, &icc, &iccLength) && icc)
        embeddedSpace = ColorSpace::fromICC(std::span<const std::uint8_t>(icc, iccLength));
    // The profile buffer comes from malloc and is the caller's to free; with no profile icc is
    // still null, and free does nothing.
    std::free(icc);
    // The embedded profile replaces this default when its model fits the decoded samples; an RGB
    // profile on a grey JPEG, for example, is ignored.
    ColorSpace space = grey ? ColorSpace::deviceGray() : ColorSpace::sRGB();
    if (embeddedSpace && embeddedSpace->model() == (grey ? ColorSpace::Model::monochrome : ColorSpace::Model::rgb))
        space = *embeddedSpace;

    // The smallest of 1/8, 1/4, 1/2 and 1/1 that keeps the longer side at minimumSide or more.
    const std::int64_t longer = std::max(header.width, header.height);
    // The division rounds up as libjpeg's output size does. For a longer side of 4000 and a
    // minimum of 600, 1/8 gives 500, too small, and 1/4 gives 1000, so the loop stops at 4. At 1
    // it stops whatever the size.
    unsigned int denominator = 8;
    while (denominator > 1 && (longer + denominator - 1) / denominator < minimumSide) denominator /= 2;
    // RGBX takes four bytes per pixel, with the last as filler, and grey takes one; the stride and
    // the bitmap's layout below must agree with this choice.
    const J_COLOR_SPACE out = grey ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    if (!scaleOutput(d, denominator, out)) return std::nullopt;
    const std::int64_t width = d.info.output_width;
    const std::int64_t height = d.info.output_height;
    // The scaled size is checked before the pixel buffer is allocated from it.
    if (!PixelLimits::allows(width, height)) return std::nullopt;
    const std::size_t stride = static_cast<std::size_t>(width) * (grey ? 1 : 4);
    ByteString pixels(stride * static_cast<std::size_t>(height));
    if (!decodeRows(d, out, pixels.data(), stride)) return std::nullopt;
    return Bitmap(width, height, grey ? PixelLayout::grey8 : PixelLayout::rgbx8, space, stride, std::move(pixels));
}

// The smallest thumbnail item of the primary image that is large enough and has its proportions,
// decoded to 8-bit RGBA in the primary image's colour space.
std::optional<Bitmap> reducedHEIF(std::span<const std::uint8_t> data, std::int64_t minimumSide) {
    using namespace imaging::heif;
    // The context reads the file's bytes in place, so data must stay valid for the whole function.
    // It is declared before the handles so that it is destroyed after them.
    Context context(heif_context_alloc());
    if (!context) return std::nullopt;
    heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(PixelLimits::maxSide));
    if (heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawPrimary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawPrimary).code != heif_error_Ok || !rawPrimary)
        return std::nullopt;
    const Handle primary(rawPrimary);
    const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
    // The count comes from the file, so it is bounded before it sizes the vector.
    if (count < 1 || count > 64) return std::nullopt;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), count);

    Handle chosen;
    std::int64_t chosenSide = 0;
    for (const heif_item_id id : ids) {
        heif_image_handle* raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary.get(), id, &raw).code != heif_error_Ok || !raw) continue;
        // Taking ownership straight away means that each continue below releases the handle of a
        // rejected thumbnail.
        Handle thumbnail(raw);
        const std::int64_t width = heif_image_handle_get_width(raw);
        const std::int64_t height = heif_image_handle_get_height(raw);
        const std::int64_t side = std::max(width, height);
        // Keeps the smallest that suffices: with a minimum of 200 and sides of 160, 512 and 320,
        // the first is dropped, 512 is taken and then 320 replaces it. Of equal sizes the earlier
        // one stays.
        if (side < minimumSide || (chosen && side >= chosenSide)) continue;
        if (!sameProportions(heif_image_handle_get_width(primary.get()), heif_image_handle_get_height(primary.get()),
                             width, height))
            continue;
        chosen = std::move(thumbnail);
        chosenSide = side;
    }
    if (!chosen) return std::nullopt;

    DecodingOptions options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    if (heif_decode_image(chosen.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code !=
            heif_error_Ok ||
        !rawImage)
        return std::nullopt;
    const Image image(rawImage);
    const int width = heif_image_get_width(rawImage, heif_channel_interleaved);
    const int height = heif_image_get_height(rawImage, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(rawImage, heif_channel_interleaved, &stride);
    // The size is read again from the decoded image, since the bitmap and the copy below depend on
    // it rather than on what the handle reported.
    if (!plane || !PixelLimits::allows(width, height)) return std::nullopt;

    std::optional<ColorSpace> space;
    const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(primary.get());
    // The profile is the primary image's, and its size is capped at 64 MiB before the buffer is
    // allocated.
    if (iccSize > 0 && iccSize < (64u << 20)) {
        ByteString icc(iccSize);
        if (heif_image_handle_get_raw_color_profile(primary.get(), icc.data()).code == heif_error_Ok) space = ColorSpace::fromICC(icc);
    }
    if (!space || space->model() != ColorSpace::Model::rgb) space = ColorSpace::sRGB();
    Bitmap bitmap(width, height, PixelLayout::rgba8Premultiplied, *space);
    const std::size_t rowBytes = bitmap.bytesPerRow();
    // libheif may pad its rows, so they are copied one at a time by its stride; a stride shorter
    // than a bitmap row would make memcpy read beyond the row.
    if (static_cast<std::size_t>(stride) < rowBytes) return std::nullopt;
    for (int y = 0; y < height; ++y) std::memcpy(bitmap.row(y), plane + static_cast<std::size_t>(y) * stride, rowBytes);
    // Has to follow the last row copied, and to run once.
    imaging::premultiply(bitmap);
    return bitmap;
}

// The smallest page marked as a reduced-resolution copy of the first that is large enough and has its
// proportions, read by the TIFF reader itself.
std::optional<Bitmap> reducedTIFF(std::span<const std::uint8_t> data, std::int64_t minimumSide) {
    const auto source = ImageSource::create(data);
    if (!source) return std::nullopt;
    auto sizeOf = [](const PropertyMap& properties) {
        return std::pair{integerAt(properties, property::pixelWidth), integerAt(properties, property::pixelHeight)};
    };
    // Page 0 is the reference for proportions; the candidates start at page 1.
    const auto [width, height] = sizeOf(source->properties(0));
    std::optional<std::int64_t> chosen;
    std::int64_t chosenSide = 0;
    // Reduced copies follow the page they belong to; a long chain of pages is not searched.
    for (std::int64_t index = 1; index < std::min<std::int64_t>(source->count(), 16); ++index) {
        const PropertyMap properties = source->properties(index);
        const PropertyMap tiff = subDictionary(properties, property::tiffDictionary);
        const auto type = tiff.find(property::tiffSubfileType);
        if (type == tiff.end()) continue;
        // Bit 0 marks a reduced-resolution copy and other bits may be set beside it: 1 and 5 pass,
        // 2 does not. TiffReader leaves the property out when the value is 0, which the test above
        // treats as not reduced.
        if ((type->second.integer().value_or(0) & 1) == 0) continue;
        const auto [reducedWidth, reducedHeight] = sizeOf(properties);
        const std::int64_t side = std::max(reducedWidth, reducedHeight);
        if (side < minimumSide || (chosen && side >= chosenSide)) continue;
        if (!sameProportions(width, height, reducedWidth, reducedHeight)) continue;
        chosen = index;
        chosenSide = side;
    }
    if (!chosen) return std::nullopt;
    return source->image(*chosen);
}

}  // namespace

// An empty result means that no reduced image could be made, whether for lack of one, an unhandled
// format or a failure. Exceptions from the readers, allocation failures included, end here as
// well. A recognised format's answer is final; the others are not tried after it.
std::optional<Bitmap> decodeReducedImage(std::span<const std::uint8_t> data, std::int64_t minimumSide) {
    try {
        // Zero or negative requests become 1, so that a candidate with a side of 0 still fails the
        // size tests.
        const std::int64_t side = std::max<std::int64_t>(1, minimumSide);
        if (imaging::looksLikeJPEG(data)) return reducedJPEG(data, side, true);
        if (imaging::looksLikeHEIF(data)) return reducedHEIF(data, side);
        if (imaging::looksLikeTIFF(data)) return reducedTIFF(data, side);
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace mirelo
