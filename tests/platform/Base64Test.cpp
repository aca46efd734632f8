// The one base64: round trips of every tail length, strict refusals and the lenient data: URL reading.
#include "mirelo/platform/Base64.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64Test, RoundTripsAllLengths) {
    Bytes bytes;
    // Each pass checks before it appends, so lengths 0 to 39 are covered, with each remainder
    // modulo 3 and so each amount of padding. The byte values wrap: n = 7 gives 270, stored as 14.
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
        EXPECT_EQ(base64DecodeLenient(base64Encode(bytes)), bytes);
        bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
    }
    EXPECT_EQ(base64Encode(Bytes{'f', 'o', 'o', 'b'}), "Zm9vYg==");
    // The same text without its padding: the strict reader insists on it.
    EXPECT_EQ(base64Decode("Zm9vYg"), std::nullopt);
}

struct DecodeCase {
    const char* text;
    // No value means the text is refused; an empty string means it is accepted and decodes to no
    // bytes.
    std::optional<const char*> strict;
    std::optional<const char*> lenient;
};

TEST(Base64Test, StrictRefusesWhatLenientSkips) {
    // The lenient reader drops characters outside the alphabet and then still checks the
    // structure: "Zm9vYg=\n=" becomes "Zm9vYg==" and gives "foob", while a lone fifth character is
    // refused by both.
    const DecodeCase cases[] = {
        {"Zm9vYmFy", "foobar", "foobar"},
        {"Zm9v\nYmFy", std::nullopt, "foobar"},
        {" Zm 9v Yg== ", std::nullopt, "foob"},
        {"Zm9vYg=\n=", std::nullopt, "foob"},
        {"Zm9=vYg=", std::nullopt, std::nullopt},  // data after padding
        {"Zm9vY===", std::nullopt, std::nullopt},
        {"Zm9vY", std::nullopt, std::nullopt},
        {"Zg==Zg==", std::nullopt, std::nullopt},
        {"", "", ""},
        {"!!!!", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto expected = [](const std::optional<const char*>& text) -> std::optional<Bytes> {
            if (!text) return std::nullopt;
            return bytesOf(*text);
        };
        EXPECT_EQ(base64Decode(c.text), expected(c.strict));
        EXPECT_EQ(base64DecodeLenient(c.text), expected(c.lenient));
    }
}

}  // namespace
}  // namespace mirelo
