// The user-defaults file keeps the exact text the JSON library wrote before the store used the one writer.
#include "DefaultsText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "mirelo/platform/JsonWriter.h"

namespace mirelo::platform {
namespace {

using Json = nlohmann::json;

std::string libraryText(const Json& document) { return document.dump(-1, ' ', false, Json::error_handler_t::strict); }

TEST(DefaultsText, MatchesTheLibrarysTextForEveryKindOfValue) {
    Json document = Json::object();
    // Keys go in unsorted on purpose: the library's default object orders them by name, so the
    // writer must put "alpha" before "zeta".
    document["zeta"] = true;
    document["alpha"] = false;
    document["path/with/slashes"] = "a/b\\c\"d\n\t\r\b\f\x01\x1f\x7f caf\xC3\xA9 \xF0\x9F\x98\x80";
    // Built by subtraction because 9223372036854775808 does not fit a signed 64-bit integer, so
    // its negative cannot be written as one literal.
    document["count"] = std::int64_t{-9223372036854775807 - 1};
    document["big"] = std::uint64_t{18446744073709551615u};
    // A whole double must keep its fraction as "1.0", or it would be read back as an integer.
    document["whole"] = 1.0;
    document["negativeZero"] = -0.0;
    document["tiny"] = 0.1 + 0.2;
    document["huge"] = 1e300;
    document["small"] = 1.5e-7;
    document["blob"] = Json::object({{"data", "AAEC+g/="}});
    document["nested"] = Json::array({Json(), Json::array(), Json::object(), Json::array({1, "x", 2.5})});
    document["empty"] = "";
    EXPECT_EQ(defaultsText(document), libraryText(document));
    EXPECT_EQ(defaultsText(Json::object()), "{}");
}

TEST(DefaultsText, DoublesKeepTheLibrarysTextAcrossTheRange) {
    // The fixed seed makes a failing value reproducible.
    std::mt19937_64 random(11);
    Json document = Json::object();
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        // Copying random bits into a double reaches the whole range of exponents. NaN and infinity
        // are skipped, since JSON has no number for them.
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        // Odd passes use quotients of everyday size instead, which random bits seldom produce.
        // Both writers get the same finished document, so the order of the random draws does not
        // matter.
        if (i % 2) value = static_cast<double>(random() % 1000000) / static_cast<double>(1 + random() % 1000);
        document[std::to_string(i)] = value;
    }
    EXPECT_EQ(defaultsText(document), libraryText(document));
}

TEST(DefaultsText, RefusesTextThatIsNotUTF8LikeTheLibraryDid) {
    // Three ways to be invalid: bytes that never occur in UTF-8, an overlong form, and an encoded
    // surrogate.
    for (const char* bad : {"\xFF\xFE", "a\xC0\xA0", "\xED\xA0\x80"}) {
        SCOPED_TRACE(bad);
        Json value = Json::object({{"key", bad}});
        EXPECT_THROW(libraryText(value), Json::type_error);
        EXPECT_THROW(defaultsText(value), json::EncodeError);
        // Keys are text as well and must pass the same check as values.
        Json key = Json::object({{bad, 1}});
        EXPECT_THROW(defaultsText(key), json::EncodeError);
    }
}

}  // namespace
}  // namespace mirelo::platform
