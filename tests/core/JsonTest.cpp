// The JSON writer and the strict reader; UUIDs and file URLs.
#include "mirelo/core/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "mirelo/core/Bytes.h"
#include "mirelo/core/FileURL.h"
#include "mirelo/core/Uuid.h"

namespace mirelo {
namespace {

TEST(JsonWriterTest, CompactWithKeysInWrittenOrder) {
    json::Writer w;
    // The caller never supplies commas or colons: the writer works them out from the calls. "b"
    // stays ahead of "a", which a writer that sorts its keys would swap.
    w.beginObject().key("b").integer(1).key("a").beginArray().boolean(true).null().endArray().key("c").beginObject()
        .endObject().endObject();
    EXPECT_EQ(w.text(), R"({"b":1,"a":[true,null],"c":{}})");
}

TEST(JsonWriterTest, EscapesSlashAndControls) {
    json::Writer w;
    w.string("a/b\"c\\d\n\t\x01" "é");
    EXPECT_EQ(w.text(), "\"a\\/b\\\"c\\\\d\\n\\t\\u0001é\"");
}

// File names may hold any bytes: a byte outside valid UTF-8 is written as an escaped lone surrogate and
// reads back as itself, while valid text (including U+FFFD itself) is written as before.
TEST(JsonWriterTest, BytesOutsideUtf8SurviveTheRoundTrip) {
    // The first field holds the raw bytes given to the writer, the second the exact JSON text
    // expected, quotes included.
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"x\xFFy", "\"x\\udcffy\""},
        {"caf\xE9.jpg", "\"caf\\udce9.jpg\""},                   // Latin-1 é
        {"\xC3\xA9", "\"\xC3\xA9\""},                              // UTF-8 é stays as it is
        {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                       // a real U+FFFD stays itself
        {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},             // an encoded surrogate is not UTF-8
        {"\xC3", "\"\\udcc3\""},                                    // a cut sequence
        {"\xE2\x82\xAC\x80", "\"\xE2\x82\xAC\\udc80\""},           // "€" then a stray continuation byte
        {"\xC0\xAF", "\"\\udcc0\\udcaf\""},                        // an overlong "/"
    };
    for (const Case& c : cases) {
        json::Writer w;
        w.string(c.text);
        EXPECT_EQ(w.text(), c.written);
        EXPECT_EQ(json::asString(json::parse(w.text())), c.text) << w.text();
        // Object keys take the same escapes as string values, so an entry stored under a file name
        // must be found again under the name's original bytes.
        json::Writer keyed;
        keyed.beginObject().key(c.text).integer(1).endObject();
        EXPECT_TRUE(json::parse(keyed.text()).contains(c.text)) << keyed.text();
    }
    // Every single byte, and pairs of them, come back as they went in.
    for (int a = 1; a < 256; ++a) {
        // The second bytes cover the edges of UTF-8: an ASCII letter, the lowest and highest
        // continuation bytes, a two-byte lead, and a byte that UTF-8 never uses. With 0xC3 first,
        // 0x80 completes a character while 0x41 cuts it short.
        for (int b : {0x41, 0x80, 0xBF, 0xC3, 0xFF}) {
            const std::string text{static_cast<char>(a), static_cast<char>(b)};
            json::Writer w;
            w.string(text);
            EXPECT_EQ(json::asString(json::parse(w.text())), text) << w.text();
        }
    }
}

TEST(JsonReaderTest, SurrogateEscapes) {
    EXPECT_EQ(json::asString(json::parse(R"("\uD83D\uDE00")")), "\xF0\x9F\x98\x80");  // a pair is one code point
    EXPECT_EQ(json::asString(json::parse(R"("\uDCE9")")), "\xE9");
    // Lone surrogates that stand for no byte outside UTF-8, and unpaired high surrogates, are refused.
    for (const char* text : {R"("\uD800")", R"("\uD800x")", R"("\uD800\u0041")", R"("\uDC00")", R"("\uDC7F")",
                             R"("\uDD00")", R"("\uDFFF")"})
        EXPECT_THROW(json::parse(text), json::DecodeError) << text;
}

TEST(JsonWriterTest, NumbersAreShortestAndReadBackExactly) {
    EXPECT_EQ(json::formatNumber(100), "100");
    EXPECT_EQ(json::formatNumber(0.1), "0.1");
    EXPECT_EQ(json::formatNumber(-2.5), "-2.5");
    // JSON has no spelling for NaN or infinity, so the writer has to throw instead of producing
    // text that the reader would refuse.
    EXPECT_THROW(json::formatNumber(std::nan("")), json::EncodeError);
    EXPECT_THROW(json::formatNumber(INFINITY), json::EncodeError);
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e9, 1e9);
    for (int i = 0; i < 2000; ++i) {
        double d = spread(random);
        // Every third value is scaled by a power of two from -100 to 99. That moves the exponent
        // far outside the range of the distribution while the significant bits stay as they were,
        // so very small and very large numbers are covered too.
        if (i % 3 == 0) d = std::ldexp(d, static_cast<int>(random() % 200) - 100);
        EXPECT_EQ(json::asNumber(json::parse(json::formatNumber(d))), d) << json::formatNumber(d);
    }
    // Doubles of this size lie about 1.2e-7 apart, so the literal is already rounded when it is
    // compiled. What has to survive is that double, not the nine decimals written here.
    double stamp = 788918400.123456789;  // a file time with nanoseconds
    EXPECT_EQ(json::asNumber(json::parse(json::formatNumber(stamp))), stamp);
    EXPECT_EQ(json::asNumber(json::parse(json::formatNumber(std::numeric_limits<double>::max()))),
              std::numeric_limits<double>::max());
}

TEST(JsonWriterTest, UuidAndData) {
    json::Writer w;
    // The id is given in lower case and written in upper case. For the data, the bytes 0, 1, 2
    // give "AAEC", and the single byte 250 left over gives "+g" with two padding signs.
    w.beginArray().uuid(Uuid::fromString("abcdef01-2345-6789-abcd-ef0123456789")).data(Bytes{0, 1, 2, 250}).endArray();
    EXPECT_EQ(w.text(), R"(["ABCDEF01-2345-6789-ABCD-EF0123456789","AAEC+g=="])");
}

TEST(JsonReaderTest, ParseFailures) {
    // The common relaxations of JSON are refused as well: trailing commas, comments, single
    // quotes, and further text after a complete value.
    for (const char* text : {"", "{", "{\"a\":1", "nul", "{} x", "[1,]", "{\"a\":1,}", "// c\n{}", "{'a':1}", "\xFF"})
        EXPECT_THROW(json::parse(text), json::DecodeError) << text;
    // Unclosed nesting this deep has to end in a DecodeError and not in an exhausted stack.
    std::string deep(100000, '[');
    EXPECT_THROW(json::parse(deep), json::DecodeError);
    // These arrays are closed properly, so depth is the one reason left to refuse them. The text
    // above would fail as incomplete in any case.
    std::string deepClosed = std::string(600, '[') + std::string(600, ']');
    EXPECT_THROW(json::parse(deepClosed), json::DecodeError);
    std::string deepObjects;
    // Nested objects count towards the depth limit just as arrays do.
    for (int i = 0; i < 600; ++i) deepObjects += "{\"a\":";
    deepObjects += "1" + std::string(600, '}');
    EXPECT_THROW(json::parse(deepObjects), json::DecodeError);
    // 512 levels must still be read. Together with the 600 above this brackets the limit without
    // fixing the exact level at which refusal starts.
    const std::string allowed = std::string(512, '[') + "1" + std::string(512, ']');
    EXPECT_NO_THROW(json::parse(allowed));
    // A raw control byte in a string, an unknown or short escape, and invalid UTF-8 are refused,
    // as are number forms outside the JSON grammar. 1e400 follows the grammar but overflows a
    // double, so it is an error too, unlike the underflowing 1E-400 in NumbersAndRepeatedKeys.
    for (const char* text : {"\"a\x01\"", "\"\\x\"", "\"\\u12\"", "01", "1.", "-", ".5", "1e", "+1", "\"\xC3\"",
                             "\"\xED\xA0\x80\"", "tru", "nulll", "[1 2]", "{\"a\" 1}", "1e400"})
        EXPECT_THROW(json::parse(text), json::DecodeError) << text;
}

// Text editors begin a file with a byte-order mark; one is skipped, anything more is still refused.
TEST(JsonReaderTest, OneLeadingByteOrderMark) {
    EXPECT_EQ(json::parse("\xEF\xBB\xBF{\"a\":1}"), json::parse("{\"a\":1}"));
    // Refused here are a second mark, a mark after a space, one after the document, one with no
    // document behind it, and one cut to two bytes.
    for (const char* text : {"\xEF\xBB\xBF\xEF\xBB\xBF{}", " \xEF\xBB\xBF{}", "{}\xEF\xBB\xBF", "\xEF\xBB\xBF", "\xEF\xBB{}"})
        EXPECT_THROW(json::parse(text), json::DecodeError) << text;
}

// Numbers read as before: whole numbers as integers (unsigned unless negative), others as doubles,
// whatever the process's locale; repeated keys keep their last value.
TEST(JsonReaderTest, NumbersAndRepeatedKeys) {
    const json::Value v = json::parse(R"([0, -0, 18446744073709551615, -9223372036854775808, 18446744073709551616,
                                          1.5, -2e3, 1E-400, 0.1])");
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_integer());
    // 18446744073709551615 is 2^64 - 1, the largest unsigned value. One more, at index 4, no
    // longer fits an integer and is read as a double.
    EXPECT_EQ(json::asUnsignedInteger(v[2]), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(json::asInteger(v[3]), std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(v[4].is_number_float());
    EXPECT_EQ(json::asNumber(v[5]), 1.5);
    EXPECT_EQ(json::asNumber(v[6]), -2000);
    // 1E-400 is smaller than the smallest double, so it reads as zero instead of failing.
    EXPECT_EQ(json::asNumber(v[7]), 0);
    EXPECT_EQ(json::asNumber(v[8]), 0.1);
    EXPECT_EQ(json::asInteger(json::Object(json::parse(R"({"a":1,"a":2})")).at("a")), 2);
    // The first "b" is not next to its repeat, so finding duplicates cannot rely on neighbouring
    // keys. The later 4 replaces the 1.
    const json::Value unordered = json::parse(R"({"b":1,"c":2,"a":3,"b":4})");
    EXPECT_EQ(unordered, json::Value({{"a", 3}, {"b", 4}, {"c", 2}}));
}

// A large flat object or array is read in time linear in its size (a quadratic reader takes minutes here).
TEST(JsonReaderTest, LargeDocumentsReadInOnePass) {
    std::string text = "{\"outputs\":{";
    for (int i = 0; i < 200000; ++i) {
        if (i) text += ',';
        // The keys are all different and each contains escaped slashes, so unescaping and key
        // lookup both run 200000 times.
        text += "\"\\/p\\/" + std::to_string(i) + "\":{\"size\":1,\"modified\":2.5,\"identity\":3}";
    }
    text += "},\"list\":[";
    for (int i = 0; i < 200000; ++i) text += i ? ",{}" : "{}";
    text += "]}";
    const json::Value v = json::parse(text);
    // The sizes show that the fast path for large input neither merges nor drops entries.
    EXPECT_EQ(v["outputs"].size(), 200000u);
    EXPECT_EQ(v["list"].size(), 200000u);
}

TEST(JsonReaderTest, SlashInEitherForm) {
    json::Value v = json::parse(R"(["a\/b","a/b"])");
    EXPECT_EQ(json::asString(json::arrayElement(v, 0)), "a/b");
    EXPECT_EQ(json::asString(json::arrayElement(v, 1)), "a/b");
}

// One row of the accessor table: a document with its value under "k" (or without that key), the
// name of the accessor to call, and whether the call should return or throw a DecodeError.
struct AccessorCase {
    const char* json;
    const char* what;
    bool succeeds;
};

class JsonAccessorTest : public ::testing::TestWithParam<AccessorCase> {};

TEST_P(JsonAccessorTest, Table) {
    const AccessorCase& c = GetParam();
    json::Value value = json::parse(c.json);
    json::Object o(value);
    std::string what = c.what;
    // The calls sit in a lambda returning void because FAIL() leaves the enclosing function with a
    // plain return. The results are discarded, since the table checks only whether a call throws.
    // A new accessor name needs a branch here before a row can use it.
    auto run = [&] {
        if (what == "integer") (void)o.integer("k");
        else if (what == "unsigned") (void)o.unsignedInteger("k");
        else if (what == "number") (void)o.number("k");
        else if (what == "string") (void)o.string("k");
        else if (what == "boolean") (void)o.boolean("k");
        else if (what == "uuid") (void)o.uuid("k");
        else if (what == "data") (void)o.data("k");
        else if (what == "array") (void)o.array("k");
        else if (what == "object") (void)o.object("k");
        else if (what == "optionalInteger") (void)o.optionalInteger("k");
        else if (what == "optionalString") (void)o.optionalString("k");
        else FAIL() << what;
    };
    if (c.succeeds) EXPECT_NO_THROW(run()) << c.json << " " << c.what;
    else EXPECT_THROW(run(), json::DecodeError) << c.json << " " << c.what;
}

// Integers are judged by value, not spelling: 3.0 passes and 3.5 fails. 9223372036854775807 is the
// largest signed value, and the next number up is refused. Nothing is converted between types, so
// "3", true and 0 do not stand in for a number or a boolean. Base64 needs its full padding, at the
// end only, with no spaces. Optional accessors accept a missing or null value but still refuse a
// wrong type.
INSTANTIATE_TEST_SUITE_P(
    Strict, JsonAccessorTest,
    ::testing::Values(
        AccessorCase{R"({"k":3})", "integer", true}, AccessorCase{R"({"k":3.0})", "integer", true},
        AccessorCase{R"({"k":-3})", "integer", true}, AccessorCase{R"({"k":3.5})", "integer", false},
        AccessorCase{R"({"k":"3"})", "integer", false}, AccessorCase{R"({"k":true})", "integer", false},
        AccessorCase{R"({"k":null})", "integer", false}, AccessorCase{R"({})", "integer", false},
        AccessorCase{R"({"k":9223372036854775807})", "integer", true},
        AccessorCase{R"({"k":9223372036854775808})", "integer", false},
        AccessorCase{R"({"k":1e300})", "integer", false},
        AccessorCase{R"({"k":18446744073709551615})", "unsigned", true},
        AccessorCase{R"({"k":-1})", "unsigned", false}, AccessorCase{R"({"k":0.5})", "unsigned", false},
        AccessorCase{R"({"k":1})", "number", true}, AccessorCase{R"({"k":1.25e-3})", "number", true},
        AccessorCase{R"({"k":"1"})", "number", false}, AccessorCase{R"({"k":"x"})", "string", true},
        AccessorCase{R"({"k":1})", "string", false}, AccessorCase{R"({"k":[]})", "string", false},
        AccessorCase{R"({"k":false})", "boolean", true}, AccessorCase{R"({"k":0})", "boolean", false},
        AccessorCase{R"({"k":"true"})", "boolean", false},
        AccessorCase{R"({"k":"00000000-0000-0000-0000-00000000000a"})", "uuid", true},
        AccessorCase{R"({"k":"00000000-0000-0000-0000-00000000000A"})", "uuid", true},
        AccessorCase{R"({"k":"00000000000000000000000000000000"})", "uuid", false},
        AccessorCase{R"({"k":"00000000-0000-0000-0000-00000000000g"})", "uuid", false},
        AccessorCase{R"({"k":"{00000000-0000-0000-0000-000000000001}"})", "uuid", false},
        AccessorCase{R"({"k":"AAEC+g=="})", "data", true}, AccessorCase{R"({"k":""})", "data", true},
        AccessorCase{R"({"k":"AAEC+g="})", "data", false}, AccessorCase{R"({"k":"AA=C"})", "data", false},
        AccessorCase{R"({"k":"AA EC"})", "data", false}, AccessorCase{R"({"k":"AA*="})", "data", false},
        AccessorCase{R"({"k":[1]})", "array", true}, AccessorCase{R"({"k":{}})", "array", false},
        AccessorCase{R"({"k":{}})", "object", true}, AccessorCase{R"({"k":[]})", "object", false},
        AccessorCase{R"({})", "optionalInteger", true}, AccessorCase{R"({"k":null})", "optionalInteger", true},
        AccessorCase{R"({"k":1.5})", "optionalInteger", false},
        AccessorCase{R"({"k":1})", "optionalString", false}));

TEST(JsonReaderTest, ObjectRequiresAnObject) {
    EXPECT_THROW(json::Object(json::parse("[]")), json::DecodeError);
    EXPECT_THROW(json::Object(json::parse("null")), json::DecodeError);
    json::Value v = json::parse(R"({"a":null})");
    json::Object o(v);
    // A null value counts as contained but not as present, so the two calls differ exactly for
    // keys that are written as null.
    EXPECT_TRUE(o.contains("a"));
    EXPECT_FALSE(o.present("a"));
    EXPECT_FALSE(o.contains("b"));
}

TEST(UuidTest, RandomVersion4AndText) {
    Uuid a = Uuid::random();
    Uuid b = Uuid::random();
    EXPECT_NE(a, b);
    // The high half of byte 6 holds the version, 4 for random ids, and the top two bits of byte 8
    // hold the variant, binary 10. The other bits are free.
    EXPECT_EQ(a.bytes()[6] >> 4, 4);
    EXPECT_EQ(a.bytes()[8] & 0xC0, 0x80);
    std::string text = a.string();
    EXPECT_EQ(text.size(), 36u);
    for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-');
    EXPECT_EQ(Uuid::parse(text), a);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Uuid::parse(lower), a);
    // Dropping the first character leaves 35, and parse reports that as an empty result instead of
    // throwing.
    EXPECT_EQ(Uuid::parse(text.substr(1)), std::nullopt);
    // Ids that compare equal must hash equally, or lookups in unordered containers would miss
    // them. Letter case disappears in parsing, so it cannot affect the hash.
    EXPECT_EQ(std::hash<Uuid>{}(a), std::hash<Uuid>{}(*Uuid::parse(lower)));
    EXPECT_TRUE(Uuid().isNil());
    // A random id is never nil because its version bits are set, so the nil id sorts before it.
    EXPECT_LT(Uuid(), a);
}

TEST(FileURLTest, EncodesAndDecodes) {
    // '#' and '?' must be escaped, or a URL reader would take the rest as fragment or query. ü
    // becomes its two UTF-8 bytes, C3 and BC, while slashes stay as path separators.
    EXPECT_EQ(fileURLString("/tmp/a b/ü#?.png"), "file:///tmp/a%20b/%C3%BC%23%3F.png");
    EXPECT_EQ(pathFromFileURL("file:///tmp/a%20b/%C3%BC%23%3F.png"), std::filesystem::path("/tmp/a b/ü#?.png"));
    // An empty host and "localhost" both mean this machine. Another host is refused below, since
    // its path would not name a local file.
    EXPECT_EQ(pathFromFileURL("file://localhost/x"), std::filesystem::path("/x"));
    EXPECT_EQ(pathFromFileURL("http://host/x"), std::nullopt);
    EXPECT_EQ(pathFromFileURL("/x"), std::nullopt);
    // A percent sign needs two hex digits after it, so an escape cut short makes the whole URL
    // unreadable.
    EXPECT_EQ(pathFromFileURL("file:///x%2"), std::nullopt);
    EXPECT_EQ(pathFromFileURL("file:///x%00"), std::nullopt);
    EXPECT_EQ(pathFromFileURL("file://host/x"), std::nullopt);
}

}  // namespace
}  // namespace mirelo
