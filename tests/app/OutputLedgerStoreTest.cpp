// The output ledger store: first update on a fresh folder, refused files left alone, and two processes
// updating at once.
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/core/Json.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "ForkedChecks.h"
#include "TempDir.h"

namespace mirelo::app {
namespace {

using mirelo::testing::readText;
using mirelo::testing::TempDir;

FileStamp stamp(std::uint64_t size) { return FileStamp{size, 700000000.5, 42}; }

TEST(OutputLedgerStore, FirstUpdateCreatesFolderLockFileAndALedgerOfWhatTheMutationAdded) {
    TempDir dir;
    const auto data = dir / "share/mirelo";
    const auto store = OutputLedgerStore::inDataDirectory(data);
    EXPECT_EQ(store.url(), data / "watch-ledger-v1.json");
    EXPECT_EQ(store.lockURL(), data / "watch-ledger-v1.json.lock");

    const WatchLedger written = store.update([](WatchLedger& ledger) { ledger.outputs["/out/a.jpg"] = stamp(10); });

    WatchLedger expected;
    expected.outputs["/out/a.jpg"] = stamp(10);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(store.load(), expected);
    EXPECT_EQ(readText(store.url()), toJson(expected));
    struct stat info {};
    ASSERT_EQ(::stat(store.lockURL().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
}

TEST(OutputLedgerStore, MissingFileLoadsAsTheEmptyLedgerAndUpdatesBuildOnWhatIsStored) {
    TempDir dir;
    const OutputLedgerStore store(dir / "watch-ledger-v1.json");
    EXPECT_EQ(store.load(), WatchLedger());

    store.update([](WatchLedger& ledger) { ledger.outputs["/a"] = stamp(1); });
    const WatchLedger second = store.update([](WatchLedger& ledger) { ledger.outputs["/b"] = stamp(2); });
    EXPECT_EQ(second.outputs.size(), 2u);
    EXPECT_EQ(store.load(), second);
}

TEST(OutputLedgerStore, UnreadableLedgerIsNeverReplaced) {
    for (const char* content : {"{not json", "{\"outputs\":{}}", "[]"}) {
        SCOPED_TRACE(content);
        TempDir dir;
        const auto file = dir.write("watch-ledger-v1.json", content);
        const OutputLedgerStore store(file);
        bool mutationCalled = false;

        EXPECT_ANY_THROW(store.load());
        EXPECT_ANY_THROW(store.update([&](WatchLedger&) { mutationCalled = true; }));
        EXPECT_FALSE(mutationCalled);
        EXPECT_EQ(readText(file), content);
    }
}

TEST(OutputLedgerStore, FailingMutationWritesNothing) {
    TempDir dir;
    const OutputLedgerStore store(dir / "watch-ledger-v1.json");
    store.update([](WatchLedger& ledger) { ledger.outputs["/kept"] = stamp(3); });
    const std::string before = readText(store.url());

    EXPECT_THROW(store.update([](WatchLedger& ledger) {
        ledger.outputs.clear();
        throw std::runtime_error("mutation failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(readText(store.url()), before);

    // The lock was released: a further update goes through.
    EXPECT_EQ(store.update([](WatchLedger&) {}).outputs.size(), 1u);
}

// Each process records its own outputs one update at a time; under the lock none is lost.
TEST(OutputLedgerStore, ConcurrentProcessesKeepEveryEntry) {
    TempDir dir;
    const OutputLedgerStore store(dir / "data/watch-ledger-v1.json");
    constexpr int perProcess = 25;
    auto recorder = [&](std::string prefix) {
        return [store, prefix] {
            for (int i = 0; i < perProcess; ++i)
                store.update([&](WatchLedger& ledger) { ledger.outputs[prefix + std::to_string(i)] = stamp(i); });
            return true;
        };
    };

    ASSERT_TRUE(mirelo::testing::runConcurrently({recorder("/left/"), recorder("/right/")}));

    const WatchLedger ledger = store.load();
    EXPECT_EQ(ledger.outputs.size(), 2u * perProcess);
    EXPECT_TRUE(ledger.outputs.contains("/left/0"));
    EXPECT_TRUE(ledger.outputs.contains("/right/" + std::to_string(perProcess - 1)));
}

// A store kept for a whole run uses its parsed copy only while the file is the one it last read or
// wrote: what another store (or process) wrote in between is never lost.
TEST(OutputLedgerStore, KeptStoreSeesWhatOthersWroteInBetween) {
    TempDir dir;
    const auto file = dir / "watch-ledger-v1.json";
    const OutputLedgerStore kept(file);
    const auto first = dir.write("first.webp", "1");
    const auto second = dir.write("second.webp", "22");
    kept.recordOutputs({first}, std::nullopt);
    OutputLedgerStore(file).update([](WatchLedger& ledger) { ledger.outputs["/elsewhere/b.jpg"] = stamp(2); });
    kept.recordOutputs({second}, second);
    // Another writer whose file has the very same size as the kept copy's (records folded in first).
    OutputLedgerStore(file).update([](WatchLedger&) {});
    kept.load();
    const std::string before = readText(file);
    OutputLedgerStore(file).update([](WatchLedger& ledger) { ledger.outputs["/elsewhere/b.jpg"] = stamp(3); });
    ASSERT_EQ(readText(file).size(), before.size());
    kept.recordOutputs({first}, std::nullopt);

    const WatchLedger stored = OutputLedgerStore(file).load();
    EXPECT_EQ(stored.outputs.size(), 3u);
    EXPECT_EQ(stored.outputs.at("/elsewhere/b.jpg"), stamp(3));
    EXPECT_TRUE(stored.isGeneratedOutput(first));
    EXPECT_TRUE(stored.replacedSources && stored.replacedSources->contains(resolvedPath(second)));
    EXPECT_EQ(kept.load(), stored);

    // A failed record (the output is gone) writes nothing, and the next change starts from the files.
    const std::string whole = readText(file);
    const std::string records = readText(kept.recordsURL());
    EXPECT_ANY_THROW(kept.recordOutputs({second, dir / "missing.webp"}, std::nullopt));
    EXPECT_EQ(readText(file), whole);
    EXPECT_EQ(readText(kept.recordsURL()), records);
    kept.update([](WatchLedger& ledger) { ledger.outputs["/elsewhere/c.jpg"] = stamp(4); });
    EXPECT_EQ(fromJson<WatchLedger>(readText(file)).outputs.size(), 4u) << "a change folds the records in";
    EXPECT_EQ(readText(kept.recordsURL()), "");
}

// Recording an output appends one line to the record file and leaves the ledger itself alone, so its
// cost does not grow with the ledger; readers see both, and a ledger of an earlier build (no record
// file) reads as it stands.
TEST(OutputLedgerStore, RecordingAppendsWithoutRewritingTheLedger) {
    TempDir dir;
    WatchLedger earlier;
    for (int i = 0; i < 1000; ++i) earlier.outputs["/photos/IMG_" + std::to_string(i) + ".jpg"] = stamp(i);
    const auto file = dir.write("watch-ledger-v1.json", toJson(earlier));
    const OutputLedgerStore store(file);
    EXPECT_EQ(store.load(), earlier);

    const auto output = dir.write("out.webp", "1");
    const auto records = store.recordOutputs({output}, std::nullopt);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(readText(file), toJson(earlier)) << "the ledger is not rewritten";
    EXPECT_EQ(readText(store.recordsURL()), toJson(records[0]) + "\n");
    WatchLedger expected = earlier;
    expected.apply(records[0]);
    EXPECT_EQ(OutputLedgerStore(file).load(), expected);
    EXPECT_EQ(store.load(), expected);
    EXPECT_TRUE(store.load().isGeneratedOutput(output));
}

// An append cut short by a crash leaves a line without its end: readers pass over it, and the next
// append cuts it off before it writes.
TEST(OutputLedgerStore, ALineCutShortIsNeverRead) {
    TempDir dir;
    const OutputLedgerStore store(dir / "watch-ledger-v1.json");
    const auto first = dir.write("first.webp", "1");
    const auto second = dir.write("second.webp", "22");
    store.recordOutputs({first}, std::nullopt);
    {
        std::ofstream torn(store.recordsURL(), std::ios::app | std::ios::binary);
        torn << R"({"output":"\/cut\/short.jpg","stamp":{"si)";
    }
    EXPECT_EQ(OutputLedgerStore(store.url()).load().outputs.size(), 1u);
    store.recordOutputs({second}, std::nullopt);
    const WatchLedger read = OutputLedgerStore(store.url()).load();
    EXPECT_EQ(read.outputs.size(), 2u);
    EXPECT_TRUE(read.isGeneratedOutput(first));
    EXPECT_TRUE(read.isGeneratedOutput(second));
    EXPECT_EQ(readText(store.recordsURL()).find("cut"), std::string::npos);

    // A damaged line that is complete makes the ledger unreadable, as a damaged ledger file does.
    { std::ofstream(store.recordsURL(), std::ios::app | std::ios::binary) << "{\"output\":1}\n"; }
    EXPECT_THROW(OutputLedgerStore(store.url()).load(), json::DecodeError);
}

// Two processes recording many outputs at once, past the size at which records are folded into the
// ledger: every output of both is kept, and the record file stays a small share of the ledger.
TEST(OutputLedgerStore, ConcurrentRecordsFoldWithoutLosingAny) {
    TempDir dir;
    const OutputLedgerStore store(dir / "data/watch-ledger-v1.json");
    constexpr int perProcess = 400;
    std::vector<std::filesystem::path> left, right;
    for (int i = 0; i < perProcess; ++i) {
        left.push_back(dir.write("left-" + std::to_string(i) + ".webp", "l"));
        right.push_back(dir.write("right-" + std::to_string(i) + ".webp", "r"));
    }
    auto recorder = [&](const std::vector<std::filesystem::path>& outputs) {
        return [store, outputs] {
            for (const auto& output : outputs) store.recordOutputs({output}, std::nullopt);
            return true;
        };
    };
    ASSERT_TRUE(mirelo::testing::runConcurrently({recorder(left), recorder(right)}));

    const WatchLedger ledger = OutputLedgerStore(store.url()).load();
    EXPECT_EQ(ledger.outputs.size(), 2u * perProcess);
    for (const auto& output : left) EXPECT_TRUE(ledger.isGeneratedOutput(output)) << output;
    for (const auto& output : right) EXPECT_TRUE(ledger.isGeneratedOutput(output)) << output;
    EXPECT_FALSE(fromJson<WatchLedger>(readText(store.url())).outputs.empty()) << "records were folded in";
    EXPECT_LT(std::filesystem::file_size(store.recordsURL()), 2u * perProcess * 100) << "and the file emptied";
}

// Outputs whose names are not UTF-8 keep their exact bytes through the file, so they are still
// recognised as the system's own and never share a key with another name.
TEST(OutputLedgerStore, NamesThatAreNotUtf8KeepTheirBytes) {
    TempDir dir;
    const auto latin1 = dir.write("caf\xE9.webp", "a");
    const auto other = dir.write("caf\xE8.webp", "bb");
    const auto utf8 = dir.write("caf\xC3\xA9.webp", "ccc");
    const OutputLedgerStore store(dir / "watch-ledger-v1.json");
    store.recordOutputs({latin1, other, utf8}, latin1);
    const WatchLedger read = OutputLedgerStore(store.url()).load();
    EXPECT_EQ(read.outputs.size(), 3u);
    EXPECT_FALSE(read.isGeneratedOutput(latin1)) << "replaced its own source";
    EXPECT_TRUE(read.isGeneratedOutput(other));
    EXPECT_TRUE(read.isGeneratedOutput(utf8));
    EXPECT_TRUE(read.replacedSources->contains(resolvedPath(latin1)));
    EXPECT_NE(readText(store.recordsURL()).find("caf\\udce9.webp"), std::string::npos);
    EXPECT_NE(readText(store.recordsURL()).find("caf\xC3\xA9.webp"), std::string::npos);
}

}  // namespace
}  // namespace mirelo::app
