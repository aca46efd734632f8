// TIFF sources on libtiff from memory: pages as frames, 8- and 16-bit, orientation and ICC.
#include "source/SourceReader.h"

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/TiffMemory.h"
#include "mirelo/imaging/Xmp.h"
#include "source/Premultiply.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mirelo::imaging {
namespace {

// Member order matters: tiff is destroyed first, while the file its callbacks use still exists.
// The struct lives on the heap because libtiff keeps the address of file, which a move would leave
// dangling.
struct OpenedTiff {
    TiffMemoryFile file;
    TiffHandle tiff;
};

std::unique_ptr<OpenedTiff> openTiff(std::span<const std::uint8_t> data) {
    auto opened = std::make_unique<OpenedTiff>();
    // The bytes are borrowed, so the caller keeps them alive as long as the result.
    opened->file.data = data;
    // No single allocation by libtiff may exceed 1 GiB, whatever sizes the file declares.
    opened->tiff = openTiffReader(opened->file, 1024 * 1024 * 1024);
    if (!opened->tiff) return nullptr;
    return opened;
}

// One page's tags, copied out of libtiff so that they outlast the open file. TIFFGetField leaves
// its output alone when a tag is absent, so these initial values double as the defaults.
struct PageInfo {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bitsPerSample = 8, samplesPerPixel = 1, photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    std::uint16_t resolutionUnit = RESUNIT_INCH, sampleFormat = SAMPLEFORMAT_UINT;
    float xResolution = 0, yResolution = 0;
    std::uint32_t subfileType = 0;
    bool associatedAlpha = false, unassociatedAlpha = false;
    ByteString icc;
    ByteString xmp;
    ByteString iptc;
};

// XMP (tag 700) and IPTC (tag 33723) straight from the directory: writers declare IPTC as bytes or as
// longs, and libtiff would widen or byte-swap the one it does not expect.
void readMetadataTags(TIFF* tiff, std::span<const std::uint8_t> file, PageInfo& page) {
    // BigTIFF pages keep empty XMP and IPTC.
    if (TIFFIsBigTIFF(tiff)) return;
    // This is the offset of the directory libtiff is on now, so the call has to come before
    // TIFFReadDirectory moves to the next page.
    const std::uint64_t directory = TIFFCurrentDirOffset(tiff);
    if (auto xmp = exif::tagBytes(file, directory, 700)) page.xmp.assign(xmp->begin(), xmp->end());
    if (auto iptc = exif::tagBytes(file, directory, 33723)) page.iptc.assign(iptc->begin(), iptc->end());
}

PageInfo readPage(TIFF* tiff) {
    PageInfo p;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &p.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &p.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &p.orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &p.resolutionUnit);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
    TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &p.subfileType);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &p.photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &p.xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &p.yResolution);
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra) {
        // The first extra sample alone decides the kind of alpha. An unspecified one counts as
        // unassociated, so its page is reported as having alpha.
        p.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
        p.unassociatedAlpha = extra[0] == EXTRASAMPLE_UNASSALPHA || extra[0] == EXTRASAMPLE_UNSPECIFIED;
    }
    std::uint32_t iccLength = 0;
    void* icc = nullptr;
    // libtiff owns the profile and may free it on changing directory, hence the copy.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength)
        p.icc.assign(static_cast<const std::uint8_t*>(icc), static_cast<const std::uint8_t*>(icc) + iccLength);
    return p;
}

// The open step walks the directories once and keeps a PageInfo for each page; properties are
// answered from those records alone. Each frame call opens the bytes afresh and goes to its page,
// so the const methods share no libtiff state. Pixels come out as premultiplied RGBA, 16-bit where
// isContig16 allows and 8-bit otherwise.
class TiffReader final : public SourceReader {
public:
    explicit TiffReader(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    // Must succeed before any other method is used, as it fills pages_. The TIFF opened here is
    // closed on return.
    bool open() {
        auto opened = openTiff(data_);
        if (!opened) return false;
        TIFF* tiff = opened->tiff.get();
        // Bounded so that a directory chain that loops or never ends cannot hold us.
        do {
            // Opening has already read the first directory, which is why the loop body runs before
            // TIFFReadDirectory is asked for the next.
            pages_.push_back(readPage(tiff));
            readMetadataTags(tiff, data_, pages_.back());
        } while (pages_.size() < 10000 && TIFFReadDirectory(tiff));
        return !pages_.empty();
    }

    std::string_view type() const override { return "public.tiff"; }
    bool complete() const override { return true; }
    std::int64_t frameCount() const override { return static_cast<std::int64_t>(pages_.size()); }

    PropertyMap frameProperties(std::int64_t index) const override {
        // The index is not checked here; callers keep it from 0 to frameCount() - 1.
        const PageInfo& page = pages_[static_cast<std::size_t>(index)];
        PropertyMap p;
        setPixelSize(p, page.width, page.height);
        p[std::string(property::depth)] = std::int64_t{page.bitsPerSample};
        p[std::string(property::hasAlpha)] = page.associatedAlpha || page.unassociatedAlpha;
        // Describes the stored page, not the decoded frame: a CMYK page says CMYK though frame()
        // returns RGBA. Palette and YCbCr pages fall under RGB.
        p[std::string(property::colorModel)] = isGrey(page) ? "Gray" : page.photometric == PHOTOMETRIC_SEPARATED ? "CMYK" : "RGB";
        p[std::string(property::orientation)] = std::int64_t{page.orientation};
        PropertyMap tiff;
        tiff[std::string(property::tiffOrientation)] = std::int64_t{page.orientation};
        tiff[std::string(property::tiffCompression)] = std::int64_t{page.compression};
        tiff["PhotometricInterpretation"] = std::int64_t{page.photometric};
        // Left out when 0, so a page without this property is an ordinary full-size one;
        // reducedTIFF relies on that.
        if (page.subfileType != 0) tiff[std::string(property::tiffSubfileType)] = std::int64_t{page.subfileType};
        if (page.xResolution > 0 && page.yResolution > 0) {
            tiff[std::string(property::tiffXResolution)] = static_cast<double>(page.xResolution);
            tiff[std::string(property::tiffYResolution)] = static_cast<double>(page.yResolution);
            tiff[std::string(property::tiffResolutionUnit)] = std::int64_t{page.resolutionUnit};
            if (page.resolutionUnit == RESUNIT_INCH || page.resolutionUnit == RESUNIT_CENTIMETER) {
                // Dots per centimetre become dots per inch: 100 per centimetre is 254 DPI. The
                // TIFF dictionary keeps the stored figures and unit, and a file with no absolute
                // unit gets no DPI at all.
                const double scale = page.resolutionUnit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
                p[std::string(property::dpiWidth)] = page.xResolution * scale;
                p[std::string(property::dpiHeight)] = page.yResolution * scale;
            }
        }
        p[std::string(property::tiffDictionary)] = std::move(tiff);
        xmp::store(p, page.xmp);
        if (!page.iptc.empty()) p[std::string(property::iptcData)] = page.iptc;
        return p;
    }

    Bitmap frame(std::int64_t index) const override {
        const PageInfo& page = pages_[static_cast<std::size_t>(index)];
        // The declared size is checked before the file is reopened and before a bitmap is
        // allocated from it.
        checkImageSize(page.width, page.height);
        auto opened = openTiff(data_);
        // Directory numbers follow the order in which open() walked the chain, so the index into
        // pages_ selects the same page here.
        if (!opened || !TIFFSetDirectory(opened->tiff.get(), static_cast<tdir_t>(index))) throw CodecError::invalidInput();
        std::optional<ColorSpace> space = ColorSpace::fromICC(page.icc);
        // Both decoders deliver RGB samples, so a grey or CMYK page's profile would not describe
        // them and sRGB takes its place.
        if (!space || space->model() != ColorSpace::Model::rgb) space = ColorSpace::sRGB();
        if (isContig16(page)) return read16(opened->tiff.get(), page, *space);
        return read8(opened->tiff.get(), page, *space);
    }

private:
    static bool isGrey(const PageInfo& page) {
        return page.photometric == PHOTOMETRIC_MINISBLACK || page.photometric == PHOTOMETRIC_MINISWHITE;
    }

    // 16-bit RGB and grey pages keep their depth; libtiff's RGBA reader would cut them to 8 bits.
    static bool isContig16(const PageInfo& page) {
        // Samples must be unsigned 16-bit integers stored pixel by pixel, since put16 reads a
        // pixel's samples side by side. Float or planar pages go to read8.
        if (page.bitsPerSample != 16 || page.sampleFormat != SAMPLEFORMAT_UINT || page.planar != PLANARCONFIG_CONTIG)
            return false;
        // Other sample counts, such as RGB with two extra samples, go to read8 as well.
        if (page.photometric == PHOTOMETRIC_RGB) return page.samplesPerPixel == 3 || page.samplesPerPixel == 4;
        return isGrey(page) && (page.samplesPerPixel == 1 || page.samplesPerPixel == 2);
    }

    // One 16-bit pixel of the page (its samples at `px`) as R, G, B and A: grey spreads to R, G and B, and
    // white-is-zero grey is turned round.
    static void put16(const PageInfo& page, const std::uint16_t* px, std::uint16_t* d) {
        const std::size_t spp = page.samplesPerPixel;
        const bool grey = isGrey(page);
        if (grey) {
            // White-is-zero grey is inverted over the full range: a stored 1000 becomes 64535.
            const std::uint16_t v = page.photometric == PHOTOMETRIC_MINISWHITE ? 65535 - px[0] : px[0];
            d[0] = d[1] = d[2] = v;
        } else {
            for (std::size_t c = 0; c < 3; ++c) d[c] = px[c];
        }
        // Alpha is recognised by the sample count: the second of two for grey, the fourth of four
        // for RGB. Without it the pixel is opaque.
        const bool alpha = spp == (grey ? 2u : 4u);
        d[3] = alpha ? px[spp - 1] : 65535;
    }

    // Has to agree with the alpha test in put16, because it decides whether the pixels put16 wrote
    // still need premultiplying.
    static bool hasAlphaSample(const PageInfo& page) { return page.samplesPerPixel == (isGrey(page) ? 2 : 4); }

    // Every other layout goes through libtiff's RGBA reader, asked to keep the stored row order.
    static Bitmap read8(TIFF* tiff, const PageInfo& page, const ColorSpace& space) {
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tiff, message)) throw CodecError::invalidInput();
        TIFFRGBAImage image{};
        if (!TIFFRGBAImageBegin(&image, tiff, 0, message)) throw CodecError::invalidInput();
        // Declared once Begin has succeeded, so that its resources are released on the normal
        // return and on a throw alike.
        struct Ender {
            TIFFRGBAImage* image;
            ~Ender() { TIFFRGBAImageEnd(image); }
        } ender{&image};
        // Begin presets a bottom-left origin, which would make libtiff flip a top-left page.
        image.req_orientation = image.orientation;  // the reported orientation is applied later, once
        Bitmap bitmap(page.width, page.height, PixelLayout::rgba8Premultiplied, space);
        // libtiff writes straight into the bitmap as one run of width × height 32-bit pixels, so
        // this needs bitmap rows exactly width × 4 bytes apart.
        auto* raster = reinterpret_cast<std::uint32_t*>(bitmap.mutableData().data());
        if (!TIFFRGBAImageGet(&image, raster, page.width, page.height)) throw CodecError::invalidInput();
        // libtiff packs A, B, G, R from the high byte down, which on a little-endian machine is R, G, B, A in
        // memory; associated alpha stays as is and unassociated alpha is premultiplied by libtiff.
        return bitmap;
    }

    static Bitmap read16(TIFF* tiff, const PageInfo& page, const ColorSpace& space) {
        Bitmap bitmap(page.width, page.height, PixelLayout::rgba16Premultiplied, space);
        const tmsize_t scanline = TIFFScanlineSize(tiff);
        const std::size_t spp = page.samplesPerPixel;
        // put16 reads width × spp samples from each line, so a shorter scanline is refused: 100
        // RGB pixels need 600 bytes.
        if (scanline <= 0 || static_cast<std::size_t>(scanline) < page.width * spp * 2) throw CodecError::invalidInput();
        // The extra element covers an odd byte count: 601 bytes need 301 elements, where 601 / 2
        // gives 300.
        std::vector<std::uint16_t> line(static_cast<std::size_t>(scanline) / 2 + 1);
        if (TIFFIsTiled(tiff)) return readTiled16(tiff, page, bitmap);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            // Rows are read in ascending order, as compressed strips must be decoded from their
            // start.
            if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) throw CodecError::invalidInput();
            auto* d = reinterpret_cast<std::uint16_t*>(bitmap.row(y));
            for (std::uint32_t x = 0; x < page.width; ++x) put16(page, line.data() + x * spp, d + 4 * x);
        }
        // Associated alpha is already multiplied into the colours, so scaling it again would
        // darken them. This runs after the loop because it covers the whole bitmap.
        if (hasAlphaSample(page) && !page.associatedAlpha) premultiply(bitmap);
        return bitmap;
    }

    static Bitmap readTiled16(TIFF* tiff, const PageInfo& page, Bitmap& bitmap) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tiff);
        const std::size_t spp = page.samplesPerPixel;
        // The product is worked out in 64 bits, as the tile's width and height come from the file.
        // The check guarantees that a full tile of th rows of tw pixels lies inside the buffer.
        if (tw == 0 || th == 0 || tileSize <= 0 || static_cast<std::uint64_t>(tileSize) < std::uint64_t{tw} * th * spp * 2)
            throw CodecError::invalidInput();
        std::vector<std::uint16_t> tile(static_cast<std::size_t>(tileSize) / 2 + 1);
        for (std::uint32_t ty = 0; ty < page.height; ty += th)
            for (std::uint32_t tx = 0; tx < page.width; tx += tw) {
                // Tiles on the right and bottom edges are stored at full size with padding, so the
                // buffer is filled whole and the loops below clip it. With a width of 300 and
                // tiles of 128, the last column copies x from 256 to 299.
                if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0) throw CodecError::invalidInput();
                for (std::uint32_t y = ty; y < std::min(ty + th, page.height); ++y) {
                    auto* d = reinterpret_cast<std::uint16_t*>(bitmap.row(y));
                    // Rows within a tile are tw pixels apart even where fewer are copied; using
                    // the clipped width would skew the edge tiles.
                    const std::uint16_t* s = tile.data() + static_cast<std::size_t>(y - ty) * tw * spp;
                    for (std::uint32_t x = tx; x < std::min(tx + tw, page.width); ++x)
                        put16(page, s + static_cast<std::size_t>(x - tx) * spp, d + 4 * x);
                }
            }
        // The same rule as in read16, which returns this result directly and does not premultiply
        // it again.
        if (hasAlphaSample(page) && !page.associatedAlpha) premultiply(bitmap);
        // The bitmap is a reference to the caller's, so without the move it would be copied;
        // read16 does not touch it afterwards.
        return std::move(bitmap);
    }

    // The reader's own copy of the file. Each TIFF opened by open() or frame() reads from it, so
    // it must not change while one is open.
    ByteString data_;
    std::vector<PageInfo> pages_;
};

}  // namespace

std::unique_ptr<SourceReader> openTIFF(std::span<const std::uint8_t> data) {
    auto reader = std::make_unique<TiffReader>(data);
    // A reader is handed out only after its pages have been read, so callers never see one with
    // pages_ unfilled.
    if (!reader->open()) return nullptr;
    return reader;
}

}  // namespace mirelo::imaging
