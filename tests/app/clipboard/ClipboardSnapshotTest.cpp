// Reading clipboard items: rich text, copied files, and the one format taken from a multi-format owner.
#include <gtest/gtest.h>

#include "ClipboardFixtures.h"

namespace mirelo::testing {
namespace {

using app::ClipboardCompression;
using app::MemoryPasteboard;
using app::PasteboardItemData;

// Checks ClipboardCompression::snapshot, which reads one clipboard item by index into an input
// (image data or a file), a read-failure flag and the original representations needed to put the
// item back. Each test fills an in-memory clipboard, takes a snapshot and looks at those three
// results. The bytes made here are plain text, not images, so the formats found in the tests that
// use them come from the type names alone.
PasteboardItemData itemOf(const std::vector<std::string>& types) {
    PasteboardItemData item;
    for (const auto& type : types) item.push_back({type, text("bytes of " + type)});
    return item;
}

TEST(ClipboardSnapshot, MultiFormatOwnerGivesOneFormatOrNone) {
    const std::set<ImageFormat> usual{ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp};
    struct Case {
        std::vector<std::string> types;
        std::set<ImageFormat> enabled;
        std::optional<ImageFormat> taken;
    };
    // PNG wins over the other formats beside it, and JPEG is taken beside TIFF and BMP. JPEG with
    // WebP, or TIFF with PDF, gives nothing although both are enabled. Enabling apng also admits
    // image/png, reported as png, and rich text beside a PNG keeps the image from being taken.
    const std::vector<Case> cases{
        {{"image/png", "image/jpeg", "image/tiff", "image/bmp", "image/x-icon"}, usual, ImageFormat::png},
        {{"image/jpeg", "image/tiff", "image/bmp"}, usual, ImageFormat::jpeg},
        {{"image/png", "image/jpeg"}, {ImageFormat::jpeg}, ImageFormat::jpeg},
        {{"image/jpeg", "image/webp"}, usual, std::nullopt},
        {{"image/gif", "image/tiff"}, usual, std::nullopt},
        {{"image/tiff"}, {ImageFormat::tiff}, ImageFormat::tiff},
        {{"image/tiff", "application/pdf"}, {ImageFormat::tiff, ImageFormat::pdf}, std::nullopt},
        {{"image/png"}, {ImageFormat::apng}, ImageFormat::png},
        {{"text/rtf", "image/png"}, usual, std::nullopt},
        {{"text/plain"}, usual, std::nullopt},
    };
    for (const Case& c : cases) {
        MemoryPasteboard pasteboard;
        pasteboard.copy({itemOf(c.types)});
        auto snapshot = ClipboardCompression::snapshot(pasteboard, 0, c.enabled, false);
        std::optional<ImageFormat> taken;
        // std::get throws if the input is a file instead of data, which fails the test.
        if (snapshot.input) taken = std::get<app::ClipboardDataInput>(*snapshot.input).format;
        EXPECT_EQ(taken, c.taken) << c.types.front() << " with " << c.types.size() << " types";
        // Declining an item is not a read failure, so the flag stays false for the cases without a
        // format too.
        EXPECT_FALSE(snapshot.readFailed);
    }
}

TEST(ClipboardSnapshot, CopiedFilesNeedAFileURLWithAnImportExtension) {
    struct Case {
        std::string uris;
        std::optional<std::filesystem::path> file;
    };
    // The upper-case extension counts, %20 is decoded to a space, and comment lines are skipped.
    // Only png is enabled, yet y.jpg is accepted, so the enabled formats do not filter files at
    // this step.
    for (const Case& c : {Case{"file:///tmp/a%20b.PNG", "/tmp/a b.PNG"}, Case{"# comment\r\nfile:///x/y.jpg\r\n", "/x/y.jpg"},
                          Case{"file:///x/readme.txt", std::nullopt}, Case{"https://example.com/a.png", std::nullopt},
                          Case{"", std::nullopt}}) {
        MemoryPasteboard pasteboard;
        pasteboard.copy({{{app::pasteboard_types::fileURL, text(c.uris)}}});
        auto snapshot = ClipboardCompression::snapshot(pasteboard, 0, {ImageFormat::png}, true);
        std::optional<std::filesystem::path> file;
        if (snapshot.input) file = std::get<app::ClipboardFileInput>(*snapshot.input).url;
        EXPECT_EQ(file, c.file) << c.uris;
        // The original is kept exactly when a file is taken.
        EXPECT_EQ(snapshot.original.has_value(), c.file.has_value()) << c.uris;
    }
}

TEST(ClipboardSnapshot, AnImageCopiedWithItsWebAddressIsReadAsImageData) {
    MemoryPasteboard pasteboard;
    // A URI list holding only a web address does not make the item a copied file, so the PNG next
    // to it is used.
    pasteboard.copy({{{"image/png", tinyPNG()}, {app::pasteboard_types::fileURL, text("https://example.com/a.png\r\n")}}});
    auto snapshot = ClipboardCompression::snapshot(pasteboard, 0, {ImageFormat::png}, true);
    ASSERT_TRUE(snapshot.input);
    EXPECT_EQ(*snapshot.input, app::ClipboardInput(app::ClipboardDataInput{tinyPNG(), ImageFormat::png}));
    EXPECT_FALSE(snapshot.readFailed);
    // The address is not an image type, so the item cannot be put back as it was.
    EXPECT_FALSE(snapshot.original);
}

TEST(ClipboardSnapshot, WithheldBytesAreReadFailuresAndOriginalsNeedEveryRepresentation) {
    MemoryPasteboard pasteboard;
    pasteboard.copy({itemOf({"image/png", "image/bmp"}), itemOf({"image/png", "text/html"})});
    auto whole = ClipboardCompression::snapshot(pasteboard, 0, {ImageFormat::png}, true);
    ASSERT_TRUE(whole.original);
    // The two are the representations of item 0, image/png and image/bmp, not the two items on the
    // clipboard.
    EXPECT_EQ(whole.original->size(), 2u);
    // Item 1 has text/html beside its PNG, which cannot be put back, so it has no original at all
    // rather than a partial one.
    EXPECT_FALSE(ClipboardCompression::snapshot(pasteboard, 1, {ImageFormat::png}, true).original);

    // The type is still offered but its bytes are refused. That is a failure, unlike a format that
    // is not wanted, and the BMP that can still be read does not make an original by itself.
    pasteboard.withheld = {"image/png"};
    auto refused = ClipboardCompression::snapshot(pasteboard, 0, {ImageFormat::png}, true);
    EXPECT_TRUE(refused.readFailed);
    EXPECT_FALSE(refused.input);
    EXPECT_FALSE(refused.original);
}

}  // namespace
}  // namespace mirelo::testing
