// The files the command line shares with other processes: ledger and lock, user defaults, presets.
#include <sys/stat.h>

#include <memory>

#include "CliFixture.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/core/Json.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/platform/UserDefaults.h"

namespace mirelo::testing {
namespace {

namespace fs = std::filesystem;
using SharedState = CliTest;

// Runs the command-line tool as a child process and checks the files it shares with other
// programs: the output ledger with its lock, the stored defaults and the saved presets. Each test
// prepares a file under the temporary home, through the library's own classes or as raw text, then
// starts one or more runs and compares exit status, printed text and what the file holds
// afterwards. The data directory lies inside that temporary home, so the test and the child see
// the same files. This helper gives text the byte form in which the defaults hold encoded options.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(SharedState, ConcurrentRunsLoseNoLedgerEntryAndKeepThePrivateLock) {
    std::vector<std::string> first{"process", "--output-dir", path("out")};
    std::vector<std::string> second = first;
    // Folders and file names differ between the two sets, from a/one-0 to b/two-11, so no output
    // of one run can collide with an output of the other.
    for (int i = 0; i < 12; ++i) {
        first.push_back(image("a/one-" + std::to_string(i) + ".png", i).string());
        second.push_back(image("b/two-" + std::to_string(i) + ".png", i + 50).string());
    }
    // Both children are started before either is waited for. Waiting for the first before starting
    // the second would leave no overlap on the ledger.
    ChildProcess one(mireloExecutable(), first, user, temp.path());
    ChildProcess two(mireloExecutable(), second, user, temp.path());
    const auto resultOne = one.wait();
    const auto resultTwo = two.wait();
    ASSERT_EQ(resultOne.status, 0) << resultOne.out << resultOne.err;
    ASSERT_EQ(resultTwo.status, 0) << resultTwo.out << resultTwo.err;

    const WatchLedger ledger = app::OutputLedgerStore::inDataDirectory(user.dataDirectory()).load();
    // 12 outputs from each run. A run that saved over the other's entries would leave fewer than
    // 24.
    EXPECT_EQ(ledger.outputs.size(), 24u);
    for (const auto& line : lines(resultOne.out + resultTwo.out)) {
        // The output path is the text after the last tab: "completed\tin.png\tout.png" gives
        // "out.png". A line without a tab is checked whole, because npos + 1 wraps to 0.
        const std::string output = line.substr(line.rfind('\t') + 1);
        EXPECT_TRUE(ledger.isGeneratedOutput(output)) << output;
    }
    // The lock file must still exist after both runs have ended. The mask 0777 drops the file type
    // bits, leaving read and write for the owner alone.
    struct stat info {};
    ASSERT_EQ(::stat((user.dataDirectory() / "watch-ledger-v1.json.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The values go in with the wrong type or out of range, and a single run must leave usable ones
// behind. The same defaults object is read again afterwards, so it has to see what the child
// wrote.
TEST_F(SharedState, PreferencesAreReadCoercedAndWrittenBack) {
    const platform::UserDefaults defaults(user.defaultsFile());
    defaults.set("quickWindowCloseDelay", std::int64_t{0});
    defaults.set("notifyOnComplete", std::string("no"));
    defaults.set("playSound", std::int64_t{1});
    defaults.set("concurrency", std::string("3"));
    defaults.set("language", std::string("xx"));
    defaults.set("processingOptions",
                 bytes(R"({"collision":"skip","keepMetadata":false,"matteHex":"000000","allowUpscale":true,"resizeFit":"inside"})"));

    // A dry run prints its plan as JSON, which shows the options in force. It still writes the
    // corrected preferences back.
    const auto result = run({"process", "--dry-run", "--output-dir", path("out"), image("a.png").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto plan = json::parse(result.out);
    EXPECT_EQ(plan["allowUpscale"], true);
    EXPECT_EQ(plan["resizeFit"], "inside");

    // The stored 0 is raised to 1.
    EXPECT_EQ(defaults.object("quickWindowCloseDelay"), platform::DefaultsValue(std::int64_t{1}));
    // The text "no" is not read as false: the setting ends up true.
    EXPECT_EQ(defaults.object("notifyOnComplete"), platform::DefaultsValue(true));
    EXPECT_EQ(defaults.object("playSound"), platform::DefaultsValue(true));
    EXPECT_EQ(defaults.object("concurrency"), platform::DefaultsValue(std::int64_t{3}));
    // This test never sets the key, so the run itself must have stored it.
    EXPECT_EQ(defaults.object("showStatusItem"), platform::DefaultsValue(true));
    // An unknown language is kept as it was, not replaced.
    EXPECT_EQ(defaults.object("language"), platform::DefaultsValue(std::string("xx")));

    // Options that do not decode leave the defaults in force and stay stored as they were.
    defaults.set("processingOptions", bytes("{broken"));
    // The image from the first run is still there. Both values below differ from the options
    // stored earlier, so a leftover of those would show.
    const auto fallback = json::parse(run({"process", "--dry-run", "--output-dir", path("out"), path("a.png")}).out);
    EXPECT_EQ(fallback["allowUpscale"], false);
    EXPECT_EQ(fallback["resizeFit"], "cover");
    EXPECT_EQ(defaults.data("processingOptions"), bytes("{broken"));
}

TEST_F(SharedState, SavedPresetsAreListedAndRun) {
    PresetDocument document;
    Preset web;
    // A fixed id lets the listing be compared exactly. The run further down passes it in lower
    // case, so the lookup must ignore case.
    web.id = Uuid::fromString("5E1F0C2A-1111-4222-8333-444455556666");
    web.name = "Web";
    web.useSubfolder = true;
    web.outputs = {OutputSpec(), OutputSpec()};
    web.outputs[0].format = OutputFormat::webp;
    web.outputs[1].format = OutputFormat::jpeg;
    web.outputs[1].suffix = "-small";
    // Only the width is given, 32; the two absent values stay out of the resize.
    web.outputs[1].resize = {ResizeMode::width, 32, std::nullopt, std::nullopt};
    document.presets.push_back(web);
    document.save(user.dataDirectory() / "presets-v1.json");

    const auto listed = run({"presets"});
    EXPECT_EQ(listed.status, 0);
    const auto presets = json::parse(listed.out);
    // The built-in preset is listed ahead of the saved one, which makes two.
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0]["name"], "Default");
    EXPECT_EQ(presets[1]["id"], "5E1F0C2A-1111-4222-8333-444455556666");
    EXPECT_EQ(run({"presets", "--json"}).out, listed.out);

    const auto result = run({"process", "--json", "--preset", "5e1f0c2a-1111-4222-8333-444455556666", "--output-dir",
                             path("out"), image("a.png").string()});
    ASSERT_EQ(result.status, 0) << result.out;
    const auto entry = json::parse(result.out)["files"][0];
    // One input gives one file entry holding both outputs in the preset's order. The suffix goes
    // before the extension, and the jpeg format is written with the extension .jpg.
    ASSERT_EQ(entry["outputs"].size(), 2u);
    // The preset's subfolder is not used: outputs go to the requested folder itself.
    EXPECT_EQ(entry["outputs"][0]["path"], path("out/a.webp"));
    EXPECT_EQ(entry["outputs"][1]["path"], path("out/a-small.jpg"));
    EXPECT_EQ(entry["outputs"][1]["format"], "jpeg");

    // A format override has no single output to apply to here, since the preset has two. The run
    // ends with status 2, where unreadable documents give 1.
    const auto twoOutputs = run({"process", "--format", "png", "--preset", "5E1F0C2A-1111-4222-8333-444455556666",
                                 "--output-dir", path("out"), path("a.png")});
    EXPECT_EQ(twoOutputs.status, 2);
    EXPECT_EQ(twoOutputs.err, "Choose the saved outputs or override the format of a single-output preset.\n");
}

TEST_F(SharedState, DamagedDocumentsAreReportedAndNothingIsWritten) {
    const auto input = image("a.png");
    fs::create_directories(user.dataDirectory());
    // The text stops after the first key, so it cannot be parsed. The path is the data
    // directory's, written relative to the temporary folder.
    temp.write("home/.local/share/mirelo/presets-v1.json", "{\"schemaVersion\":");
    const auto listed = run({"presets"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(json::parse(listed.out)["issue"]["code"], "preset_load_error");

    // This is the built-in preset's id. Even that one cannot be used while the document is
    // unreadable, and the run stops before it creates the output folder.
    const auto named = run({"process", "--preset", "00000000-0000-0000-0000-000000000001", "--output-dir",
                            path("out"), input.string()});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "Mirelo could not read the saved presets. (" +
                             (user.dataDirectory() / "presets-v1.json").string() + ")\n");
    EXPECT_FALSE(fs::exists(temp / "out"));
    // Without a preset id the document is never read.
    EXPECT_EQ(run({"process", "--output-dir", path("out"), input.string()}).status, 0);

    // Valid JSON, but an array is not accepted as a ledger. The run must refuse it before
    // producing output and leave the two characters in place, not start a fresh ledger over them.
    temp.write("home/.local/share/mirelo/watch-ledger-v1.json", "[]");
    const auto ledger = run({"process", "--output-dir", path("out2"), input.string()});
    EXPECT_EQ(ledger.status, 1);
    EXPECT_EQ(ledger.err, "Cannot read Mirelo's output history. (" +
                              (user.dataDirectory() / "watch-ledger-v1.json").string() + ")\n");
    EXPECT_FALSE(fs::exists(temp / "out2"));
    EXPECT_EQ(readText(user.dataDirectory() / "watch-ledger-v1.json"), "[]");
}

TEST_F(SharedState, ALedgerThatCannotBeSavedBlocksTheRestOfTheBatch) {
    // A directory in the lock file's place keeps the ledger from being saved.
    fs::create_directories(user.dataDirectory() / "watch-ledger-v1.json.lock");
    const auto a = image("a.png"), b = image("b.png", 1);
    const auto result = run({"process", "--output-dir", path("out"), a.string(), b.string()});
    EXPECT_EQ(result.status, 1);
    // The first image is already written when saving fails, so it stays completed. The second is
    // blocked without an output, and the last line gives the reason for the whole batch with the
    // ledger's path.
    EXPECT_EQ(lines(result.out), (std::vector<std::string>{"completed\t" + a.string() + "\t" + path("out/a.png"),
                                                           "blocked\t" + b.string() + "\tCannot save Mirelo's output history.",
                                                           "Cannot save Mirelo's output history. (" +
                                                               (user.dataDirectory() / "watch-ledger-v1.json").string() + ")"}));
    EXPECT_FALSE(fs::exists(temp / "out/b.png"));
}

}  // namespace
}  // namespace mirelo::testing
