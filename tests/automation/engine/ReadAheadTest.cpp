// Reading ahead through the real pipeline leaves every outcome of one-file-at-a-time processing unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ByteFixtures.h"
#include "TempDir.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/automation/LocalAutomation.h"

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

}  // namespace
}  // namespace mirelo::automation
