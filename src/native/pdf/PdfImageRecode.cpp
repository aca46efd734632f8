// Eligibility of one image (masks, colour space, depth, filters, size), its capped decode and its replacement.
#include "PdfImageRecode.h"

#include "PdfJpegHeader.h"
#include "PdfLimits.h"
#include "PdfPipelines.h"

#include <qpdf/Buffer.hh>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace mirelo::native::pdf {
namespace {

bool isName(QPDFObjectHandle object, const char* name) { return object.isName() && object.getName() == name; }

struct FreeDeleter {
    void operator()(std::uint8_t* pointer) const { std::free(pointer); }
};
using CallbackBuffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

struct ColourSpace {
    int components = 0;
    std::string profile;  // empty for the device spaces
};

bool hasUnitRange(QPDFObjectHandle range, int components) {
    if (range.isNull()) return true;
    if (!range.isArray() || range.getArrayNItems() != 2 * components) return false;
    for (int index = 0; index < 2 * components; ++index) {
        QPDFObjectHandle bound = range.getArrayItem(index);
        if (!bound.isNumber() || bound.getNumericValue() != (index % 2 == 0 ? 0.0 : 1.0)) return false;
    }
    return true;
}

std::optional<ColourSpace> colourSpaceOf(QPDFObjectHandle space) {
    if (isName(space, "/DeviceRGB")) return ColourSpace{3, {}};
    if (isName(space, "/DeviceGray")) return ColourSpace{1, {}};
    if (!space.isArray() || space.getArrayNItems() != 2 || !isName(space.getArrayItem(0), "/ICCBased"))
        return std::nullopt;
    QPDFObjectHandle profileStream = space.getArrayItem(1);
    if (!profileStream.isStream()) return std::nullopt;
    QPDFObjectHandle dictionary = profileStream.getDict();
    QPDFObjectHandle n = dictionary.getKey("/N");
    if (!n.isInteger() || (n.getIntValue() != 1 && n.getIntValue() != 3)) return std::nullopt;
    const int components = static_cast<int>(n.getIntValue());
    if (!hasUnitRange(dictionary.getKey("/Range"), components)) return std::nullopt;
    BoundedBytes profile(maxProfileBytes);
    bool attempted = false;
    // A profile that does not decode only costs this image its re-encoding, so its warnings stay quiet.
    const bool decoded = profileStream.pipeStreamData(&profile, &attempted, 0, qpdf_dl_generalized, true, false);
    if (!decoded || !attempted || profile.overflowed() || profile.bytes().empty()) return std::nullopt;
    return ColourSpace{components, profile.bytes()};
}

bool isAcceptedFilterName(QPDFObjectHandle filter) {
    static constexpr std::array<const char*, 6> accepted{"/FlateDecode",    "/DCTDecode",    "/ASCII85Decode",
                                                         "/ASCIIHexDecode", "/LZWDecode", "/RunLengthDecode"};
    if (!filter.isName()) return false;
    const std::string name = filter.getName();
    for (const char* candidate : accepted)
        if (name == candidate) return true;
    return false;
}

bool hasAcceptedFilters(QPDFObjectHandle filter) {
    if (filter.isNull()) return true;
    if (filter.isName()) return isAcceptedFilterName(filter);
    if (!filter.isArray()) return false;
    for (QPDFObjectHandle item : filter.aitems())
        if (!isAcceptedFilterName(item)) return false;
    return true;
}

bool isSoleDCT(QPDFObjectHandle filter) {
    if (isName(filter, "/DCTDecode")) return true;
    return filter.isArray() && filter.getArrayNItems() == 1 && isName(filter.getArrayItem(0), "/DCTDecode");
}

struct ImageShape {
    std::int64_t width;
    std::int64_t height;
    ColourSpace colour;
};

std::optional<ImageShape> eligibleShape(QPDFObjectHandle dictionary) {
    for (const char* key : {"/SMask", "/Mask", "/Decode", "/ImageMask", "/Alternates", "/SMaskInData"})
        if (dictionary.hasKey(key)) return std::nullopt;
    auto colour = colourSpaceOf(dictionary.getKey("/ColorSpace"));
    if (!colour) return std::nullopt;
    QPDFObjectHandle width = dictionary.getKey("/Width");
    QPDFObjectHandle height = dictionary.getKey("/Height");
    QPDFObjectHandle bits = dictionary.getKey("/BitsPerComponent");
    if (!width.isInteger() || !height.isInteger() || !bits.isInteger() || bits.getIntValue() != 8)
        return std::nullopt;
    if (!hasAcceptedFilters(dictionary.getKey("/Filter"))) return std::nullopt;
    const std::int64_t w = width.getIntValue();
    const std::int64_t h = height.getIntValue();
    if (w < 1 || h < 1 || w > maxImageSide || h > maxImageSide || w * h > maxImagePixels) return std::nullopt;
    return ImageShape{w, h, std::move(*colour)};
}

// libjpeg sizes its buffers from the frame header, not from the PDF, so the two must agree before decoding.
bool jpegFrameMatches(QPDFObjectHandle image, const ImageShape& shape) {
    std::shared_ptr<Buffer> raw = image.getRawStreamData();
    auto frame = readJpegFrame({raw->getBuffer(), raw->getSize()});
    return frame && frame->width == shape.width && frame->height == shape.height &&
           frame->components == shape.colour.components;
}

void reencodeOne(QPDFObjectHandle image, const Usage& usage, mirl_pdf_image_fn callback, RunState& run) {
    QPDFObjectHandle dictionary = image.getDict();
    auto shape = eligibleShape(dictionary);
    if (!shape) return;
    if (isSoleDCT(dictionary.getKey("/Filter")) && !jpegFrameMatches(image, *shape)) return;

    const auto expected = static_cast<std::size_t>(shape->width * shape->height * shape->colour.components);
    // Stored without a filter, the data is what /Length says, and some writers count the end of line before
    // "endstream" in it.
    const bool unfiltered = dictionary.getKey("/Filter").isNull();
    ImageBuffer pixels(expected, unfiltered, run);
    bool attempted = false;
    const bool decoded = image.pipeStreamData(&pixels, &attempted, 0, qpdf_dl_all, false, false);
    run.rethrowPending();
    if (!decoded || !attempted || pixels.bytes().size() != expected) return;

    std::uint8_t* encoded = nullptr;
    std::size_t encodedLength = 0;
    std::int32_t newWidth = 0;
    std::int32_t newHeight = 0;
    const std::string& profile = shape->colour.profile;
    const std::int32_t answer = callback(
        run.context(), pixels.bytes().data(), expected, static_cast<std::int32_t>(shape->width),
        static_cast<std::int32_t>(shape->height), shape->colour.components,
        profile.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(profile.data()), profile.size(),
        usage.width, usage.height, &encoded, &encodedLength, &newWidth, &newHeight);
    CallbackBuffer owned(encoded);
    if (answer == -MIRL_PDF_CANCELLED) run.fail(MIRL_PDF_CANCELLED);
    if (answer < 0) run.fail(MIRL_PDF_ENCODING);
    if (answer == 0) return;
    // A positive answer must describe a real image; anything else cannot be written as one.
    if (!owned || encodedLength == 0 || newWidth < 1 || newHeight < 1) run.fail(MIRL_PDF_ENCODING);
    if (encodedLength >= image.getRawStreamData()->getSize()) return;

    image.replaceStreamData(std::string(reinterpret_cast<const char*>(owned.get()), encodedLength),
                            QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(newWidth));
    dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(newHeight));
}

}  // namespace

void reencodeImages(QPDF& pdf, const UsageMap& usage, const ObjectSet& protectedSet, mirl_pdf_image_fn callback,
                    RunState& run) {
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        run.pollCancellation();
        if (!object.isStream() || !isName(object.getDict().getKey("/Subtype"), "/Image")) continue;
        const QPDFObjGen key = object.getObjGen();
        if (protectedSet.contains(key)) continue;
        auto found = usage.find(key);
        if (found == usage.end()) continue;
        const Usage& drawn = found->second;
        if (!std::isfinite(drawn.width) || !std::isfinite(drawn.height) || drawn.width <= 0 || drawn.height <= 0)
            continue;
        reencodeOne(object, drawn, callback, run);
    }
}

}  // namespace mirelo::native::pdf
