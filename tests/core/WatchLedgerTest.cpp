// File stamps, the output ledger, the folder snapshot and the settle step.
#include "mirelo/core/Json.h"
#include "mirelo/core/WatchLedger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"
#include "ForkedChecks.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/platform/AtomicFile.h"

namespace mirelo {
namespace {

namespace fs = std::filesystem;

const Uuid ruleA = Uuid::fromString("AAAAAAAA-1111-4111-8111-111111111111");
const Uuid ruleB = Uuid::fromString("BBBBBBBB-2222-4222-8222-222222222222");

void setTime(const fs::path& path, std::time_t seconds, long nanoseconds) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

template <class E, class F>
bool throwsA(F&& f) {
    try {
        f();
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// MARK: stored form

TEST(WatchLedgerCodingTest, EmptyLedger) {
    EXPECT_EQ(toJson(WatchLedger()), R"({"states":[],"outputs":{}})");
    WatchLedger read = fromJson<WatchLedger>(R"({"states":[],"outputs":{}})");
    EXPECT_EQ(read, WatchLedger());
    EXPECT_FALSE(read.replacedSources);
}

TEST(WatchLedgerCodingTest, ByteExactAgainstHandWrittenText) {
    WatchLedger ledger;
    WatchScanState state;
    state.initialized = true;
    state.seen["/w/a.png"] = {10, 700000000.25, 42};
    state.pending["/w/b.jpg"] = {{0, 700000001.123456789, 43}, 700000002.5};
    ledger.states[ruleA] = state;
    ledger.states[ruleB] = WatchScanState();
    ledger.outputs["/w/out/a.webp"] = {18446744073709551615ull, -3.0e-7, 0};
    ledger.replacedSources = std::set<std::string>{"/w/out/a.webp"};
    const std::string expected =
        R"({"states":["AAAAAAAA-1111-4111-8111-111111111111",{"initialized":true,)"
        R"("seen":{"\/w\/a.png":{"size":10,"modified":700000000.25,"identity":42}},)"
        R"("pending":{"\/w\/b.jpg":{"stamp":{"size":0,"modified":700000001.1234568,"identity":43},"since":700000002.5}}},)"
        R"("BBBBBBBB-2222-4222-8222-222222222222",{"initialized":false,"seen":{},"pending":{}}],)"
        R"("outputs":{"\/w\/out\/a.webp":{"size":18446744073709551615,"modified":-3e-07,"identity":0}},)"
        R"("replacedSources":["\/w\/out\/a.webp"]})";
    EXPECT_EQ(toJson(ledger), expected);
    WatchLedger read = fromJson<WatchLedger>(expected);
    EXPECT_EQ(read, ledger);
    EXPECT_EQ(toJson(read), expected);
}

TEST(WatchLedgerCodingTest, ReplacedSourcesPresence) {
    WatchLedger empty = fromJson<WatchLedger>(R"({"states":[],"outputs":{},"replacedSources":[]})");
    ASSERT_TRUE(empty.replacedSources);
    EXPECT_TRUE(empty.replacedSources->empty());
    EXPECT_EQ(toJson(empty), R"({"states":[],"outputs":{},"replacedSources":[]})");
    WatchLedger none = fromJson<WatchLedger>(R"({"outputs":{},"states":[],"replacedSources":null,"other":1})");
    EXPECT_FALSE(none.replacedSources);
    EXPECT_EQ(toJson(none), R"({"states":[],"outputs":{}})");
}

TEST(WatchLedgerCodingTest, UpperCaseIdsReadInEitherCase) {
    WatchLedger read = fromJson<WatchLedger>(
        R"({"states":["aaaaaaaa-1111-4111-8111-111111111111",{"initialized":false,"seen":{},"pending":{}}],"outputs":{}})");
    EXPECT_TRUE(read.states.contains(ruleA));
    EXPECT_NE(toJson(read).find("AAAAAAAA-1111"), std::string::npos);
}

class WatchLedgerStrictTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WatchLedgerStrictTest, Fails) { EXPECT_THROW(fromJson<WatchLedger>(GetParam()), json::DecodeError); }

INSTANTIATE_TEST_SUITE_P(
    Table, WatchLedgerStrictTest,
    ::testing::Values(
        R"({"outputs":{}})", R"({"states":[]})", R"({"states":{},"outputs":{}})", R"({"states":[],"outputs":[]})",
        R"({"states":["AAAAAAAA-1111-4111-8111-111111111111"],"outputs":{}})",
        R"({"states":["AAAAAAAA-1111-4111-8111-111111111111",{"initialized":false,"seen":{},"pending":{}},"x"],"outputs":{}})",
        R"({"states":["not-a-uuid",{"initialized":false,"seen":{},"pending":{}}],"outputs":{}})",
        R"({"states":["AAAAAAAA-1111-4111-8111-111111111111",{"seen":{},"pending":{}}],"outputs":{}})",
        R"({"states":["AAAAAAAA-1111-4111-8111-111111111111",{"initialized":false,"pending":{}}],"outputs":{}})",
        R"({"states":["AAAAAAAA-1111-4111-8111-111111111111",{"initialized":0,"seen":{},"pending":{}}],"outputs":{}})",
        R"({"states":["AAAAAAAA-1111-4111-8111-111111111111",{"initialized":false,"seen":{},"pending":{"p":{"stamp":{"size":1,"modified":1,"identity":1}}}}],"outputs":{}})",
        R"({"states":["AAAAAAAA-1111-4111-8111-111111111111",{"initialized":false,"seen":{},"pending":{"p":{"since":1}}}],"outputs":{}})",
        R"({"states":[],"outputs":{"/a":{"size":1,"modified":1}}})",
        R"({"states":[],"outputs":{"/a":{"size":-1,"modified":1,"identity":1}}})",
        R"({"states":[],"outputs":{"/a":{"size":1.5,"modified":1,"identity":1}}})",
        R"({"states":[],"outputs":{"/a":{"size":18446744073709551616,"modified":1,"identity":1}}})",
        R"({"states":[],"outputs":{"/a":{"size":1,"modified":"1","identity":1}}})",
        R"({"states":[],"outputs":{"/a":{"size":1,"modified":null,"identity":1}}})",
        R"({"states":[],"outputs":{"/a":[1,2,3]}})", R"({"states":[],"outputs":{},"replacedSources":[1]})",
        R"({"states":[],"outputs":{},"replacedSources":"/a"})", R"({"states":[],"outputs":{})", "", "[]"));

// The ledger read from its text reads what the value tree gives and refuses what it refuses, and with
// the same message, over the forms the direct reading of the outputs takes its own way through.
class WatchLedgerTextTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WatchLedgerTextTest, ReadsAsTheValueTree) {
    const std::string text = GetParam();
    std::optional<WatchLedger> viaTree;
    std::string treeError;
    try {
        viaTree = WatchLedger::decode(json::parse(text));
    } catch (const json::DecodeError& error) {
        treeError = error.what();
    }
    if (viaTree) {
        EXPECT_EQ(WatchLedger::decodeText(text), *viaTree);
        return;
    }
    try {
        WatchLedger::decodeText(text);
        ADD_FAILURE() << "read, where the value tree is refused with: " << treeError;
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(std::string(error.what()), treeError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatchLedgerTextTest,
    ::testing::Values(
        // Escapes in paths, "\/" and "/", non-ASCII, the escaped byte outside UTF-8, the largest numbers.
        R"({"states":[],"outputs":{"\/a\/\u00e9\t.jpg":{"size":18446744073709551615,"modified":-3e-07,"identity":0},)"
        R"("/b/\ud83d\ude00\udc80.jpg":{"identity":2,"modified":788000000,"size":1}}})",
        "{\"states\":[],\"outputs\":{\"/\xC3\xA9/\xF0\x9F\x98\x80.png\":{\"size\":1,\"modified\":1.5,\"identity\":1}}}",
        // Paths out of order, a repeated path, unknown members, white space, a byte-order mark.
        "\xEF\xBB\xBF { \"outputs\" : { \"/c\" : {\"size\":3,\"modified\":3,\"identity\":3} , \"/a\":{\"size\":1,"
        "\"modified\":1,\"identity\":1,\"x\":[{}]},\"/c\":{\"size\":4,\"modified\":4,\"identity\":4}} , \"states\":[] , \"z\":null }",
        // Numbers the value tree still takes as whole: a double and a negative zero.
        R"({"states":[],"outputs":{"/a":{"size":5.0,"modified":1,"identity":-0}}})",
        // A stamp that does not decode, then the same path's good one; and the reverse.
        R"({"states":[],"outputs":{"/a":{"size":-1,"modified":1,"identity":1},"/a":{"size":1,"modified":1,"identity":1}}})",
        R"({"states":[],"outputs":{"/a":{"size":1,"modified":1,"identity":1},"/a":{"size":1,"modified":1}}})",
        // Several that do not decode: the first path in order is told.
        R"({"states":[],"outputs":{"/b":{"size":1,"modified":null,"identity":1},"/a":[],"/c":{"size":"1"}}})",
        // Repeated "outputs": the last counts, whatever the earlier one held.
        R"({"states":[],"outputs":{"/a":{"size":-1}},"outputs":{"/b":{"size":1,"modified":1,"identity":1}}})",
        R"({"states":[],"outputs":{"/a":{"size":1,"modified":1,"identity":1}},"outputs":[]})",
        R"({"states":[],"outputs":7,"outputs":{}})",
        // A bad state is told before the outputs, as the value tree tells it.
        R"({"states":["x",{}],"outputs":{"/a":[]}})",
        // Not JSON after a stamp that does not decode, in a stamp, or after the document.
        R"({"states":[],"outputs":{"/a":{"size":-1},"/b":{"size":1,}}})",
        R"({"states":[],"outputs":{"/a":{"size":1,"modified":1,"identity":1}},"z":[1 2]})",
        R"({"states":[],"outputs":{"/a":{"size":1e400,"modified":1,"identity":1}}})",
        R"({"states":[],"outputs":{"/a\q":{"size":1,"modified":1,"identity":1}}})",
        R"({"states":[],"outputs":{}} {})", R"({"states":[],"outputs":{"/a":{"size":1,"modified":1,"identity":1})",
        R"({"states":[],"outputs":null})", "[]", "7", ""));

// MARK: stamps and recording

TEST(FileStampTest, ReadsAndRoundTripsExactly) {
    testing::TempDir dir;
    auto file = dir.write("a.png", "12345");
    setTime(file, 1700000000, 123456789);
    FileStamp stamp = FileStamp::read(file);
    EXPECT_EQ(stamp.size, 5u);
    EXPECT_EQ(stamp.modified, dateFromUnix(1700000000, 123456789));
    struct stat st {};
    ::lstat(file.c_str(), &st);
    EXPECT_EQ(stamp.identity, st.st_ino);
    EXPECT_EQ(FileStamp::read(file), stamp);
    EXPECT_EQ(fromJson<FileStamp>(toJson(stamp)), stamp);
    // Many fractions survive the trip through the file exactly.
    for (long ns = 1; ns < 1000000000; ns = ns * 7 + 3) {
        FileStamp s{1, dateFromUnix(1600000000 + ns % 1000, ns), 9};
        EXPECT_EQ(fromJson<FileStamp>(toJson(s)), s) << ns;
    }
}

TEST(FileStampTest, Failures) {
    testing::TempDir dir;
    try {
        FileStamp::read(dir / "missing");
        ADD_FAILURE();
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // A symbolic link is described itself, not followed.
    auto target = dir.write("target.png", std::string(100, 'x'));
    fs::create_symlink(target, dir / "link.png");
    FileStamp link = FileStamp::read(dir / "link.png");
    EXPECT_NE(link, FileStamp::read(target));
    EXPECT_EQ(link.size, target.string().size());
    // A file without permissions still has a stamp.
    auto locked = dir.write("locked.png", "abc");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(FileStamp::read(locked).size, 3u);
    // A folder that cannot be searched: the platform's error (not as root, who may search anything).
    fs::create_directory(dir / "closed");
    auto inner = dir.write("closed/x.png", "x");
    fs::permissions(dir / "closed", fs::perms::none);
    if (::geteuid() != 0) {
        EXPECT_THROW(FileStamp::read(inner), fs::filesystem_error);
    }
    fs::permissions(dir / "closed", fs::perms::owner_all);
}

TEST(WatchLedgerTest, RecordOutputAndReplacedSources) {
    testing::TempDir dir;
    auto out = dir.write("out.png", "one");
    WatchLedger ledger;
    ledger.recordOutput(out, dir / "source.jpg");
    std::string key = fs::canonical(out).string();
    ASSERT_EQ(ledger.outputs.size(), 1u);
    EXPECT_TRUE(ledger.outputs.contains(key));
    EXPECT_FALSE(ledger.replacedSources);
    EXPECT_TRUE(ledger.isGeneratedOutput(out));

    // Recording again keeps one entry with the newer stamp.
    platform::writeFileAtomically(out, std::string_view("second"));
    EXPECT_FALSE(ledger.isGeneratedOutput(out));
    ledger.recordOutput(out, std::nullopt);
    EXPECT_EQ(ledger.outputs.size(), 1u);
    EXPECT_EQ(ledger.outputs[key].size, 6u);
    EXPECT_TRUE(ledger.isGeneratedOutput(out));

    // An output that replaced its own source (given through a symbolic link) is not a generated output.
    fs::create_symlink(out, dir / "alias.png");
    ledger.recordOutput(out, dir / "alias.png");
    ASSERT_TRUE(ledger.replacedSources);
    EXPECT_TRUE(ledger.replacedSources->contains(key));
    EXPECT_FALSE(ledger.isGeneratedOutput(out));
    // Written later from another source: generated again; the set stays present.
    ledger.recordOutput(out, dir / "other.jpg");
    ASSERT_TRUE(ledger.replacedSources);
    EXPECT_TRUE(ledger.replacedSources->empty());
    EXPECT_TRUE(ledger.isGeneratedOutput(out));
    // The link's own stamp is read, so the link is not a generated output.
    EXPECT_FALSE(ledger.isGeneratedOutput(dir / "alias.png"));

    // Same size and time but another file number: not generated.
    struct stat st {};
    ::lstat(out.c_str(), &st);
    auto copy = dir.write("copy.png", "second");
    timespec times[2] = {st.st_mtim, st.st_mtim};
    utimensat(AT_FDCWD, copy.c_str(), times, 0);
    fs::rename(copy, out);
    EXPECT_FALSE(ledger.isGeneratedOutput(out));

    // A deleted output cannot be recorded and changes nothing.
    WatchLedger before = ledger;
    fs::remove(out);
    EXPECT_THROW(ledger.recordOutput(out, std::nullopt), fs::filesystem_error);
    EXPECT_EQ(ledger, before);
    EXPECT_FALSE(ledger.isGeneratedOutput(out));
    EXPECT_FALSE(ledger.isGeneratedOutput(dir / "never.png"));
}

TEST(WatchLedgerTest, SurvivesTheFile) {
    testing::TempDir dir;
    auto out = dir.write("out.png", "bytes");
    setTime(out, 1700000000, 999999999);
    WatchLedger ledger;
    ledger.recordOutput(out, out);
    auto file = dir / "watch-ledger-v1.json";
    platform::writeFileAtomically(file, toJson(ledger));
    WatchLedger read = fromJson<WatchLedger>(platform::readTextFile(file));
    EXPECT_EQ(read, ledger);
    read.replacedSources.reset();
    EXPECT_TRUE(read.isGeneratedOutput(out));
}

// An earlier build wrote each byte of a name outside UTF-8 as U+FFFD. What it recorded under such a name
// still counts for the file it meant: an own output is not taken as new work, and a file it had seen in a
// watched folder is not reported again; the stamp still has to match.
TEST(WatchLedgerTest, NamesAnEarlierBuildStoredWithReplacementCharacters) {
    testing::TempDir dir;
    const fs::path output = dir.write("caf\xE9.webp", "output");
    const fs::path edited = dir.write("caf\xE8.webp", "an edited file");
    const std::string earlierKey = fs::canonical(dir.path()).string() + "/caf\xEF\xBF\xBD.webp";
    WatchLedger earlier;
    earlier.outputs[earlierKey] = FileStamp::read(output);
    const WatchLedger read = fromJson<WatchLedger>(toJson(earlier));
    EXPECT_TRUE(read.isGeneratedOutput(output));
    EXPECT_FALSE(read.isGeneratedOutput(edited)) << "same stored name, other stamp";
    WatchLedger replaced = read;
    replaced.replacedSources.emplace({earlierKey});
    EXPECT_FALSE(replaced.isGeneratedOutput(output)) << "it replaced its own source";

    const fs::path root = fs::canonical(dir.path());
    const Snapshot folder = WatchLedger::snapshot(root, false, {}, std::nullopt);
    WatchScanState state;
    state.initialized = true;
    state.seen[root.string() + "/caf\xEF\xBF\xBD.webp"] = folder.at((root / "caf\xE8.webp").string());
    EXPECT_EQ(state.observe(folder, 10, false, read.outputs, 2.0), std::vector<fs::path>{});
    EXPECT_EQ(state.observe(folder, 20, false, read.outputs, 2.0), std::vector<fs::path>{});
    EXPECT_EQ(state.seen.size(), 2u);
}

// The encoder a long-running store keeps: whatever happened to the ledger between two encodes, its
// text reads back as the ledger, and its first text is exactly toJson's.
TEST(WatchLedgerEncoderTest, TextAlwaysReadsBackAsTheLedger) {
    std::mt19937 random(11);
    WatchLedger ledger;
    WatchLedgerEncoder walked;
    for (int i = 0; i < 40; ++i) ledger.outputs["/out/" + std::to_string(i * 7 % 40) + ".jpg"] = {1, 2.5, 3};
    EXPECT_EQ(walked.encode(ledger), toJson(ledger));
    for (int step = 0; step < 400; ++step) {
        const std::string path = "/out/" + std::to_string(random() % 60) + (step % 5 == 0 ? "\xE9" : "") + ".jpg";
        const FileStamp stamp{random() % 4, 0.5 * (random() % 3), random() % 2};
        switch (random() % 6) {
            case 0:
                ledger.states[ruleA].pending[path] = {stamp, 1.25};
                break;
            case 1:
                if (!ledger.replacedSources) ledger.replacedSources.emplace();
                ledger.replacedSources->insert(ledger.outputs.begin()->first);
                break;
            case 2:
                // Never done by the ledger's own operations, but a mutation may.
                if (ledger.outputs.size() > 1) ledger.outputs.erase(std::next(ledger.outputs.begin()));
                break;
            default:
                ledger.outputs[path] = stamp;
                break;
        }
        const bool removed = walked.encode(ledger).empty();  // keep `walked` in step every time
        ASSERT_FALSE(removed);
        EXPECT_EQ(fromJson<WatchLedger>(walked.encode(ledger)), ledger) << step;
    }
}

// MARK: snapshot

class SnapshotTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path root;
    void SetUp() override {
        root = fs::canonical(dir.path()) / "w";
        fs::create_directories(root);
    }
    fs::path put(const std::string& name, std::string_view bytes = "data") {
        return dir.write("w/" + name, bytes);
    }
    std::set<std::string> names(const Snapshot& snapshot) {
        std::set<std::string> result;
        for (const auto& [path, stamp] : snapshot) result.insert(fs::path(path).lexically_relative(root).string());
        return result;
    }
};

TEST_F(SnapshotTest, TheFourteenExtensionsOnly) {
    const std::vector<std::string> watched{"jpg", "jpeg", "png", "webp", "avif", "heic", "heif",
                                           "apng", "gif", "tif", "tiff", "svg", "jxl", "pdf"};
    std::set<std::string> expected;
    for (const auto& ext : watched) {
        put("f." + ext);
        expected.insert("f." + ext);
    }
    put("UPPER.JPG");
    expected.insert("UPPER.JPG");
    put("Mixed.Png");
    expected.insert("Mixed.Png");
    for (const char* other : {"a.txt", "a.jfif", "a.jpe", "noext", "a.png.tmp", "jpg", "a."}) put(other);
    EXPECT_EQ(names(WatchLedger::snapshot(root, false, {}, std::nullopt)), expected);
}

TEST_F(SnapshotTest, SkipRules) {
    put("a.png");
    put(".hidden.png");
    put(".dir/inside.png");
    put("sub/b.png");
    put("sub/deeper/c.png");
    put("sub/mirelo/own.png");
    put("mirelo/own2.png");
    put("out/excluded.png");
    put("out/nested/excluded2.png");
    fs::create_symlink(root / "a.png", root / "link.png");
    fs::create_directory(dir / "elsewhere");
    dir.write("elsewhere/far.png", "x");
    fs::create_directory_symlink(dir / "elsewhere", root / "linkdir");
    mkfifo((root / "fifo.png").c_str(), 0600);

    EXPECT_EQ(names(WatchLedger::snapshot(root, false, {}, std::nullopt)), (std::set<std::string>{"a.png"}));
    EXPECT_EQ(names(WatchLedger::snapshot(root, true, {}, std::nullopt)),
              (std::set<std::string>{"a.png", "sub/b.png", "sub/deeper/c.png", "sub/mirelo/own.png",
                                     "mirelo/own2.png", "out/excluded.png", "out/nested/excluded2.png"}));
    // An excluded name at any depth, and an excluded directory given through a symbolic link.
    fs::create_directory_symlink(root / "out", dir / "outlink");
    Snapshot snapshot = WatchLedger::snapshot(root, true, {dir / "outlink"}, std::string("mirelo"));
    EXPECT_EQ(names(snapshot), (std::set<std::string>{"a.png", "sub/b.png", "sub/deeper/c.png"}));
    // Keys are resolved absolute paths with the files' stamps.
    EXPECT_EQ(snapshot.at((root / "a.png").string()), FileStamp::read(root / "a.png"));
    // The excluded name is compared exactly.
    EXPECT_EQ(names(WatchLedger::snapshot(root, true, {}, std::string("Mirelo"))).size(), 7u);
}

TEST_F(SnapshotTest, RootRules) {
    put("a.png");
    // A root given through a symbolic link gives resolved keys.
    fs::create_directory_symlink(root, dir / "rootlink");
    EXPECT_TRUE(WatchLedger::snapshot(dir / "rootlink", false, {}, std::nullopt).contains((root / "a.png").string()));
    // An excluded root gives an empty map.
    EXPECT_TRUE(WatchLedger::snapshot(root, true, {root}, std::nullopt).empty());
    // A file root: folder_unavailable; a missing root: the platform's error.
    try {
        WatchLedger::snapshot(root / "a.png", false, {}, std::nullopt);
        ADD_FAILURE();
    } catch (const ProcessingError& error) {
        EXPECT_EQ(error.code(), "folder_unavailable");
    }
    EXPECT_THROW(WatchLedger::snapshot(root / "missing", false, {}, std::nullopt), fs::filesystem_error);
}

TEST_F(SnapshotTest, UnreadableFoldersAndFiles) {
    put("a.png");
    put("locked/b.png");
    put("unreadable/c.png");
    fs::permissions(dir.path(), fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    fs::permissions(root, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    fs::permissions(root / "locked", fs::perms::none);
    // Searchable but not readable: not a readable root.
    fs::permissions(root / "unreadable", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    fs::path locked = root / "locked";
    fs::path unreadable = root / "unreadable";
    fs::path rootCopy = root;
    int verdict = testing::asUnprivileged([&] {
        // An unreadable subfolder fails the whole recursive snapshot with the platform's error.
        if (!throwsA<fs::filesystem_error>([&] { WatchLedger::snapshot(rootCopy, true, {}, std::nullopt); }))
            return false;
        if (WatchLedger::snapshot(rootCopy, false, {}, std::nullopt).size() != 1) return false;
        // Skipped folders are never opened.
        if (WatchLedger::snapshot(rootCopy, true, {locked, unreadable}, std::nullopt).size() != 1) return false;
        // A root that cannot be read: folder_unavailable.
        if (!throwsA<ProcessingError>([&] { WatchLedger::snapshot(unreadable, false, {}, std::nullopt); }))
            return false;
        // A stamp inside a folder that cannot be searched: the platform's error.
        if (!throwsA<fs::filesystem_error>([&] { FileStamp::read(locked / "b.png"); })) return false;
        // And such a file is no generated output.
        WatchLedger ledger;
        ledger.outputs[(locked / "b.png").string()] = FileStamp{};
        return !ledger.isGeneratedOutput(locked / "b.png");
    });
    fs::permissions(root / "locked", fs::perms::owner_all);
    fs::permissions(root / "unreadable", fs::perms::owner_all);
    if (verdict < 0) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(verdict, 1);
}

// MARK: observe

FileStamp stamp(std::uint64_t size, double modified = 1, std::uint64_t identity = 1) {
    return {size, modified, identity};
}

TEST(ObserveTest, SettlesOnceAfterStableFor) {
    WatchScanState state;
    Snapshot folder;
    const std::map<std::string, FileStamp> none;
    EXPECT_TRUE(state.observe(folder, 0, false, none, 2.0).empty());
    EXPECT_TRUE(state.initialized);
    // A file being copied over several polls.
    folder["/w/a.png"] = stamp(10, 1);
    EXPECT_TRUE(state.observe(folder, 2, false, none, 2.0).empty());
    folder["/w/a.png"] = stamp(20, 3);
    EXPECT_TRUE(state.observe(folder, 4, false, none, 2.0).empty());
    EXPECT_EQ(state.pending.at("/w/a.png").since, 4);
    EXPECT_TRUE(state.observe(folder, 5.999, false, none, 2.0).empty());
    auto ready = state.observe(folder, 6, false, none, 2.0);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0], fs::path("/w/a.png"));
    EXPECT_TRUE(state.pending.empty());
    EXPECT_EQ(state.seen.at("/w/a.png"), stamp(20, 3));
    EXPECT_TRUE(state.observe(folder, 8, false, none, 2.0).empty());
    EXPECT_TRUE(state.observe(folder, 100, false, none, 2.0).empty());
}

TEST(ObserveTest, FirstCallWithAndWithoutExisting) {
    Snapshot folder{{"/w/a.png", stamp(1)}, {"/w/b.png", stamp(2)}, {"/w/empty.png", stamp(0)}};
    WatchScanState quiet;
    EXPECT_TRUE(quiet.observe(folder, 0, false, {}, 2.0).empty());
    EXPECT_EQ(quiet.seen.size(), 3u);
    EXPECT_TRUE(quiet.observe(folder, 10, false, {}, 2.0).empty());

    WatchScanState existing;
    EXPECT_TRUE(existing.observe(folder, 0, true, {}, 2.0).empty());
    EXPECT_EQ(existing.pending.size(), 2u);
    auto ready = existing.observe(folder, 2, true, {}, 2.0);
    EXPECT_EQ(ready, (std::vector<fs::path>{"/w/a.png", "/w/b.png"}));  // ascending path order
}

TEST(ObserveTest, ChangesRestoresVanishingAndEmptyFiles) {
    WatchScanState state;
    Snapshot folder;
    state.observe(folder, 0, false, {}, 2.0);
    folder["/w/a.png"] = stamp(5);
    state.observe(folder, 1, false, {}, 2.0);
    ASSERT_EQ(state.observe(folder, 3, false, {}, 2.0).size(), 1u);
    // Modified after being reported: reported again once it settles.
    folder["/w/a.png"] = stamp(5, 2);
    EXPECT_TRUE(state.observe(folder, 4, false, {}, 2.0).empty());
    EXPECT_TRUE(state.seen.contains("/w/a.png"));
    EXPECT_TRUE(state.pending.contains("/w/a.png"));
    EXPECT_EQ(state.observe(folder, 6, false, {}, 2.0).size(), 1u);
    // Restored to its seen stamp before settling: not reported.
    folder["/w/a.png"] = stamp(5, 3);
    state.observe(folder, 7, false, {}, 2.0);
    folder["/w/a.png"] = stamp(5, 2);
    EXPECT_TRUE(state.observe(folder, 8, false, {}, 2.0).empty());
    EXPECT_FALSE(state.pending.contains("/w/a.png"));
    EXPECT_TRUE(state.observe(folder, 20, false, {}, 2.0).empty());
    // Vanished: forgotten; back with the same stamp, it waits and is reported again.
    Snapshot gone;
    state.observe(gone, 21, false, {}, 2.0);
    EXPECT_TRUE(state.seen.empty());
    EXPECT_TRUE(state.observe(folder, 22, false, {}, 2.0).empty());
    EXPECT_EQ(state.observe(folder, 24, false, {}, 2.0).size(), 1u);
    // An empty file is neither reported nor timed; with content it waits like any new file.
    folder["/w/e.png"] = stamp(0);
    EXPECT_TRUE(state.observe(folder, 30, false, {}, 2.0).empty());
    EXPECT_FALSE(state.pending.contains("/w/e.png"));
    EXPECT_TRUE(state.observe(folder, 40, false, {}, 2.0).empty());
    folder["/w/e.png"] = stamp(3);
    EXPECT_TRUE(state.observe(folder, 41, false, {}, 2.0).empty());
    EXPECT_EQ(state.observe(folder, 43, false, {}, 2.0), (std::vector<fs::path>{"/w/e.png"}));
    // A pending file that becomes empty stops waiting.
    folder["/w/f.png"] = stamp(3);
    state.observe(folder, 50, false, {}, 2.0);
    folder["/w/f.png"] = stamp(0, 2);
    state.observe(folder, 51, false, {}, 2.0);
    EXPECT_FALSE(state.pending.contains("/w/f.png"));
}

TEST(ObserveTest, OwnOutputsAreNeverReported) {
    WatchScanState state;
    Snapshot folder;
    state.observe(folder, 0, false, {}, 2.0);
    std::map<std::string, FileStamp> own{{"/w/out.webp", stamp(9, 4, 7)}};
    folder["/w/out.webp"] = stamp(9, 4, 7);
    EXPECT_TRUE(state.observe(folder, 1, false, own, 2.0).empty());
    EXPECT_EQ(state.seen.at("/w/out.webp"), stamp(9, 4, 7));
    EXPECT_TRUE(state.observe(folder, 10, false, own, 2.0).empty());
    // Edited afterwards: no longer the recorded output, so it settles and is reported.
    folder["/w/out.webp"] = stamp(9, 5, 7);
    EXPECT_TRUE(state.observe(folder, 11, false, own, 2.0).empty());
    EXPECT_EQ(state.observe(folder, 13, false, own, 2.0).size(), 1u);
}

TEST(ObserveTest, SeveralSettleInAscendingOrder) {
    WatchScanState state;
    Snapshot folder;
    state.observe(folder, 0, false, {}, 2.0);
    for (const char* p : {"/w/c.png", "/w/a.png", "/w/B.png", "/w/sub/a.png"}) folder[p] = stamp(1);
    state.observe(folder, 1, false, {}, 2.0);
    EXPECT_EQ(state.observe(folder, 3, false, {}, 2.0),
              (std::vector<fs::path>{"/w/B.png", "/w/a.png", "/w/c.png", "/w/sub/a.png"}));
}

TEST(ObserveTest, StateSurvivesTheFile) {
    WatchScanState state;
    Snapshot folder{{"/w/a.png", stamp(1, 0.1)}};
    state.observe({}, 0, false, {}, 2.0);
    state.observe(folder, 0.3, false, {}, 2.0);
    WatchScanState read = fromJson<WatchScanState>(toJson(state));
    EXPECT_EQ(read, state);
    EXPECT_EQ(read.observe(folder, 2.5, false, {}, 2.0).size(), 1u);
}

// The watch loop keeps each rule's state in the ledger file and reads it back every poll: a file whose
// name is not UTF-8 must keep its key through the file to settle, and the rule's own outputs so named
// must still be recognised.
TEST(ObserveTest, NamesThatAreNotUtf8SettleThroughTheFile) {
    testing::TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    const fs::path own = dir.write("own-caf\xE9.png", "own");
    WatchLedger ledger;
    ledger.recordOutput(own, std::nullopt);
    ledger.states[ruleA].observe(WatchLedger::snapshot(root, true, {}, std::nullopt), 1000, false, ledger.outputs, 2.0);
    const fs::path latin1 = dir.write("caf\xE9.jpg", "one");
    const fs::path sibling = dir.write("caf\xE8.jpg", "two");
    std::vector<fs::path> reported;
    for (Date clock = 1002; clock <= 1010; clock += 2) {
        ledger = fromJson<WatchLedger>(toJson(ledger));  // each poll starts from the stored ledger
        for (auto& ready : ledger.states[ruleA].observe(WatchLedger::snapshot(root, true, {}, std::nullopt), clock,
                                                         false, ledger.outputs, 2.0))
            reported.push_back(std::move(ready));
    }
    EXPECT_EQ(reported, (std::vector<fs::path>{root / "caf\xE8.jpg", root / "caf\xE9.jpg"}));
    EXPECT_TRUE(ledger.isGeneratedOutput(own));
    EXPECT_EQ(ledger.outputs.begin()->first, resolvedPath(own));
}

TEST(ObserveTest, RealFolderEndToEnd) {
    testing::TempDir dir;
    fs::path root = fs::canonical(dir.path());
    WatchScanState state;
    Date clock = 1000;
    auto poll = [&] {
        auto ready = state.observe(WatchLedger::snapshot(root, true, {}, std::nullopt), clock, false, {}, 2.0);
        clock += 2;
        return ready;
    };
    dir.write("old.png", "old");
    EXPECT_TRUE(poll().empty());
    auto file = dir.write("new.jpg", "part");
    EXPECT_TRUE(poll().empty());
    {
        int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "more", 4), 4);
        ::close(fd);
    }
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(poll(), (std::vector<fs::path>{root / "new.jpg"}));
    EXPECT_TRUE(poll().empty());
}

}  // namespace
}  // namespace mirelo

namespace mirelo {
namespace {

TEST(WatchLedgerRobustnessTest, MutationsNeverCrash) {
    WatchLedger ledger;
    WatchScanState state;
    state.initialized = true;
    state.seen["/a"] = {1, 2.5, 3};
    state.pending["/b"] = {{4, 5.25, 6}, 7};
    ledger.states[ruleA] = state;
    ledger.outputs["/c"] = {8, 9, 10};
    ledger.replacedSources = std::set<std::string>{"/c"};
    const std::string text = toJson(ledger);
    std::uint64_t seed = 99;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>(seed >> 33);
    };
    const std::string alphabet = "{}[]\":,0123456789.-eE truefalsnul\\/ABCDEF";
    for (std::size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_THROW(fromJson<WatchLedger>(text.substr(0, cut)), json::DecodeError);
    for (int round = 0; round < 4000; ++round) {
        std::string mutated = text;
        std::size_t at = next() % mutated.size();
        if (next() % 2) mutated[at] = alphabet[next() % alphabet.size()];
        else mutated.erase(at, 1 + next() % 6);
        try {
            (void)fromJson<WatchLedger>(mutated);
        } catch (const json::DecodeError&) {
        }
    }
}

}  // namespace
}  // namespace mirelo
