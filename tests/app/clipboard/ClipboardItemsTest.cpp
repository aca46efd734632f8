// The desktop clipboard's formats as items: file URIs split, meta targets dropped, items merged back.
#include <gtest/gtest.h>

#include "ClipboardItems.h"

namespace mirelo::app::qtclipboard {
namespace {

// Checks the two directions of the desktop clipboard's conversion: layout splits offered targets
// and a URI list into file URIs and data types, and merged folds several items into the single set
// of formats one clipboard owner can offer.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(ClipboardItems, FileURIsBecomeOneItemEachAndMetaTargetsAreNoTypes) {
    // Of the four lines, the note and the web address are dropped; the file URIs stay
    // percent-encoded.
    auto files = layout({"TARGETS", "TIMESTAMP", "text/uri-list", "x-special/gnome-copied-files", "text/plain"},
                        "file:///a/one.png\r\n# note\r\nhttps://example.com/x.png\r\nfile:///b/two%20x.jpg\r\n");
    EXPECT_EQ(files.fileURIs, (std::vector<std::string>{"file:///a/one.png", "file:///b/two%20x.jpg"}));

    // With no file URI in the list, text/uri-list remains an ordinary type.
    auto image = layout({"TARGETS", "TIMESTAMP", "MULTIPLE", "image/png", "application/x-qt-image", "image/bmp",
                         "text/uri-list"},
                        "https://example.com/only-web.png");
    EXPECT_TRUE(image.fileURIs.empty());
    EXPECT_EQ(image.types, (std::vector<std::string>{"image/png", "image/bmp", "text/uri-list"}));
}

TEST(ClipboardItems, ItemsMergeIntoOneListOfFilesAndFirstOfEachOtherType) {
    std::vector<PasteboardItemData> items{
        {{"text/uri-list", bytes("file:///out/a.png")}, {"x-special/gnome-copied-files", bytes("copy\nfile:///out/a.png")}},
        {{"text/uri-list", bytes("file:///in/b.jpg")}},
        {{"image/png", bytes("first")}},
        {{"image/png", bytes("second")}},
    };
    auto set = merged(items);
    ASSERT_EQ(set.size(), 3u);
    // The URI lists of both file items are joined, each line ended by CRLF.
    EXPECT_EQ(set[0], (PasteboardRepresentation{"text/uri-list", bytes("file:///out/a.png\r\nfile:///in/b.jpg\r\n")}));
    EXPECT_EQ(set[1], (PasteboardRepresentation{"x-special/gnome-copied-files", bytes("copy\nfile:///out/a.png")}));
    // The second image/png is dropped, since a type appears once.
    EXPECT_EQ(set[2], (PasteboardRepresentation{"image/png", bytes("first")}));
}

}  // namespace
}  // namespace mirelo::app::qtclipboard
