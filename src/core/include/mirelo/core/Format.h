// The small value types every part of the processing core and every codec speaks in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/platform/Error.h"

namespace mirelo {

enum class ImageFormat { jpeg, png, webp, avif, heic, apng, gif, tiff, svg, jxl, pdf };

inline constexpr std::array<ImageFormat, 11> allImageFormats{
    ImageFormat::jpeg, ImageFormat::png,  ImageFormat::webp, ImageFormat::avif,
    ImageFormat::heic, ImageFormat::apng, ImageFormat::gif,  ImageFormat::tiff,
    ImageFormat::svg,  ImageFormat::jxl,  ImageFormat::pdf};

std::string_view rawValue(ImageFormat format);
std::optional<ImageFormat> imageFormatFromRaw(std::string_view raw);
// The uniform type identifier; the desktop's MIME type lives beside it.
std::string_view uti(ImageFormat format);
std::string_view mimeType(ImageFormat format);
std::optional<ImageFormat> imageFormatFromUTI(std::string_view uti);

enum class OutputFormat { original, jpeg, png, webp, avif, heic, jxl };

inline constexpr std::array<OutputFormat, 7> allOutputFormats{
    OutputFormat::original, OutputFormat::jpeg, OutputFormat::png, OutputFormat::webp,
    OutputFormat::avif,     OutputFormat::heic, OutputFormat::jxl};

std::string_view rawValue(OutputFormat format);
std::optional<OutputFormat> outputFormatFromRaw(std::string_view raw);
// The concrete format an output is written in for a given source.
ImageFormat resolve(OutputFormat format, ImageFormat source, std::int64_t frameCount);

enum class Quality : std::int64_t { smallest = 1, compact = 2, balanced = 3, detailed = 4, highest = 5 };

inline constexpr std::array<Quality, 5> allQualities{Quality::smallest, Quality::compact, Quality::balanced,
                                                     Quality::detailed, Quality::highest};

inline std::int64_t rawValue(Quality quality) { return static_cast<std::int64_t>(quality); }
std::optional<Quality> qualityFromRaw(std::int64_t raw);
// Lossy factor on 0–1 for the platform writers; only HEIC takes one.
std::optional<double> qualityParameter(Quality quality, ImageFormat format);
// The 0–100 quality of the native JPEG encoder.
std::int64_t jpegliParameter(Quality quality);

enum class AppLanguage { system, simplifiedChinese, traditionalChinese, japanese, english };

inline constexpr std::array<AppLanguage, 5> allAppLanguages{AppLanguage::system, AppLanguage::simplifiedChinese,
                                                            AppLanguage::traditionalChinese, AppLanguage::japanese,
                                                            AppLanguage::english};

std::string_view rawValue(AppLanguage language);
std::optional<AppLanguage> appLanguageFromRaw(std::string_view raw);
// The localisation code for a language choice, given the user's preferred languages in order.
std::string resolved(AppLanguage language, std::span<const std::string> preferred);

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;

    // Uniform scaling; throws CodecError(invalidSize) for bad sides, ratios or overflow.
    static PixelSize scaled(std::int64_t width, std::int64_t height, double ratio, bool allowUpscale);
};

// The failure type of every codec and of resizing.
class CodecError : public Error {
public:
    enum class Kind {
        unsupportedFormat,
        encodingFailed,
        invalidInput,
        unsupportedFrames,
        unsupportedVectorOutput,
        invalidSize,
        tooLarge,
    };

    static CodecError unsupportedFormat(std::string format) { return {Kind::unsupportedFormat, std::move(format)}; }
    static CodecError encodingFailed(std::string step) { return {Kind::encodingFailed, std::move(step)}; }
    static CodecError invalidInput() { return {Kind::invalidInput, {}}; }
    static CodecError unsupportedFrames() { return {Kind::unsupportedFrames, {}}; }
    static CodecError unsupportedVectorOutput() { return {Kind::unsupportedVectorOutput, {}}; }
    static CodecError invalidSize() { return {Kind::invalidSize, {}}; }
    // A real image whose size is beyond what this system decodes or the target format holds.
    static CodecError tooLarge(std::int64_t width, std::int64_t height) {
        return {Kind::tooLarge, std::to_string(width) + " \u00D7 " + std::to_string(height)};
    }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    // errorDescription(), equal to what(), is the text shown to the user and carried in results.

private:
    CodecError(Kind kind, std::string payload);
    Kind kind_;
    std::string payload_;
};

}  // namespace mirelo
