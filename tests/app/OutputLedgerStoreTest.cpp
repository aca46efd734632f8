// The output ledger store: first update on a fresh folder, refused files left alone, and two processes
// updating at once.
#include "mirelo/app/OutputLedgerStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace mirelo::app
