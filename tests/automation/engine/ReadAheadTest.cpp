// Reading ahead through the real pipeline leaves every outcome of one-file-at-a-time processing unchanged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ByteFixtures.h"
#include "ImageFixtures.h"
#include "TempDir.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/automation/LocalAutomation.h"
#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::automation {
namespace {

namespace fs = std::filesystem;
using Limits = LocalAutomation::ReadAheadLimits;
using Status = AutomationReport::File::Status;

constexpr Limits oneAtATime{0, 0};
constexpr std::int64_t ample = std::int64_t{1} << 40;

// Everything a run leaves behind, with the run's own folder taken out of every path.
struct Outcome {
    std::vector<std::string> entries;          // status, output paths, sizes and issue per report entry
    std::map<std::string, std::string> files;  // every item under the folder (hidden ones too) with its bytes
    std::vector<std::string> ledger;           // recorded outputs with their sizes, and replaced sources

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    for (const auto& entry : outcome.entries) out << entry << "\n";
    for (const auto& [name, bytes] : outcome.files)
        out << name << " (" << bytes.size() << " bytes, " << std::hash<std::string>{}(bytes) << ")\n";
    for (const auto& record : outcome.ledger) out << "ledger " << record << "\n";
    return out;
}

// The bytes with the creation time of an embedded colour profile blanked: the profile made for a source
// without one is stamped with the current second, so two runs may differ there and nowhere else.
std::string withoutProfileTime(std::string bytes) {
    constexpr std::size_t timeBytes = 12;  // the header's date and time, just before its "acsp" signature
    const std::size_t signature = bytes.find("acsp");
    if (signature != std::string::npos && signature >= timeBytes)
        bytes.replace(signature - timeBytes, timeBytes, timeBytes, '\0');
    return bytes;
}

class ReadAheadTest : public ::testing::Test {
protected:
    // A fresh tree through one run: `build` writes the inputs below the folder and gives the request.
    Outcome run(const Limits& limits, const std::function<AutomationRequest(const fs::path&)>& build,
                const std::function<void(LocalAutomation&, const fs::path&)>& adjust = {}) {
        const fs::path root = temp / ("run-" + std::to_string(++runs));
        LocalAutomation engine;
        engine.directory = root / "data";
        engine.readAhead = limits;
        if (adjust) adjust(engine, root);
        LocalAutomation::Progress progress;
        progress.fileStarted = [&](const fs::path& file) {
            if (onFileStarted) onFileStarted(file);
        };
        flag = std::make_unique<CancellationFlag>();
        const AutomationReport report = engine.process(build(root), *flag, progress);
        return collect(report, root, engine.directory);
    }

    static Outcome collect(const AutomationReport& report, const fs::path& root, const fs::path& data) {
        const std::string prefix = root.string();
        auto relative = [&](std::string path) { return path.starts_with(prefix) ? path.substr(prefix.size()) : path; };
        Outcome outcome;
        for (const auto& file : report.files) {
            std::string text = relative(file.inputPath) + " " + std::to_string(static_cast<int>(file.status));
            if (file.outputPath) text += " -> " + relative(*file.outputPath) + " " + std::to_string(*file.outputBytes);
            if (file.outputs)
                for (const auto& output : *file.outputs) text += " + " + relative(output.path);
            if (file.issue) text += " ! " + file.issue->code() + ": " + file.issue->message();
            outcome.entries.push_back(text);
        }
        if (report.issue) outcome.entries.push_back("batch ! " + report.issue->code());
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            if (item.path().parent_path() == data) continue;  // the ledger's own file and lock
            outcome.files[relative(item.path().string())] =
                item.is_regular_file() ? withoutProfileTime(testing::readText(item.path())) : std::string("folder");
        }
        try {
            const WatchLedger ledger = app::OutputLedgerStore::inDataDirectory(data).load();
            for (const auto& [path, stamp] : ledger.outputs)
                outcome.ledger.push_back(relative(path) + " " + std::to_string(stamp.size));
            if (ledger.replacedSources)
                for (const auto& source : *ledger.replacedSources)
                    outcome.ledger.push_back("replaced " + relative(source));
        } catch (const std::exception& error) {
            outcome.ledger.push_back(std::string("unreadable: ") + error.what());
        }
        return outcome;
    }

    testing::TempDir temp;
    int runs = 0;
    std::unique_ptr<CancellationFlag> flag;
    std::function<void(const fs::path&)> onFileStarted;
};

// Two loose files of the same name (so collision names depend on the order), a file that fails to decode,
// and a folder whose files go to mirrored subfolders.
AutomationRequest mixedBatch(const fs::path& root) {
    testing::writePNG(root / "in/a/x.png", 320, 200, 1);
    testing::writePNG(root / "in/b/x.png", 200, 320, 2);
    testing::writeFile(root / "in/broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
    for (int i = 0; i < 6; ++i)
        testing::writePNG(root / ("in/folder/sub" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".png"),
                          160 + 40 * i, 120 + 30 * i, 10 + i);
    AutomationRequest request;
    request.inputs = {(root / "in/a/x.png").string(), (root / "in/b/x.png").string(), (root / "in/broken.png").string(),
                      (root / "in/folder").string()};
    request.outputDirectory = (root / "out").string();
    request.format = OutputFormat::webp;
    request.quality = 3;
    return request;
}

TEST_F(ReadAheadTest, OutputsReportsAndLedgerAreThoseOfOneFileAtATime) {
    const Outcome sequential = run(oneAtATime, mixedBatch);
    ASSERT_EQ(sequential.entries.size(), 9u) << sequential;
    EXPECT_TRUE(sequential.files.contains("/out/x_1.webp")) << sequential;
    // Ahead with room to spare, with room for one image beside the current one, and with a budget that
    // no image fits: the last two hold the batch to its memory budget and still complete it.
    for (const Limits limits : {Limits{3, ample}, Limits{8, 200'000'000}, Limits{3, 1}}) {
        SCOPED_TRACE(std::to_string(limits.files) + " files, " + std::to_string(limits.memoryBudget) + " bytes");
        EXPECT_EQ(run(limits, mixedBatch), sequential);
    }
}

TEST_F(ReadAheadTest, ASourceReplacedByAnEarlierFilesOutputIsProcessedAsItIsThen) {
    // a.png's output replaces a.jpg, a later file of the same batch, after a.jpg was read ahead.
    const auto batch = [](const fs::path& root) {
        testing::writePNG(root / "in/a.png", 300, 200, 3);
        testing::writePNG(root / "in/a.jpg", 200, 300, 4);
        testing::writePNG(root / "in/c.png", 100, 100, 5);
        AutomationRequest request;
        request.inputs = {(root / "in/a.png").string(), (root / "in/a.jpg").string(), (root / "in/c.png").string()};
        request.outputDirectory = (root / "in").string();
        request.format = OutputFormat::jpeg;
        return request;
    };
    // A preset that replaces existing files, which requests cannot ask for.
    const auto overwriting = [](LocalAutomation& engine, const fs::path&) {
        engine.processor = [real = LocalAutomation::pipelineProcessor()](
                               const fs::path& source, const Preset& preset, const ProcessingOptions& options,
                               const fs::path& root, const CancellationFlag& cancellation,
                               const OutputNamingContext& naming, const std::vector<std::string>& parts,
                               const std::function<void()>& beforeFirstWrite) {
            Preset replacing = preset;
            replacing.overwrite = true;
            return real(source, replacing, options, root, cancellation, naming, parts, beforeFirstWrite);
        };
    };
    const Outcome sequential = run(oneAtATime, batch, overwriting);
    ASSERT_EQ(sequential.entries.size(), 3u) << sequential;
    EXPECT_EQ(run(Limits{3, ample}, batch, overwriting), sequential);
}

TEST_F(ReadAheadTest, AStoppedBatchWritesNothingOfTheFilesItNeverReaches) {
    const auto folderBatch = [](const fs::path& root) {
        for (int i = 0; i < 6; ++i)
            testing::writePNG(root / ("in/sub" + std::to_string(i) + "/p.png"), 400, 300, 20 + i);
        AutomationRequest request;
        request.inputs = {(root / "in").string()};
        request.outputDirectory = (root / "out").string();
        request.format = OutputFormat::webp;
        return request;
    };
    using Adjust = std::function<void(LocalAutomation&, const fs::path&)>;
    const Adjust cancelAtSecond = [this](LocalAutomation&, const fs::path&) {
        onFileStarted = [this](const fs::path& file) {
            if (file.parent_path().filename() == "sub1") flag->cancel();
        };
    };
    // A folder where the ledger's lock should be fails the first file's ledger update, blocking the rest.
    const Adjust ledgerFails = [this](LocalAutomation& engine, const fs::path&) {
        onFileStarted = {};
        fs::create_directories(engine.directory / "watch-ledger-v1.json.lock");
    };
    for (const auto& [stop, reached] : {std::pair{cancelAtSecond, 2}, std::pair{ledgerFails, 1}}) {
        const Outcome sequential = run(oneAtATime, folderBatch, stop);
        const Outcome ahead = run(Limits{4, ample}, folderBatch, stop);
        EXPECT_EQ(ahead, sequential);
        for (int i = reached; i < 6; ++i) EXPECT_FALSE(ahead.files.contains("/out/sub" + std::to_string(i))) << ahead;
    }
}

// A stand-in for the pipeline that notes which files were started ahead of their turn, and holds every
// file in a long encode until the test lets it end; files for which `deaf` is true pay no heed to
// cancellation meanwhile, the others end with it.
struct SlowEncodes {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::set<std::string> aheadOfTurn;
    std::set<std::string> inEncode;

    static LocalAutomation::FileProcessor processor(const std::shared_ptr<SlowEncodes>& encodes,
                                                    std::function<bool(const fs::path&)> deaf) {
        return [encodes, deaf](const fs::path& source, const Preset&, const ProcessingOptions&, const fs::path&,
                               const CancellationFlag& cancellation, const OutputNamingContext&,
                               const std::vector<std::string>&, const std::function<void()>& beforeFirstWrite) {
            std::unique_lock guard(encodes->lock);
            if (beforeFirstWrite) encodes->aheadOfTurn.insert(source.filename().string());
            encodes->inEncode.insert(source.filename().string());
            encodes->changed.notify_all();
            const bool listens = !deaf(source);
            // The flag has no way to wake us: look at it now and then, as an encoder's progress hook would.
            while (!encodes->changed.wait_for(guard, std::chrono::milliseconds(10), [&] { return encodes->released; }))
                if (listens && cancellation.isCancelled()) throw CancellationError();
            guard.unlock();
            if (beforeFirstWrite) beforeFirstWrite();
            return std::vector<OutputResult>{};
        };
    }
    void waitUntilInEncode(const std::string& name) {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::minutes(2), [&] { return inEncode.contains(name); }));
    }
    void release() {
        {
            const std::lock_guard guard(lock);
            released = true;
        }
        changed.notify_all();
    }
};

AutomationRequest filesBatch(const fs::path& root, const std::vector<std::string>& names) {
    AutomationRequest request;
    for (const auto& name : names) request.inputs.push_back((root / "in" / name).string());
    request.outputDirectory = (root / "out").string();
    return request;
}

// An animation's frames are all decoded, and a file started ahead holds all its outputs: counted by
// frame, ten frames do not fit a budget that ten stills would fill, so nothing is started beside it.
TEST_F(ReadAheadTest, AnAnimationCountsEveryFrameAgainstTheBudget) {
    const auto encodes = std::make_shared<SlowEncodes>();
    encodes->released = true;
    std::vector<fixtures::GifFrame> frames;
    for (int i = 0; i < 10; ++i) frames.push_back({0, 0, 8, 8, std::vector<std::uint8_t>(64, i % 4)});
    const auto batch = [&](const fs::path& root) {
        testing::writePNG(root / "in/a.png", 64, 64, 1);
        testing::writeFile(root / "in/b.gif", fixtures::gif(8, 8, frames));
        testing::writePNG(root / "in/c.png", 64, 64, 2);
        testing::writePNG(root / "in/d.png", 64, 64, 3);
        return filesBatch(root, {"a.png", "b.gif", "c.png", "d.png"});
    };
    const auto stand = [&](LocalAutomation& engine, const fs::path&) {
        engine.processor = SlowEncodes::processor(encodes, [](const fs::path&) { return true; });
    };
    // A still's estimate is 96 MB, the animation's 960 MB: only the last still goes ahead, beside the
    // third one, once the animation is done.
    run(Limits{3, 500'000'000}, batch, stand);
    EXPECT_EQ(encodes->aheadOfTurn, std::set<std::string>{"d.png"});
    encodes->aheadOfTurn.clear();
    run(Limits{3, 2'000'000'000}, batch, stand);  // room for the animation beside the first still
    EXPECT_EQ(encodes->aheadOfTurn, (std::set<std::string>{"b.gif", "c.png", "d.png"}));
}

// A later input swapped for a FIFO while the batch runs must not hang it: sizing it opens the file
// without blocking and refuses what is not a regular file; the file then fails at its turn.
TEST_F(ReadAheadTest, ALaterInputSwappedForAPipeNeitherHangsNorIsRead) {
    fs::path pipe;
    const auto batch = [&](const fs::path& root) {
        testing::writePNG(root / "in/a.png", 64, 64, 1);
        testing::writePNG(root / "in/b.png", 64, 64, 2);
        pipe = root / "in/b.png";
        return filesBatch(root, {"a.png", "b.png"});
    };
    onFileStarted = [&](const fs::path& file) {
        if (file.filename() != "a.png") return;
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    };
    auto finished = std::async(std::launch::async, [&] { return run(Limits{3, ample}, batch); });
    if (finished.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the run hangs on the pipe";
        platform::FileDescriptor writer(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked open go
    }
    const Outcome outcome = finished.get();
    ASSERT_EQ(outcome.entries.size(), 2u) << outcome;
    EXPECT_NE(outcome.entries[1].find(" 2 ! processing_failed"), std::string::npos) << outcome;
    onFileStarted = {};
}

// Cancelling waits for the file in hand only: later files started ahead, still deep in an encode that
// does not look at the flag, are given up and left to end on their own. A second request to stop
// (giveUp) does not wait for the file in hand either.
TEST_F(ReadAheadTest, CancellingWaitsForNoFileButTheOneInHand) {
    for (const bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "given up" : "cancelled");
        const auto encodes = std::make_shared<SlowEncodes>();
        const fs::path root = temp / (giveUp ? "give-up" : "cancel");
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) testing::writePNG(root / "in" / name, 64, 64, 1);
        LocalAutomation engine;
        engine.directory = root / "data";
        engine.readAhead = Limits{3, ample};
        // With giveUp the file in hand pays no heed to the flag either; otherwise it ends when cancelled.
        engine.processor = SlowEncodes::processor(encodes, [giveUp](const fs::path& source) {
            return giveUp || source.filename() != "a.png";
        });
        CancellationFlag cancellation, stop;
        auto finished = std::async(std::launch::async, [&] {
            return engine.process(filesBatch(root, {"a.png", "b.png", "c.png", "d.png"}), cancellation, {}, &stop);
        });
        encodes->waitUntilInEncode("b.png");
        encodes->waitUntilInEncode("a.png");
        cancellation.cancel();
        if (giveUp) stop.cancel();
        const bool returned = finished.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the run waits for work it threw away";
        encodes->release();
        const AutomationReport report = finished.get();
        ASSERT_EQ(report.files.size(), 4u);
        for (std::size_t i = giveUp ? 0 : 1; i < 4; ++i) EXPECT_EQ(report.files[i].status, Status::cancelled) << i;
    }
}

}  // namespace
}  // namespace mirelo::automation
