// HEIC/HEIF sources on libheif: the primary image with its ICC profile and EXIF block.
#include "source/SourceReader.h"

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Xmp.h"
#include "source/HeifHandles.h"
#include "source/Premultiply.h"

#include <libheif/heif.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace mirelo::imaging {
namespace {

using namespace heif;

// open() parses the container and stores the size, depth, profile and metadata; frame() later
// decodes the pixels from the handle kept here. The property methods work from the stored fields
// alone and need no decoding.
class HeifReader final : public SourceReader {
public:
    explicit HeifReader(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    bool open() {
        context_.reset(heif_context_alloc());
        if (!context_) return false;
        // libheif only reads boxes here; it refuses sides this far beyond ours, and frame() names the size.
        heif_context_set_maximum_image_size_limit(context_.get(), 1 << 20);
        // libheif goes on reading from `data_` after this call, so those bytes must stay unchanged
        // and in place as long as the context lives.
        if (heif_context_read_from_memory_without_copy(context_.get(), data_.data(), data_.size(), nullptr).code != heif_error_Ok)
            return false;
        heif_image_handle* primary = nullptr;
        if (heif_context_get_primary_image_handle(context_.get(), &primary).code != heif_error_Ok || !primary) return false;
        // Owned from here on, so the handle is released however the reader ends; `primary` remains
        // a plain alias for the queries below.
        handle_.reset(primary);
        count_ = heif_context_get_number_of_top_level_images(context_.get());
        width_ = heif_image_handle_get_width(primary);
        height_ = heif_image_handle_get_height(primary);
        alpha_ = heif_image_handle_has_alpha_channel(primary);
        depth_ = heif_image_handle_get_luma_bits_per_pixel(primary);
        const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(primary);
        // Profiles of 64 MiB or more are ignored. One that cannot be read is cleared again, so
        // that the resized but unfilled buffer is not taken for a profile.
        if (iccSize > 0 && iccSize < (64u << 20)) {
            icc_.resize(iccSize);
            if (heif_image_handle_get_raw_color_profile(primary, icc_.data()).code != heif_error_Ok) icc_.clear();
        }
        heif_item_id ids[8];
        const int n = heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", ids, 8);
        // Only the first block is used. Missing or unreadable EXIF does not stop the image from
        // opening.
        if (n > 0) {
            const std::size_t size = heif_image_handle_get_metadata_size(primary, ids[0]);
            // More than 4 bytes are needed for the offset field to be followed by any data.
            if (size > 4 && size < (64u << 20)) {
                ByteString block(size);
                if (heif_image_handle_get_metadata(primary, ids[0], block.data()).code == heif_error_Ok) {
                    // The block starts with a 4-byte offset to the TIFF header.
                    const std::size_t skip = 4 + (static_cast<std::size_t>(block[0]) << 24 | block[1] << 16 | block[2] << 8 | block[3]);
                    // The offset counts from the end of its own four bytes: a value of 6 gives a
                    // skip of 10. One that points past the block leaves the EXIF empty.
                    if (skip < block.size()) exif_.assign(block.begin() + static_cast<std::ptrdiff_t>(skip), block.end());
                }
            }
        }
        readXMP(primary);
        return true;
    }

    std::string_view type() const override { return "public.heic"; }
    bool complete() const override { return true; }
    // At least one frame is reported, since open() has already found a primary image.
    std::int64_t frameCount() const override { return count_ < 1 ? 1 : count_; }

    PropertyMap frameProperties(std::int64_t) const override {
        PropertyMap p;
        setPixelSize(p, width_, height_);
        // Depths below 8, including the negative value libheif gives when it is unknown, are
        // reported as 8, in line with the 8-bit layout frame() picks for them.
        p[std::string(property::depth)] = std::int64_t{depth_ > 8 ? depth_ : 8};
        p[std::string(property::hasAlpha)] = alpha_;
        p[std::string(property::colorModel)] = "RGB";
        // Merged before the orientation is set below, so that a value from the EXIF block cannot
        // survive and have the upright pixels turned a second time.
        if (!exif_.empty()) exif::merge(p, exif_);
        xmp::store(p, xmp_);
        // libheif applies the file's rotation and mirroring while decoding, so the pixels come out upright.
        p[std::string(property::orientation)] = std::int64_t{1};
        // Looking the dictionary up inserts an empty entry when there is none; the else branch
        // removes it again.
        if (auto* tiff = p[std::string(property::tiffDictionary)].map()) (*tiff)[std::string(property::tiffOrientation)] = std::int64_t{1};
        else p.erase(std::string(property::tiffDictionary));
        return p;
    }

    Bitmap frame(std::int64_t) const override {
        // Tests the size the container declares before any pixels are decoded; the decoded image's
        // own size is tested again further down.
        checkImageSize(width_, height_);
        std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
        const bool sixteen = depth_ > 8;
        // Samples deeper than 8 bits come as two bytes each, low byte first, four channels to a
        // pixel, which matches the 16-bit bitmap layout.
        const heif_chroma chroma = sixteen ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA;
        heif_image* raw = nullptr;
        if (heif_decode_image(handle_.get(), &raw, heif_colorspace_RGB, chroma, options.get()).code != heif_error_Ok || !raw)
            throw CodecError::invalidInput();
        std::unique_ptr<heif_image, ImageDeleter> image(raw);
        const int w = heif_image_get_width(raw, heif_channel_interleaved);
        const int h = heif_image_get_height(raw, heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* planes = heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
        if (!planes) throw CodecError::invalidInput();
        checkImageSize(w, h);
        std::optional<ColorSpace> space = ColorSpace::fromICC(icc_);
        // The decoded samples are RGB, so a profile for another color model cannot describe them
        // and sRGB is used, as it is when no profile can be made.
        if (!space || space->model() != ColorSpace::Model::rgb) space = ColorSpace::sRGB();
        const PixelLayout layout = sixteen ? PixelLayout::rgba16Premultiplied : PixelLayout::rgba8Premultiplied;
        Bitmap bitmap(w, h, layout, *space);
        const std::size_t rowBytes = bitmap.bytesPerRow();
        // A row shorter than the bitmap's would make the copy below read beyond it. A longer one
        // is padded, which is why rows are copied one at a time.
        if (static_cast<std::size_t>(stride) < rowBytes) throw CodecError::invalidInput();
        for (int y = 0; y < h; ++y) std::memcpy(bitmap.row(y), planes + static_cast<std::size_t>(y) * stride, rowBytes);
        // Stretched before premultiplying, so that color and alpha both span the full 16-bit range
        // by then.
        if (sixteen && depth_ < 16) widenSamples(bitmap, depth_);
        premultiply(bitmap);
        return bitmap;
    }

private:
    // 10- and 12-bit samples fill the low bits; stretch them to the full 16-bit range.
    static void widenSamples(Bitmap& bitmap, int depth) {
        // The largest value at this depth, 1023 for 10 bits. It maps to 65535 and 512 maps to
        // 32800; adding half of it rounds to nearest. Larger samples are capped first, so the
        // result fits in 16 bits.
        const std::uint32_t max = (1u << depth) - 1;
        const auto w = static_cast<std::size_t>(bitmap.width()) * 4;
        for (std::int64_t y = 0; y < bitmap.height(); ++y) {
            auto* p = reinterpret_cast<std::uint16_t*>(bitmap.row(y));
            for (std::size_t i = 0; i < w; ++i) p[i] = static_cast<std::uint16_t>((std::min<std::uint32_t>(p[i], max) * 65535u + max / 2) / max);
        }
    }

    // Declared before the context and handle, so it is destroyed after them; the handle in turn
    // goes before its context.
    ByteString data_;
    Context context_;
    Handle handle_;
    int count_ = 0;
    std::int64_t width_ = 0, height_ = 0;
    bool alpha_ = false;
    int depth_ = 8;
    ByteString icc_;
    // XMP is a "mime" item of type application/rdf+xml.
    void readXMP(const heif_image_handle* primary) {
        heif_item_id ids[8];
        const int n = heif_image_handle_get_list_of_metadata_block_IDs(primary, "mime", ids, 8);
        // Looks at no more than eight items and keeps the first XMP packet that can be read; items
        // of another type, empty, oversized or unreadable ones are passed over.
        for (int i = 0; i < n && i < 8; ++i) {
            const char* contentType = heif_image_handle_get_metadata_content_type(primary, ids[i]);
            if (!contentType || std::string_view(contentType) != "application/rdf+xml") continue;
            const std::size_t size = heif_image_handle_get_metadata_size(primary, ids[i]);
            if (size == 0 || size >= (64u << 20)) continue;
            ByteString packet(size);
            if (heif_image_handle_get_metadata(primary, ids[i], packet.data()).code != heif_error_Ok) continue;
            xmp_ = std::move(packet);
            return;
        }
    }

    ByteString exif_;
    ByteString xmp_;
};

}  // namespace

// Returns null when the container or its primary image cannot be read.
std::unique_ptr<SourceReader> openHEIF(std::span<const std::uint8_t> data) {
    auto reader = std::make_unique<HeifReader>(data);
    if (!reader->open()) return nullptr;
    return reader;
}

}  // namespace mirelo::imaging
