// Reading one clipboard item into what the watcher takes from it.
#include <algorithm>
#include <cctype>

#include "clipboard/ClipboardTypes.h"
#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/app/ImportExtensions.h"
#include "mirelo/core/FileURL.h"

namespace mirelo::app {
namespace {

// Decides what one clipboard item contributes: a copied file's path, the bytes of one image
// representation, or nothing. The item's types settle first whether it is a file, then whether
// rich text rules it out, and only then which image format to read. With autoCopy on, a second
// pass reads every representation so that the item can be put back later. A read that fails is
// marked separately from an item that holds nothing wanted, because staging reports only the
// former.
bool contains(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool isFileURI(const std::string& uri) {
    if (uri.size() < 5) return false;
    std::string scheme = uri.substr(0, 5);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "file:";
}

// The first URI of a "text/uri-list" body (comment lines skipped).
std::string firstURI(const Bytes& body) {
    std::string text(body.begin(), body.end());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line.front() != '#') return line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// PNG data is also read when only APNG is enabled, since the declared type cannot tell them apart;
// stage looks at the bytes and drops a still PNG if PNG itself is not enabled.
bool enabled(ImageFormat format, const std::set<ImageFormat>& formats) {
    return formats.count(format) || (format == ImageFormat::png && formats.count(ImageFormat::apng));
}

// The one format to read an image item in. X11 owners offer one picture converted to several formats:
// conversion targets give way to the others; one enabled format is taken, several only when png is one.
std::optional<ImageFormat> chosenFormat(const std::vector<std::pair<std::string, ImageFormat>>& candidates,
                                        const std::set<ImageFormat>& formats) {
    // PDF and TIFF are set aside only if something else is offered, even if that other format is
    // not enabled.
    bool others = std::any_of(candidates.begin(), candidates.end(), [](const auto& c) {
        return c.second != ImageFormat::pdf && c.second != ImageFormat::tiff;
    });
    std::vector<ImageFormat> remaining;
    for (const auto& [type, format] : candidates) {
        if (others && (format == ImageFormat::pdf || format == ImageFormat::tiff)) continue;
        if (!enabled(format, formats)) continue;
        if (std::find(remaining.begin(), remaining.end(), format) == remaining.end()) remaining.push_back(format);
    }
    // With TIFF and PNG offered and only APNG enabled, TIFF gives way and PNG is the single one
    // left. PDF and TIFF offered alone, both enabled, leave two without PNG, so nothing is chosen.
    if (remaining.size() == 1) return remaining.front();
    if (remaining.size() > 1 && std::find(remaining.begin(), remaining.end(), ImageFormat::png) != remaining.end())
        return ImageFormat::png;
    return std::nullopt;
}

}  // namespace

ItemSnapshot ClipboardCompression::snapshot(const Pasteboard& pasteboard, std::size_t item,
                                            const std::set<ImageFormat>& formats, bool autoCopy) {
    ItemSnapshot result;
    auto allItems = pasteboard.items();
    if (!allItems || item >= allItems->size()) return result;
    const std::vector<std::string>& types = (*allItems)[item];
    // The desktop offers web addresses under the file type too: only a file URI makes a copied file.
    std::optional<Bytes> uriList;
    if (contains(types, pasteboard_types::fileURL)) uriList = pasteboard.data(item, pasteboard_types::fileURL);
    // A file type whose data could not be read still counts as a file, so it ends as a failed read
    // rather than falling through to an image representation.
    const bool hasFile = contains(types, pasteboard_types::fileURL) && (!uriList || isFileURI(firstURI(*uriList)));

    // Rich text that carries a picture is taken as text: the item yields neither input nor
    // original, which also rules out a write-back for the whole copy.
    if (!hasFile && std::any_of(types.begin(), types.end(), [](const auto& t) { return clipboard::isRichText(t); }))
        return result;

    if (hasFile) {
        if (!uriList) {
            result.readFailed = true;
        } else if (auto path = pathFromFileURL(firstURI(*uriList)); path && hasImportExtension(*path)) {
            result.input = ClipboardFileInput{*path};
        }
    } else {
        std::vector<std::pair<std::string, ImageFormat>> candidates;
        for (const auto& type : types)
            if (auto format = clipboard::formatForType(type)) candidates.emplace_back(type, *format);
        if (auto format = chosenFormat(candidates, formats)) {
            auto candidate = std::find_if(candidates.begin(), candidates.end(),
                                          [&](const auto& c) { return c.second == *format; });
            auto bytes = pasteboard.data(item, candidate->first);
            if (bytes && bytes->size() <= maximumInputBytes)
                result.input = ClipboardDataInput{std::move(*bytes), *format};
            else
                result.readFailed = true;
        }
    }

    // A copied file that gave no input, whether unreadable or without an import extension, gets no
    // original.
    if (autoCopy && !types.empty() && !(hasFile && !result.input)) {
        // One type outside these groups makes the item unrestorable, since writing back the rest
        // would lose it. Plain text is accepted beside a file but not beside a bare image.
        bool restorable = std::all_of(types.begin(), types.end(), [&](const std::string& type) {
            return clipboard::isImageType(type) || (hasFile && clipboard::isFileRepresentation(type));
        });
        if (restorable) {
            PasteboardItemData original;
            for (const auto& type : types) {
                auto bytes = pasteboard.data(item, type);
                // The original is all or nothing: one missing or oversized representation discards
                // those already read.
                if (!bytes || bytes->size() > maximumInputBytes) {
                    restorable = false;
                    break;
                }
                original.push_back({type, std::move(*bytes)});
            }
            if (restorable) result.original = std::move(original);
        }
    }
    return result;
}

}  // namespace mirelo::app
