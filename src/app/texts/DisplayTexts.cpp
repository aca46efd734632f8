// The preferences' text lookup and the short display texts built from presets, resize rules and errors.
#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/TextLookup.h"
#include "mirelo/core/Error.h"

namespace mirelo::app {
namespace {

// " · " and " × " as the display texts separate their parts.
constexpr const char* dotSeparator = " \u00B7 ";
// Also used to take the codec's message apart, so it must match that text byte for byte.
constexpr const char* timesSeparator = " \u00D7 ";

// The two sides of CodecError's "The image is too large: W × H pixels.", or none for any other message.
std::optional<std::pair<long long, long long>> tooLargeSize(std::string_view message) {
    constexpr std::string_view prefix = "The image is too large: ";
    constexpr std::string_view suffix = " pixels.";
    if (!message.starts_with(prefix) || !message.ends_with(suffix)) return std::nullopt;
    // For "The image is too large: 40000 × 30000 pixels." this leaves "40000 × 30000", which
    // yields 40000 and 30000.
    const std::string_view size = message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
    const auto separator = size.find(timesSeparator);
    if (separator == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<long long> {
        // Eighteen digits always fit a long long, so the sum below cannot overflow; anything
        // longer counts as no number.
        if (digits.empty() || digits.size() > 18) return std::nullopt;
        long long value = 0;
        for (const char c : digits) {
            // A sign, space or grouping mark rejects the number, and with it the whole message.
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto width = number(size.substr(0, separator));
    // Skips the separator by its length in bytes, as the sign between the spaces takes more than
    // one byte in UTF-8.
    const auto height = number(size.substr(separator + std::string_view(timesSeparator).size()));
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

std::string upper(std::string_view text) {
    std::string result(text);
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // plain char may hold.
    for (auto& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Whole pixels, the fraction cut toward zero; values outside the integer range are clamped.
std::string wholeNumber(double value) {
    // NaN and the infinities have no integer form; converting them would be undefined.
    if (!std::isfinite(value)) return "0";
    const double truncated = std::trunc(value);
    // The limit lies just below the largest 64-bit integer, about 9.22e18, so the cast further
    // down stays in range. In the usual case 1920.9 becomes "1920".
    if (truncated >= 9.2e18) return std::to_string(std::numeric_limits<std::int64_t>::max());
    if (truncated <= -9.2e18) return std::to_string(std::numeric_limits<std::int64_t>::min());
    return std::to_string(static_cast<std::int64_t>(truncated));
}

}  // namespace

// Passing null returns the lookups to the installed tables.
void AppPreferences::setTextTables(std::shared_ptr<const TextTables> tables) { textTables_ = std::move(tables); }

void AppPreferences::setPreferredLanguages(std::function<std::vector<std::string>()> source) {
    preferredLanguages_ = std::move(source);
}

// Worked out afresh on each call, so a new language choice or a changed preferred list shows in
// the next text looked up.
std::string AppPreferences::languageCode() const {
    const std::vector<std::string> preferred = preferredLanguages_ ? preferredLanguages_() : preferredLanguages();
    return resolved(language_, preferred);
}

std::string AppPreferences::text(std::string_view key) const {
    const auto tables = textTables_ ? textTables_ : TextTables::installed();
    return tables->lookup(languageCode(), key);
}

std::string AppPreferences::countText(std::string_view key, long long count) const {
    const auto tables = textTables_ ? textTables_ : TextTables::installed();
    return tables->lookupCount(languageCode(), key, count);
}

// The base preset shows the translated default name even if it carries a name of its own.
std::string AppPreferences::presetName(const Preset& preset) const {
    if (preset.id == Preset::baseID || preset.name.empty()) return text("default_preset");
    return preset.name;
}

// Joins a format part and a quality part: a single PNG output at highest quality gives "PNG · "
// and the lossless text.
std::string AppPreferences::summary(const Preset& preset) const {
    std::string line;
    const auto& outputs = preset.outputs;
    // One output is named by its format; several, or none at all, are given as a count.
    if (outputs.size() == 1) {
        const OutputFormat format = outputs.front().format;
        line = format == OutputFormat::original ? text("original_format") : upper(rawValue(format));
    } else {
        line = countText("outputs_count", static_cast<long long>(outputs.size()));
    }
    line += dotSeparator;
    // Starts false for an empty list, which the loop alone would leave counted as all PNG. One
    // output of another format is enough to show the quality text instead.
    bool allPNG = !outputs.empty();
    for (const auto& output : outputs) allPNG = allPNG && output.format == OutputFormat::png;
    if (allPNG && preset.quality == Quality::highest)
        line += text("lossless");
    else
        line += text("quality_" + std::to_string(rawValue(preset.quality)));
    return line;
}

std::string AppPreferences::sizeName(const ResizeSpec& resize) const {
    switch (resize.mode) {
    case ResizeMode::original:
        return text("original_size");
    case ResizeMode::scale: {
        const double value = std::isfinite(resize.value) ? resize.value : 0.0;
        // The user's own locale: its decimal separator and digit grouping, no trailing zero fraction.
        const QLocale locale;
        // Two decimals are always written, then trimmed: 12.50 becomes "12.5" and 50.00 becomes
        // "50". The trimming stops at the decimal point, so the zeros of 100 survive.
        QString number = locale.toString(value, 'f', 2);
        const QString point = locale.decimalPoint();
        if (const auto at = number.lastIndexOf(point); at >= 0) {
            while (number.endsWith(QLatin1Char('0'))) number.chop(1);
            if (number.endsWith(point)) number.chop(point.size());
        }
        return number.toStdString() + "%";
    }
    case ResizeMode::width:
        return text("width") + " " + wholeNumber(resize.value) + " px";
    case ResizeMode::height:
        return text("height") + " " + wholeNumber(resize.value) + " px";
    // A side without a value shows the automatic text in its place, so a width of 800 alone reads
    // "800 × ", that text and " px".
    case ResizeMode::dimensions: {
        const std::string width = resize.width ? std::to_string(*resize.width) : text("automatic");
        const std::string height = resize.height ? std::to_string(*resize.height) : text("automatic");
        return width + timesSeparator + height + " px";
    }
    }
    // Reached only if the mode holds a value outside the cases above.
    return text("original_size");
}

// Tries the exact message first, then the size pattern, then a phrase anywhere in the text. What
// matches none of them goes to the general wording, which gets this object's lookup and so the
// chosen language.
std::string AppPreferences::readableError(std::string_view message) const {
    if (message == "Invalid or incomplete image") return text("read_error");
    // The width is filled in first and the height goes into that result.
    if (const auto size = tooLargeSize(message))
        return formatCount(formatCount(text("image_too_large"), size->first), size->second);
    if (message.find("Animated or multi-image") != std::string_view::npos) return text("static_only");
    return wordedFailure(message, [this](std::string_view key) { return text(key); });
}

}  // namespace mirelo::app
