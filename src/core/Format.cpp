// Raw values, type identifiers and the pure rules of the format vocabulary.
#include "mirelo/core/Format.h"

#include <cmath>

namespace mirelo {
namespace {

// Holds the format vocabulary as tables and the rules that choose between formats, encoder
// parameters, languages and pixel sizes. Enumeration values index the tables directly, so the
// order of entries must follow the order of the enumerations; adding a value means adding its row
// in the same place. Reverse lookups scan the same tables and give nullopt for unknown text.
// CodecError builds its code and description here from its kind and payload.
struct FormatRow {
    ImageFormat format;
    std::string_view raw;
    std::string_view uti;
    std::string_view mime;
};

constexpr std::array<FormatRow, 11> formatTable{{
    {ImageFormat::jpeg, "jpeg", "public.jpeg", "image/jpeg"},
    {ImageFormat::png, "png", "public.png", "image/png"},
    {ImageFormat::webp, "webp", "org.webmproject.webp", "image/webp"},
    {ImageFormat::avif, "avif", "public.avif", "image/avif"},
    {ImageFormat::heic, "heic", "public.heic", "image/heic"},
    {ImageFormat::apng, "apng", "public.png", "image/apng"},
    {ImageFormat::gif, "gif", "com.compuserve.gif", "image/gif"},
    {ImageFormat::tiff, "tiff", "public.tiff", "image/tiff"},
    {ImageFormat::svg, "svg", "public.svg-image", "image/svg+xml"},
    {ImageFormat::jxl, "jxl", "public.jpeg-xl", "image/jxl"},
    {ImageFormat::pdf, "pdf", "com.adobe.pdf", "application/pdf"},
}};

// No bounds check: the value must be one of the enumeration's, and rows must stay at their own
// format's index.
const FormatRow& row(ImageFormat format) { return formatTable[static_cast<std::size_t>(format)]; }

// Read in both directions, by index for the raw value and by position for the enumeration value,
// so reordering would change what stored text means.
constexpr std::array<std::string_view, 7> outputRaw{"original", "jpeg", "png", "webp", "avif", "heic", "jxl"};
constexpr std::array<std::string_view, 5> languageRaw{"system", "zh-Hans", "zh-Hant", "ja", "en"};

// Stable codes of CodecError's kinds, in the order of the enumeration.
constexpr std::array<std::string_view, 7> codes{
    "unsupported_format",     "encoding_failed", "invalid_input", "animation_output_required",
    "vector_output_required", "invalid_size",    "too_large"};

// Only three kinds put the payload in their text; the two output-required kinds return a key, not
// a sentence. The empty result after the switch serves values outside the enumeration.
std::string describe(CodecError::Kind kind, const std::string& payload) {
    switch (kind) {
        case CodecError::Kind::unsupportedFormat: return "No encoder available for " + payload + " on this system";
        case CodecError::Kind::encodingFailed: return "Encoding failed: " + payload;
        case CodecError::Kind::invalidInput: return "Invalid or incomplete image";
        case CodecError::Kind::unsupportedFrames: return "animation_output_required";
        case CodecError::Kind::unsupportedVectorOutput: return "vector_output_required";
        case CodecError::Kind::invalidSize: return "Invalid image dimensions or scale";
        case CodecError::Kind::tooLarge: return "The image is too large: " + payload + " pixels.";
    }
    return {};
}

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string_view rawValue(ImageFormat format) { return row(format).raw; }
std::string_view uti(ImageFormat format) { return row(format).uti; }
std::string_view mimeType(ImageFormat format) { return row(format).mime; }

std::optional<ImageFormat> imageFormatFromRaw(std::string_view raw) {
    for (const auto& r : formatTable)
        if (r.raw == raw) return r.format;
    return std::nullopt;
}

std::optional<ImageFormat> imageFormatFromUTI(std::string_view identifier) {
    for (const auto& r : formatTable) {
        // The first match wins. PNG and APNG share "public.png", so that identifier gives png, and
        // apng is never returned from here.
        if (r.uti == identifier) return r.format;
        if (r.format == ImageFormat::heic && identifier == "public.heif") return r.format;
    }
    return std::nullopt;
}

std::string_view rawValue(OutputFormat format) { return outputRaw[static_cast<std::size_t>(format)]; }

std::optional<OutputFormat> outputFormatFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < outputRaw.size(); ++i)
        if (outputRaw[i] == raw) return static_cast<OutputFormat>(i);
    return std::nullopt;
}

ImageFormat resolve(OutputFormat format, ImageFormat source, std::int64_t frameCount) {
    switch (format) {
        case OutputFormat::original: return source;
        case OutputFormat::png:
            // PNG output keeps animation for two sources: a GIF of 12 frames becomes APNG while
            // one of a single frame becomes PNG. An APNG source stays APNG whatever its frame
            // count.
            if (source == ImageFormat::apng || (source == ImageFormat::gif && frameCount > 1)) return ImageFormat::apng;
            return ImageFormat::png;
        case OutputFormat::jpeg: return ImageFormat::jpeg;
        case OutputFormat::webp: return ImageFormat::webp;
        case OutputFormat::avif: return ImageFormat::avif;
        case OutputFormat::heic: return ImageFormat::heic;
        case OutputFormat::jxl: return ImageFormat::jxl;
    }
    return source;
}

std::optional<Quality> qualityFromRaw(std::int64_t raw) {
    // This range keeps the quality tables in bounds, since they are indexed by the raw value minus
    // one.
    if (raw < 1 || raw > 5) return std::nullopt;
    return static_cast<Quality>(raw);
}

std::optional<double> qualityParameter(Quality quality, ImageFormat format) {
    // Absent means the format takes no parameter from this table. For heic, level 3 reads index 2
    // and gives 0.6.
    if (format != ImageFormat::heic) return std::nullopt;
    constexpr std::array<double, 5> heic{0.3, 0.45, 0.6, 0.78, 0.92};
    return heic[static_cast<std::size_t>(rawValue(quality) - 1)];
}

std::int64_t jpegliParameter(Quality quality) {
    constexpr std::array<std::int64_t, 5> table{55, 70, 80, 86, 94};
    // Level 1 gives 55 and level 5 gives 94.
    return table[static_cast<std::size_t>(rawValue(quality) - 1)];
}

std::string_view rawValue(AppLanguage language) { return languageRaw[static_cast<std::size_t>(language)]; }

std::optional<AppLanguage> appLanguageFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < languageRaw.size(); ++i)
        if (languageRaw[i] == raw) return static_cast<AppLanguage>(i);
    return std::nullopt;
}

std::string resolved(AppLanguage language, std::span<const std::string> preferred) {
    if (language != AppLanguage::system) return std::string(rawValue(language));
    // Only the first preferred language counts; later entries are not tried, and an empty list
    // acts as English.
    const std::string first = preferred.empty() ? std::string("en") : preferred.front();
    // Script tags match by prefix, so "zh-Hans-CN" fits, while the region forms must match
    // exactly.
    if (startsWith(first, "zh-Hans") || first == "zh-CN" || first == "zh-SG") return "zh-Hans";
    if (startsWith(first, "zh-Hant") || first == "zh-TW" || first == "zh-HK" || first == "zh-MO") return "zh-Hant";
    if (startsWith(first, "ja")) return "ja";
    return "en";
}

PixelSize PixelSize::scaled(std::int64_t width, std::int64_t height, double ratio, bool allowUpscale) {
    // The finiteness test also catches NaN, which would slip past the comparison with zero.
    if (width < 1 || height < 1 || !std::isfinite(ratio) || ratio <= 0) throw CodecError::invalidSize();
    // Without permission to enlarge, a larger ratio is lowered to 1 and the original size
    // returned; it is not an error.
    if (ratio > 1 && !allowUpscale) ratio = 1;
    const double w = std::round(ratio * static_cast<double>(width));
    const double h = std::round(ratio * static_cast<double>(height));
    constexpr double limit = 9223372036854775808.0;  // 2^63
    // Checked while still in floating point, because converting a double outside the int64 range
    // is undefined behaviour.
    if (!std::isfinite(w) || !std::isfinite(h) || w >= limit || h >= limit) throw CodecError::invalidSize();
    // A side that rounds to zero is kept at one pixel: 1000 x 3 at ratio 0.1 gives 100 x 0,
    // returned as 100 x 1.
    return {std::max<std::int64_t>(1, static_cast<std::int64_t>(w)), std::max<std::int64_t>(1, static_cast<std::int64_t>(h))};
}

// The base class is initialised first and reads the payload for its description, so moving it into
// payload_ afterwards is sound.
CodecError::CodecError(Kind kind, std::string payload)
    : Error(std::string(codes[static_cast<std::size_t>(kind)]), describe(kind, payload)),
      kind_(kind),
      payload_(std::move(payload)) {}

}  // namespace mirelo
