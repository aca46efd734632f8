// The one Unicode text routine set the presets, the SVG rules and the import path rules share.
#include "mirelo/core/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelo {
namespace {

using namespace std::string_literals;

TEST(TextTest, WhitespaceIsUnicodeAndBytesThatAreNotUTF8NeverAre) {
    EXPECT_EQ(whitespaceLengthAt("\u3000x", 0), 3u);
    EXPECT_EQ(whitespaceLengthAt("\u0085x", 0), 2u);
    EXPECT_EQ(whitespaceLengthAt("x ", 0), 0u);
    EXPECT_EQ(whitespaceLengthAt("x ", 5), 0u);
    EXPECT_EQ(whitespaceLengthAt("\xC0\xA0", 0), 0u) << "an overlong space is not a space";
    EXPECT_EQ(whitespaceLengthBefore("x\u2028", 4), 3u);
    EXPECT_EQ(trimmedWhitespaceView(" \xFF a \xFF\t"), "\xFF a \xFF");
    EXPECT_EQ(trimmedWhitespaceView("\u00A0\u2009"), "");
}

TEST(TextTest, ComposedLowercaseFoldsEquivalentFormsAndLeavesOtherBytesAlone) {
    EXPECT_EQ(composedLowercase("E\xCC\x81T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(composedLowercase("\xC3\x89" "A\xFF"), "\xC3\x89" "A\xFF") << "not UTF-8: compared byte for byte";
    EXPECT_EQ(unicodeLowercased("\xC3\x89" "A\xFF"), "\xC3\xA9" "a\xFF");
    EXPECT_EQ(canonicalComposed("a\xFF"), "a\xFF");
    // Text after a NUL is composed too, so names that differ only there do not compare equal.
    EXPECT_EQ(canonicalComposed("a\0e\xCC\x81"s), "a\0\xC3\xA9"s);
}

}  // namespace
}  // namespace mirelo
