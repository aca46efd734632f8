// The user-defaults file: kinds kept apart, the store's own conversions, damaged files and concurrent writers.
#include "mirelo/platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ForkedChecks.h"
#include "TempDir.h"

namespace mirelo::platform {
namespace {

using mirelo::testing::readText;
using mirelo::testing::TempDir;
namespace fs = std::filesystem;

TEST(UserDefaults, KeepsEveryKindApartAcrossAReadFromTheFile) {
    TempDir dir;
    // The config folder does not exist yet; the first write has to create it.
    const UserDefaults writer(dir / "config/defaults.json");
    const std::vector<std::uint8_t> bytes{0, 1, 2, 250, 255};
    writer.set("flag", true);
    // The values true, 1 and 1.0 are stored side by side because a careless format would merge
    // them.
    writer.set("count", std::int64_t{1});
    writer.set("ratio", 1.0);
    writer.set("tiny", 0.1 + 0.2);
    writer.set("name", std::string("caf\xC3\xA9 \"/\""));
    writer.set("blob", bytes);
    // Empty data must come back as an empty vector, which is different from a missing key.
    writer.set("empty", std::vector<std::uint8_t>{});

    // A second object on the same path, so the answers must come from the file and not from
    // anything the writer remembers.
    const UserDefaults reader(dir / "config/defaults.json");
    EXPECT_EQ(reader.object("flag"), DefaultsValue(true));
    EXPECT_EQ(reader.object("count"), DefaultsValue(std::int64_t{1}));
    EXPECT_EQ(reader.object("ratio"), DefaultsValue(1.0));
    // Exact equality is intended: the sum is 0.30000000000000004, and a text with fewer digits
    // would read back as another double.
    EXPECT_EQ(reader.object("tiny"), DefaultsValue(0.1 + 0.2));
    EXPECT_EQ(reader.string("name"), "caf\xC3\xA9 \"/\"");
    EXPECT_EQ(reader.data("blob"), bytes);
    EXPECT_EQ(reader.data("empty"), std::vector<std::uint8_t>{});
    EXPECT_FALSE(reader.object("missing"));
    EXPECT_FALSE(reader.data("name")) << "a string is no data value";
    EXPECT_EQ(reader.dictionary().size(), 7u);
}

TEST(UserDefaults, RemoveDeletesOnlyThatKey) {
    TempDir dir;
    const UserDefaults defaults(dir / "defaults.json");
    defaults.set("a", std::int64_t{1});
    defaults.set("b", std::int64_t{2});
    defaults.remove("a");
    // Removing a key that is not there is no error.
    defaults.remove("never-there");
    EXPECT_FALSE(defaults.object("a"));
    EXPECT_EQ(defaults.integer("b"), 2);
}

TEST(UserDefaults, RefusesValuesTheFileCannotHoldAndLeavesTheFile) {
    TempDir dir;
    const UserDefaults defaults(dir / "defaults.json");
    defaults.set("kept", std::int64_t{5});
    const std::string before = readText(dir / "defaults.json");
    EXPECT_THROW(defaults.set("bad", std::numeric_limits<double>::infinity()), UserDefaultsError);
    EXPECT_THROW(defaults.set("bad", std::nan("")), UserDefaultsError);
    EXPECT_THROW(defaults.set("bad", std::string("\xFF\xFE")), UserDefaultsError) << "not UTF-8";
    // The comparison covers the whole text, so a refused value must leave neither a partial entry
    // nor a rewritten file.
    EXPECT_EQ(readText(dir / "defaults.json"), before);
}

TEST(UserDefaults, ReadsADamagedOrForeignFileAsEmptyAndCanWriteOverIt) {
    // In turn: broken JSON, a top level that is no object, an empty file, values of kinds the
    // store does not use, and a data entry whose base64 is invalid. All must read as missing keys,
    // without an exception.
    for (const char* content : {"{not json", "[1, 2]", "", "{\"x\": null, \"y\": [1], \"z\": {\"other\": 1}}",
                                "{\"d\": {\"data\": \"not base64!\"}}"}) {
        SCOPED_TRACE(content);
        TempDir dir;
        dir.write("defaults.json", content);
        const UserDefaults defaults(dir / "defaults.json");
        EXPECT_FALSE(defaults.object("x"));
        EXPECT_FALSE(defaults.object("y"));
        EXPECT_FALSE(defaults.object("z"));
        EXPECT_FALSE(defaults.object("d"));
        defaults.set("fresh", true);
        EXPECT_EQ(defaults.object("fresh"), DefaultsValue(true));
    }
}

// A file that is there but cannot be read as settings is kept under a name of its own before the
// first write starts a new one; nothing is ever written over such a copy.
TEST(UserDefaults, ADamagedFileIsMovedAsideBeforeANewOneIsWritten) {
    // The contents are std::string because the last one is three NUL bytes, which a C string would
    // cut to nothing. The first one breaks off in the middle of `true`.
    for (const std::string& content : std::vector<std::string>{"{\"language\": \"ja\", \"playSound\": tr", "[1, 2]", std::string(3, '\0')}) {
        SCOPED_TRACE(content);
        TempDir dir;
        const auto file = dir.write("defaults.json", content);
        const UserDefaults defaults(file);
        // Nothing is salvaged from a damaged file, even though "language" stands complete in the
        // cut-off text.
        EXPECT_FALSE(defaults.object("language"));
        ::testing::internal::CaptureStderr();
        // The first write moves the damaged file aside. The second finds a good file, so it must
        // add neither a copy nor a message.
        defaults.set("fresh", true);
        defaults.set("second", true);
        const std::string said = ::testing::internal::GetCapturedStderr();

        // Copies are found by their prefix because the rest of the name varies.
        std::vector<fs::path> asides;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("defaults.json.damaged-")) asides.push_back(entry.path());
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_EQ(readText(asides.front()), content);
        EXPECT_NE(said.find(asides.front().string()), std::string::npos) << said;
        // The first newline is also the last character, so exactly one line was printed. Empty
        // output would match as well, since both sides would then be npos; the check above rules
        // that out.
        EXPECT_EQ(said.find("\n"), said.size() - 1) << "said once: " << said;
        // Only "fresh" and "second" are there: the new file starts empty.
        EXPECT_EQ(defaults.dictionary().size(), 2u);

        // Damaged again within the same second: the earlier copy stays, the new one gets its own name.
        dir.write("defaults.json", "{");
        ::testing::internal::CaptureStderr();
        defaults.set("third", true);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readText(asides.front()), content);
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            count += entry.path().filename().string().starts_with("defaults.json.damaged-");
        // One copy for each damaged state, with the first still holding its own content.
        EXPECT_EQ(count, 2u);
    }
    // An empty file (cut short before anything was written) holds nothing to keep.
    TempDir dir;
    const auto file = dir.write("defaults.json", "");
    UserDefaults(file).set("a", true);
    std::size_t count = 0;
    // Adds one for each name other than defaults.json, so a needless copy of the empty file would
    // make it two.
    for (const auto& entry : fs::directory_iterator(dir.path())) count += entry.path().filename() != "defaults.json";
    EXPECT_EQ(count, 1u) << "only the lock file";
}

TEST(UserDefaults, SeveralKeysInOneWriteAllOrNothing) {
    TempDir dir;
    const UserDefaults defaults(dir / "defaults.json");
    defaults.set("kept", std::int64_t{1});
    // Two new keys and one replacement: "kept" goes from 1 to 3 and the total is three keys, not
    // four.
    defaults.set({{"a", true}, {"b", std::int64_t{2}}, {"kept", std::int64_t{3}}});
    EXPECT_EQ(defaults.dictionary().size(), 3u);
    EXPECT_EQ(defaults.integer("kept"), 3);
    const std::string before = readText(dir / "defaults.json");
    // "c" alone would be valid, but the NaN in "d" must refuse the whole group, so "c" may not
    // reach the file either.
    EXPECT_THROW(defaults.set({{"c", true}, {"d", std::nan("")}}), UserDefaultsError);
    EXPECT_EQ(readText(dir / "defaults.json"), before);
}

TEST(UserDefaults, WriteFailsWithATypedErrorWhenTheFolderCannotBeMade) {
    TempDir dir;
    dir.write("blocker", "x");
    // "blocker" is a regular file, so no folder can be made at that path. Writing reports this as
    // an error, while reading below just finds nothing.
    const UserDefaults defaults(dir / "blocker/defaults.json");
    EXPECT_THROW(defaults.set("a", true), UserDefaultsError);
    EXPECT_FALSE(defaults.object("a"));
}

// One stored value with both of its readings. They are independent: "YES" is true as a boolean but
// 0 as an integer.
struct ReadingCase {
    DefaultsValue stored;
    bool boolean;
    std::int64_t integer;
};

TEST(UserDefaults, BooleanAndIntegerReadingsConvertLikeTheStoreDoes) {
    // Doubles are cut towards zero (-2.9 gives -2) and held within the 64-bit range (1e30 gives
    // the maximum). Strings give the integer they begin with after blanks and a sign, so "  42abc"
    // is 42, or 0 without digits. As booleans, strings are true for yes or true words and for
    // numbers other than zero. Data reads as false and 0.
    const std::vector<ReadingCase> cases{
        {true, true, 1},
        {false, false, 0},
        {std::int64_t{0}, false, 0},
        {std::int64_t{-3}, true, -3},
        {2.9, true, 2},
        {-2.9, true, -2},
        {0.0, false, 0},
        {1e30, true, std::numeric_limits<std::int64_t>::max()},
        {std::string("YES"), true, 0},
        {std::string("yes"), true, 0},
        {std::string("true"), true, 0},
        {std::string("NO"), false, 0},
        {std::string("false"), false, 0},
        {std::string("  42abc"), true, 42},
        {std::string("-7"), true, -7},
        {std::string("+0009"), true, 9},
        {std::string("000"), false, 0},
        {std::string(""), false, 0},
        {std::string("99999999999999999999"), true, std::numeric_limits<std::int64_t>::max()},
        {std::string("-9223372036854775808"), true, std::numeric_limits<std::int64_t>::min()},
        {std::vector<std::uint8_t>{1}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        EXPECT_EQ(booleanReading(c.stored), c.boolean);
        EXPECT_EQ(integerReading(c.stored), c.integer);
    }
}

// Two processes writing different keys at the same time: every key of both survives.
TEST(UserDefaults, ConcurrentProcessesNeverLoseEachOthersKeys) {
    TempDir dir;
    const auto file = dir / "defaults.json";
    constexpr int keysPerProcess = 60;
    // Returns the body for one process. The inner lambda copies the path and prefix because it
    // runs after this call has returned, when a reference to `prefix` would dangle.
    auto writer = [&](std::string prefix) {
        return [file, prefix] {
            // Built inside the body, so each process has an object of its own and they meet only
            // at the file and its lock.
            const UserDefaults defaults(file);
            for (int i = 0; i < keysPerProcess; ++i) defaults.set(prefix + std::to_string(i), std::int64_t{i});
            return true;
        };
    };

    ASSERT_TRUE(mirelo::testing::runConcurrently({writer("left"), writer("right")}));

    const auto stored = UserDefaults(file).dictionary();
    // Two processes with 60 keys each give 120. A write that started from an outdated reading
    // would drop the other side's keys and lower this.
    EXPECT_EQ(stored.size(), 2u * keysPerProcess);
    for (int i = 0; i < keysPerProcess; ++i) {
        EXPECT_EQ(stored.at("left" + std::to_string(i)), DefaultsValue(std::int64_t{i}));
        EXPECT_EQ(stored.at("right" + std::to_string(i)), DefaultsValue(std::int64_t{i}));
    }
}

}  // namespace
}  // namespace mirelo::platform
