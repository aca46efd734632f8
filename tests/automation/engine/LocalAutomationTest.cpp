// Preparation and the report rules of the engine, with a scripted processor in place of the pipeline.
#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/automation/LocalAutomation.h"

namespace mirelo::automation {
namespace {

namespace fs = std::filesystem;
using Status = AutomationReport::File::Status;

// One record per processor run. The processor lambda appends it before the script runs, so inside
// a script calls.size() is the number of the current file, counted from 1.
struct Call {
    fs::path source;
    std::int64_t sequence;
    std::vector<std::string> parts;
};

// The processor lambda and most scripts capture this, so they work on the members of the one
// fixture that gtest builds for each test. A cancelled flag or a recorded call therefore does not
// carry over into the next test.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        // The folder is only named here, not created, so a test can check that an operation left
        // the disk untouched.
        engine.directory = temp / "data";
        engine.processor = [this](const fs::path& source, const Preset& preset, const ProcessingOptions&,
                                  const fs::path& root, const CancellationFlag& flag,
                                  const OutputNamingContext& naming, const std::vector<std::string>& parts,
                                  const std::function<void()>& beforeFirstWrite) {
            // The hook may be an empty std::function, and calling an empty one throws
            // std::bad_function_call. It runs before the call is recorded, so a hook that throws
            // leaves no entry in calls.
            if (beforeFirstWrite) beforeFirstWrite();
            calls.push_back({source, naming.sequence, parts});
            if (script) return script(source, preset, root, flag);
            return writeAll(source, preset, root);
        };
    }

    // One completed result per output, each a real file named after its position.
    std::vector<OutputResult> writeAll(const fs::path& source, const Preset& preset, const fs::path& root) {
        std::vector<OutputResult> results;
        // Files of one run may share a root; create_directories accepts a folder that already
        // exists.
        fs::create_directories(root);
        for (std::size_t i = 0; i < preset.outputs.size(); ++i) {
            // The index keeps outputs of one source apart: a.png with two outputs gives a-0.png
            // and a-1.png. The folder is not part of the name, so two sources with the same stem
            // and root would overwrite each other.
            const fs::path file = root / (source.stem().string() + "-" + std::to_string(i) + ".png");
            // The temporary stream closes at the end of this statement, so the file is complete on
            // disk before its result is added.
            std::ofstream(file) << "out";
            results.push_back({preset.outputs[i].id, OutputResult::Status::completed,
                               ProcessedOutput{file, ImageFormat::png, 3, 1, 1, false, false}, std::nullopt});
        }
        return results;
    }

    // The content is five bytes of plain text, which is where the expected inputBytes of 5 comes
    // from. It need not be a real image because the scripted processor never decodes it.
    fs::path input(const std::string& name) { return temp.write("in/" + name, "image"); }

    // Sets only the inputs and the output folder. Preset, format and quality stay unset, so tests
    // that use it as it is exercise the defaults.
    AutomationRequest request(std::vector<std::string> inputs) {
        AutomationRequest made;
        made.inputs = std::move(inputs);
        made.outputDirectory = (temp / "out").string();
        return made;
    }

    // Declared first and so destroyed last, after the engine and the callbacks that hold paths
    // inside it.
    testing::TempDir temp;
    LocalAutomation engine;
    CancellationFlag flag;
    std::vector<Call> calls;
    // While this is empty the processor falls back to writeAll, so a test sets it only to make
    // some file fail, cancel or return unusual results.
    std::function<std::vector<OutputResult>(const fs::path&, const Preset&, const fs::path&, const CancellationFlag&)>
        script;
};

// Turns an AutomationIssue into "code: message" so one comparison checks both, and gives "none"
// when nothing is thrown. Other exception types pass through and fail the test.
std::string issueMessage(const std::function<void()>& body) {
    try {
        body();
    } catch (const AutomationIssue& issue) {
        return issue.code() + ": " + issue.message();
    }
    return "none";
}

TEST_F(EngineTest, BasicRequestTestRefusesCountsTextsAndQuality) {
    const std::string refused = "invalid_arguments: " + issues::invalidRequest().message();
    const std::string image = input("a.png").string();
    // Each case starts from a fresh valid request with one image and changes one field, so a
    // refusal can only come from that change.
    auto with = [&](auto change) {
        AutomationRequest made = request({image});
        change(made);
        return issueMessage([&] { engine.prepare(made, flag); });
    };
    EXPECT_EQ(with([](auto& r) { r.inputs.clear(); }), refused);
    // assign replaces the image already in the list, so the counts are exact: 256 is accepted and
    // 257 refused. Repeated paths count towards the limit even though preparation later merges
    // them.
    EXPECT_EQ(with([&](auto& r) { r.inputs.assign(257, image); }), refused);
    EXPECT_EQ(with([&](auto& r) { r.inputs.assign(256, image); }), "none");
    EXPECT_EQ(with([](auto& r) { r.inputs.push_back(""); }), refused);
    // The explicit length of 3 keeps the embedded null; built from the literal alone, the string
    // would end after "a" and be an ordinary path.
    EXPECT_EQ(with([](auto& r) { r.inputs.push_back(std::string("a\0b", 3)); }), refused);
    EXPECT_EQ(with([](auto& r) { r.outputDirectory.clear(); }), refused);
    EXPECT_EQ(with([](auto& r) { r.quality = 0; }), refused);
    EXPECT_EQ(with([](auto& r) { r.quality = 6; }), refused);
    EXPECT_EQ(with([](auto& r) { r.quality = 1; }), "none");
    EXPECT_EQ(with([](auto& r) { r.quality = 5; }), "none");
}

TEST_F(EngineTest, PresetsComeFromTheDocumentOnlyWhenNamed) {
    // The damaged document must not matter to the first request, which names no preset and gets a
    // fresh one.
    temp.write("data/presets-v1.json", "{ damaged");
    AutomationRequest made = request({input("a.png").string()});
    const auto fresh = engine.prepare(made, flag);
    EXPECT_EQ(fresh.preset.quality, Quality::balanced);
    ASSERT_EQ(fresh.preset.outputs.size(), 1u);
    EXPECT_EQ(fresh.preset.outputs.front().format, OutputFormat::original);
    EXPECT_FALSE(fresh.preset.useSubfolder);

    // Naming even the built-in preset makes the engine read the document, so the damage now
    // surfaces. Once the file is removed the same ID resolves without it, while an unknown ID is
    // reported as not found.
    made.presetID = Preset::baseID;
    EXPECT_EQ(issueMessage([&] { engine.prepare(made, flag); }),
              "preset_load_error: Mirelo could not read the saved presets.");
    EXPECT_EQ(issueMessage([&] { engine.presets(); }), "preset_load_error: Mirelo could not read the saved presets.");

    fs::remove(temp / "data/presets-v1.json");
    EXPECT_EQ(issueMessage([&] { engine.prepare(made, flag); }), "none");
    made.presetID = Uuid::random();
    EXPECT_EQ(issueMessage([&] { engine.prepare(made, flag); }),
              "preset_not_found: The selected Mirelo preset was not found.");

    PresetDocument document;
    Preset two;
    two.id = Uuid::random();
    two.name = "Two";
    two.outputs = {OutputSpec(), OutputSpec()};
    two.outputs.back().suffix = "-2";
    document.presets.push_back(two);
    document.save(temp / "data/presets-v1.json");
    made.presetID = two.id;
    // One format cannot say which of the two outputs it is for, so the override is refused rather
    // than applied to both.
    made.format = OutputFormat::webp;
    EXPECT_EQ(issueMessage([&] { engine.prepare(made, flag); }),
              "invalid_arguments: Choose the saved outputs or override the format of a single-output preset.");
    const auto listed = engine.presets();
    // Only "Two" was pushed, yet the list has two entries: the default preset comes first and
    // stays the selected one.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Default");
    EXPECT_TRUE(listed[0].selected);
    EXPECT_EQ(listed[1].name, "Two");
    EXPECT_FALSE(listed[1].selected);
}

TEST_F(EngineTest, InputsAreSortedIntoFilesFoldersAndRefusals) {
    const fs::path image = input("a.png");
    const fs::path upper = input("B.JPG");
    temp.write("in/notes.txt", "text");
    fs::create_symlink(image, temp / "in/link.png");
    temp.write("tree/inner/c.webp", "x");
    // A second spelling of a.png. It must collapse into the first, so the seven inputs end as
    // three files, three refusals and one dropped duplicate.
    const std::string twice = (temp / "in/./a.png").string();
    const auto batch = engine.prepare(request({image.string(), twice, (temp / "missing.png").string(),
                                               (temp / "in/notes.txt").string(), (temp / "in/link.png").string(),
                                               upper.string(), (temp / "tree").string()}),
                                      flag);
    // Files found in a folder come before those named directly, even though the folder was the
    // last input.
    EXPECT_EQ(batch.selection.files,
              (std::vector<fs::path>{temp / "tree/inner/c.webp", image, upper}));
    // Refusals keep the order of the request. A missing path counts as failed, an unsupported one
    // only as skipped.
    ASSERT_EQ(batch.rejected.size(), 3u);
    EXPECT_EQ(batch.rejected[0].status, Status::failed);
    EXPECT_EQ(batch.rejected[0].issue->code(), "input_unavailable");
    EXPECT_EQ(batch.rejected[1].status, Status::skipped);
    // The link is refused although its target is an accepted image, and it is reported under its
    // own path, not the target's.
    EXPECT_EQ(batch.rejected[2].inputPath, (temp / "in/link.png").string());
    EXPECT_EQ(batch.rejected[2].issue->code(), "unsupported_input");
    // The recorded folders start with the chosen folder's own name, so tree/inner/c.webp gives
    // "tree" and "inner".
    EXPECT_EQ(batch.directories.at(temp / "tree/inner/c.webp"), (std::vector<std::string>{"tree", "inner"}));
    EXPECT_EQ(batch.options.collision, CollisionPolicy::keepBoth);
}

TEST_F(EngineTest, DestinationAndLedgerAreCheckedBeforeInputs) {
    AutomationRequest made = request({input("a.png").string()});
    made.outputDirectory = temp.write("file-not-folder", "x").string();
    EXPECT_EQ(issueMessage([&] { engine.prepare(made, flag); }), "output_not_directory: The output path points to a file.");

    // A nested folder that does not exist yet passes the destination check, so the error that
    // comes back is the ledger's.
    made.outputDirectory = (temp / "not/yet").string();
    temp.write("data/watch-ledger-v1.json", "not json");
    EXPECT_EQ(issueMessage([&] { engine.prepare(made, flag); }),
              "watch_storage_error: Cannot read Mirelo's output history.");
    // With the damaged ledger gone, cancellation is the only reason left for prepare to throw.
    fs::remove(temp / "data/watch-ledger-v1.json");

    flag.cancel();
    EXPECT_THROW(engine.prepare(made, flag), CancellationError);
}

TEST_F(EngineTest, PreviewListsFormatsAndWritesNothing) {
    Preset preset;
    const auto plan = engine.preview(request({input("a.jpg").string(), input("doc.PDF").string()}), flag);
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].formats, (std::vector<std::string>{"original"}));
    // The extension is matched without regard to case, and a PDF is listed as "pdf" where an image
    // under the same preset says "original".
    EXPECT_EQ(plan.files[1].formats, (std::vector<std::string>{"pdf"}));
    EXPECT_EQ(plan.files[0].outputDirectory, (temp / "out").string());
    EXPECT_EQ(plan.quality, 3);
    EXPECT_TRUE(calls.empty());
    // Neither folder was created by the fixture, so finding one here would mean the preview itself
    // wrote to disk.
    EXPECT_FALSE(fs::exists(temp / "out"));
    EXPECT_FALSE(fs::exists(temp / "data"));
}

TEST_F(EngineTest, NoFilesGivesNoSupportedFilesUnlessAnInputWasUnreadable) {
    temp.write("empty/readme.txt", "x");
    auto report = engine.process(request({(temp / "empty").string(), temp.write("n.txt", "x").string()}), flag);
    // The folder without usable files adds no entry of its own; only the text file named directly
    // is listed, as a refusal.
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.issue, issues::noSupportedFiles());
    EXPECT_FALSE(report.succeeded());

    report = engine.process(request({temp.write("n.txt", "x").string(), (temp / "gone.png").string()}), flag);
    // The missing file already carries its own failure, so the report gets no general issue, but
    // it still does not count as a success.
    EXPECT_FALSE(report.issue);
    EXPECT_FALSE(report.succeeded());
}

TEST_F(EngineTest, EveryOutputOfAMultiOutputPresetIsReportedAndRecorded) {
    PresetDocument document;
    Preset two;
    two.id = Uuid::random();
    two.name = "Two";
    two.outputs = {OutputSpec(), OutputSpec()};
    two.outputs.back().suffix = "-2";
    document.presets.push_back(two);
    document.save(temp / "data/presets-v1.json");
    AutomationRequest made = request({input("a.png").string()});
    made.presetID = two.id;

    const auto report = engine.process(made, flag);
    ASSERT_EQ(report.files.size(), 1u);
    ASSERT_TRUE(report.files[0].outputs);
    ASSERT_EQ(report.files[0].outputs->size(), 2u);
    // A new store reads the ledger back from disk, so this proves the outputs were saved and not
    // just held in memory.
    const WatchLedger ledger = app::OutputLedgerStore::inDataDirectory(engine.directory).load();
    for (const auto& output : *report.files[0].outputs) EXPECT_TRUE(ledger.isGeneratedOutput(output.path));
    EXPECT_TRUE(report.succeeded());

    const auto single = engine.process(request({input("b.png").string()}), flag);
    // With a single output the list stays unset and the path is found in outputPath instead.
    EXPECT_FALSE(single.files[0].outputs);
    EXPECT_TRUE(app::OutputLedgerStore::inDataDirectory(engine.directory).load().isGeneratedOutput(*single.files[0].outputPath));
}

TEST_F(EngineTest, FailuresStayWithTheirFileAndSequencesKeepPositions) {
    script = [this](const fs::path& source, const Preset& preset, const fs::path& root, const CancellationFlag&) {
        // The current call is already counted: the first file throws, the second returns no
        // results and the third is written normally.
        if (calls.size() == 1) throw CodecError::invalidInput();
        if (calls.size() == 2) return std::vector<OutputResult>{};
        return writeAll(source, preset, root);
    };
    const auto report = engine.process(request({input("a.png").string(), input("b.png").string(), input("c.png").string()}), flag);
    ASSERT_EQ(calls.size(), 3u);
    // The sequence follows the position in the request, so the third file gets 3 although the two
    // before it produced nothing.
    EXPECT_EQ(calls[2].sequence, 3);
    EXPECT_EQ(report.files[0].status, Status::failed);
    EXPECT_EQ(report.files[0].issue->code(), "processing_failed");
    EXPECT_EQ(report.files[0].issue->message(), CodecError::invalidInput().errorDescription());
    EXPECT_FALSE(report.files[0].outputPath);
    // An empty result list is treated as a failure, not as a file with nothing to do.
    EXPECT_EQ(report.files[1].issue->message(), "The output could not be verified.");
    EXPECT_EQ(report.files[2].status, Status::completed);
    EXPECT_EQ(report.files[2].inputBytes, 5);
}

TEST_F(EngineTest, TheFirstFailedResultStandsForTheFile) {
    script = [this](const fs::path& source, const Preset& preset, const fs::path& root, const CancellationFlag&) {
        auto results = writeAll(source, preset, root);
        // The failed result comes last, behind a completed and a skipped one, so the test shows
        // that a failure outranks both wherever it stands.
        results.push_back({Uuid::random(), OutputResult::Status::skipped, std::nullopt, std::nullopt});
        results.push_back({Uuid::random(), OutputResult::Status::failed, std::nullopt, "Invalid or incomplete image"});
        return results;
    };
    const auto report = engine.process(request({input("a.png").string()}), flag);
    const auto& file = report.files.at(0);
    EXPECT_EQ(file.status, Status::failed);
    EXPECT_EQ(file.issue, issues::processingFailed("Invalid or incomplete image"));
    EXPECT_FALSE(file.outputPath);
    // Of the three results only the completed one has a file, so only it is listed. It is recorded
    // in the ledger even though the source as a whole failed.
    ASSERT_EQ(file.outputs->size(), 1u);
    EXPECT_TRUE(app::OutputLedgerStore::inDataDirectory(engine.directory).load().isGeneratedOutput(file.outputs->front().path));
}

TEST_F(EngineTest, AFailedLedgerUpdateBlocksEveryLaterFile) {
    // A folder where the lock file should be makes every locked update fail, while plain reads work.
    fs::create_directories(temp / "data/watch-ledger-v1.json.lock");
    const auto report = engine.process(request({input("a.png").string(), input("b.png").string(), input("c.png").string()}), flag);
    ASSERT_EQ(report.files.size(), 3u);
    // The first file was already processed when its outputs could not be recorded, so it stays
    // completed; the later files and the report carry the issue.
    EXPECT_EQ(report.files[0].status, Status::completed);
    EXPECT_EQ(report.files[1].status, Status::blocked);
    EXPECT_EQ(report.files[1].issue, issues::ledgerUnsaved());
    // A blocked file never reaches the processor, but its size is still reported.
    EXPECT_EQ(report.files[2].inputBytes, 5);
    EXPECT_EQ(report.issue, issues::ledgerUnsaved());
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EngineTest, CancellingDuringTheSecondFileCancelsTheRestUntouched) {
    script = [this](const fs::path& source, const Preset& preset, const fs::path& root, const CancellationFlag&) {
        if (calls.size() == 2) {
            // The script's own flag parameter is const, so it cancels the fixture's member, the
            // same object that was passed to process.
            flag.cancel();
            throw CancellationError();
        }
        return writeAll(source, preset, root);
    };
    std::vector<std::string> inputs;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) inputs.push_back(input(name).string());
    const auto report = engine.process(request(inputs), flag);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(report.files[0].status, Status::completed);
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(report.files[i].status, Status::cancelled);
    // The second file was started, so its size is known.
    EXPECT_EQ(report.files[1].inputBytes, 5);
    // The whole record is compared: a file never reached holds just its path and status, and a
    // size or issue filled in by mistake would fail the test.
    AutomationReport::File untouched;
    untouched.inputPath = inputs[3];
    untouched.status = Status::cancelled;
    EXPECT_EQ(report.files[3], untouched);
    EXPECT_FALSE(report.issue);
}

}  // namespace
}  // namespace mirelo::automation
