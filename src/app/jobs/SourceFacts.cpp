// The facts job building reads from one source: size, format label, frame count, thumbnail, PDF digest.
#include "mirelo/app/JobBuilder.h"
#include "mirelo/app/JobProcessing.h"

#include <cctype>
#include <cmath>
#include <exception>

#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/PDFCodec.h"
#include "mirelo/codecs/SVGCodec.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/Properties.h"
#include "mirelo/imaging/ThumbnailDecode.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/platform/FileStat.h"

namespace mirelo::app {
namespace {

// The label shown for an image type that no ImageFormat names.
constexpr const char* unknownTypeLabel = "\u2014";

// The result has no dot and is in lower case, so "Scan.PDF" gives "pdf". A file without an
// extension gives an empty string, which matches neither branch in probeSource and so takes the
// image road.
std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    // tolower is undefined for negative values other than EOF, and char may be signed, so each
    // byte goes through unsigned char first.
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (auto& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The size is checked before the read, so a file over the limit is never loaded; a file of exactly
// the limit still is. No value means too large, while a failed stat or read throws, which both
// callers catch.
std::optional<Bytes> readBounded(const std::filesystem::path& file, std::int64_t limit) {
    const auto attributes = platform::readFileAttributesFollowingLinks(file);
    if (static_cast<std::int64_t>(attributes.size) > limit) return std::nullopt;
    return platform::readFile(file);
}

std::optional<Thumbnail> pdfThumbnail(const PDFInfo& info) {
    if (!info.thumbnail) return std::nullopt;
    return Thumbnail{info.thumbnail->width, info.thumbnail->height, info.thumbnail->rgba};
}

// No error leaves this function: it becomes the text in `failure`. Fields filled before the throw
// keep their values, so a failing digest still leaves the size and the label.
SourceFacts probePDF(const std::filesystem::path& file, std::int64_t readLimit, bool withThumbnail) {
    SourceFacts facts;
    try {
        const auto data = readBounded(file, readLimit);
        // A file over the limit is reported with the same error as an invalid PDF.
        if (!data) throw PDFCompressionError::invalid();
        const PDFInfo info = PDFCodec::inspect(*data);
        facts.width = info.width;
        facts.height = info.height;
        facts.sourceFormat = "PDF";
        facts.digest = PDFCodec::digest(*data);
        if (withThumbnail) facts.thumbnail = pdfThumbnail(info);
    } catch (...) {
        facts.failure = failureText(std::current_exception());
    }
    return facts;
}

// An SVG with a usable size; otherwise no value and the image road is tried.
std::optional<SourceFacts> probeSVG(const Bytes& data, bool withThumbnail) {
    try {
        const DecodedImage decoded = SVGCodec::decode(data);
        const double width = static_cast<double>(decoded.image.width());
        const double height = static_cast<double>(decoded.image.height());
        if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) return std::nullopt;
        SourceFacts facts;
        facts.sourceFormat = "SVG";
        // Rounding up means a size above zero cannot become 0: 0.4 would give 1.
        facts.width = static_cast<std::int64_t>(std::ceil(width));
        facts.height = static_cast<std::int64_t>(std::ceil(height));
        if (withThumbnail) facts.thumbnail = makeThumbnail(decoded.image, 1);
        return facts;
    } catch (...) {
        return std::nullopt;
    }
}

// `data` must hold the bytes `source` was created from, since both are read here. An error from
// the properties or the format goes up to probeSource, which then tries a full decode; errors from
// the APNG check and the thumbnail are dropped here, so the facts already found survive.
SourceFacts probeWithSource(const ImageSource& source, const Bytes& data, bool withThumbnail) {
    SourceFacts facts;
    const PropertyMap properties = source.properties(0);
    facts.width = integerAt(properties, property::pixelWidth);
    facts.height = integerAt(properties, property::pixelHeight);
    const std::int64_t orientation = integerAt(properties, property::orientation);
    // Orientations 5 to 8 turn the image on its side, so the upright size has its axes exchanged:
    // 4000x3000 stored with orientation 6 is reported as 3000x4000.
    if (orientation > 4) std::swap(facts.width, facts.height);

    const auto format = source.format();
    facts.sourceFormat = format ? upper(rawValue(*format)) : unknownTypeLabel;
    if (facts.sourceFormat == "GIF") facts.frameCount = source.count();
    if (facts.sourceFormat == "PNG") {
        // When the confirming decode throws, the label simply stays "PNG".
        try {
            // Only a PNG with an animation chunk can be an APNG; the decode that confirms it is spared the rest.
            if (PNGChunks::hasAnimation(data) && ImageCodec::decode(data).format == ImageFormat::apng)
                facts.sourceFormat = "APNG";
        } catch (...) {
        }
    }
    if (!withThumbnail) return facts;
    try {
        // An orientation outside 1 to 8 counts as 1, which leaves the pixels as they are stored.
        const std::int64_t upright = orientation >= 1 && orientation <= 8 ? orientation : 1;
        // The reduced decode is tried first because it spares decoding every pixel. Without one,
        // the full image is decoded only up to thumbnailFullDecodePixels; a larger image keeps its
        // facts and gets no thumbnail.
        if (auto reduced = decodeReducedImage(data, thumbnailMaxSide)) {
            facts.thumbnail = makeThumbnail(*reduced, upright);
        } else if (facts.width * facts.height <= thumbnailFullDecodePixels) {
            facts.thumbnail = makeThumbnail(source.image(0), upright);
        }
    } catch (...) {
    }
    return facts;
}

// The last resort, for data that gave no usable ImageSource. A failed decode leaves the facts at
// their defaults and, unlike probePDF, sets no failure text.
SourceFacts probeByDecoding(const Bytes& data, bool withThumbnail) {
    SourceFacts facts;
    try {
        const DecodedImage decoded = ImageCodec::decode(data);
        facts.sourceFormat = upper(rawValue(decoded.format));
        facts.width = decoded.image.width();
        facts.height = decoded.image.height();
        if (withThumbnail) facts.thumbnail = makeThumbnail(decoded.image, 1);
    } catch (...) {
    }
    return facts;
}

}  // namespace

// The 64-bit first factor makes the whole product 64-bit; 2147483648 would not fit a 32-bit int.
std::int64_t defaultProbeReadLimit() { return std::int64_t{2} * 1024 * 1024 * 1024; }

// The extension only picks the first reader. A PDF is never tried as an image, while an SVG that
// cannot be used goes on to ImageSource and then to a plain decode.
SourceFacts probeSource(const std::filesystem::path& file, std::int64_t readLimit, bool withThumbnail) {
    const std::string extension = lowerExtension(file);
    if (extension == "pdf") return probePDF(file, readLimit, withThumbnail);
    std::optional<Bytes> data;
    try {
        data = readBounded(file, readLimit);
    } catch (...) {
    }
    // An unreadable or oversized file that is not a PDF gives default facts without a failure
    // text.
    if (!data) return {};
    if (extension == "svg") {
        if (auto facts = probeSVG(*data, withThumbnail)) return *facts;
    }
    try {
        // The probe runs inside this try, so an error thrown by it also leads to the decode below.
        if (auto source = ImageSource::create(*data)) return probeWithSource(*source, *data, withThumbnail);
    } catch (...) {
    }
    return probeByDecoding(*data, withThumbnail);
}

// This runs the whole probe and keeps one field, so for a PDF the digest is computed as well.
std::optional<Thumbnail> readThumbnail(const std::filesystem::path& file) { return probeSource(file).thumbnail; }

}  // namespace mirelo::app
