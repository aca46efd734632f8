// Start-up load of the three files, and the preset document operations.
#include <gtest/gtest.h>

#include <fstream>

#include "ModelFixture.h"

namespace mirelo::app::testing {
namespace {

// Gives the preset a new id and leaves all but the name at its defaults, so a test that saves it
// adds a preset beside the base instead of changing one.
Preset named(std::string name) {
    Preset preset;
    preset.id = Uuid::random();
    preset.name = std::move(name);
    return preset;
}

// Each test puts its files into the data folder first and calls makeModel afterwards, because the
// files are loaded while the model is being made; a file written later would not be seen by that
// load.
class StartUpTest : public ::testing::Test {
protected:
    ModelHarness harness;
    // Creates the data folder itself, as the harness does not. Binary mode keeps the bytes exactly
    // as given, which the later comparisons of untouched files rely on.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(harness.data());
        std::ofstream(harness.data() / name, std::ios::binary) << text;
    }
};

TEST_F(StartUpTest, AFreshDirectoryGivesDefaultsAndWritesNothing) {
    auto model = harness.makeModel();
    EXPECT_TRUE(model->ready());
    EXPECT_EQ(model->document().presets.size(), 1u);
    EXPECT_EQ(model->preset().id, Preset::baseID);
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_EQ(model->ledger(), WatchLedger());
    EXPECT_FALSE(model->storageError());
    EXPECT_FALSE(model->queueStorageFailed());
    EXPECT_FALSE(model->message());
    // Not even the data folder may appear: loading from nothing must not create it, and the first
    // real save does.
    EXPECT_FALSE(std::filesystem::exists(harness.data()));
    EXPECT_EQ(model->documentURL(), harness.data() / "presets-v1.json");
}

TEST_F(StartUpTest, DamagedDocumentAndLedgerAreLeftAloneAndTheLastMessageWins) {
    write("presets-v1.json", "{broken");
    write("watch-ledger-v1.json", "[1,2");
    auto model = harness.makeModel();
    EXPECT_TRUE(model->storageError());
    EXPECT_FALSE(model->queueStorageFailed());
    // Both files fail to load but there is one message slot, so the ledger's error replaces the
    // document's. The queue flag stays false because no journal was damaged.
    EXPECT_EQ(model->message(), "watch_storage_error");
    EXPECT_EQ(model->document().presets.size(), 1u);

    // Nothing may overwrite them in this state.
    EXPECT_THROW(model->commitDocument(model->document()), ProcessingError);
    // select reports its failure through the message, where commitDocument throws. The text
    // changes from the ledger's error to the document's.
    model->select(Uuid::random());
    EXPECT_EQ(model->message(), "preset_load_error");
    // Each of these calls could lead to a write or a new batch. The import ends at once, and the
    // comparisons below show that both damaged files keep their bytes, so they can still be
    // rescued by hand.
    model->updateLedger([](WatchLedger& l) { l.outputs["/x"] = FileStamp{}; });
    model->importImages({harness.dir.write("a.jpg", "x")}, std::nullopt, std::nullopt, Uuid::random());
    EXPECT_FALSE(model->importing());
    EXPECT_EQ(mirelo::testing::readText(harness.data() / "presets-v1.json"), "{broken");
    EXPECT_EQ(mirelo::testing::readText(harness.data() / "watch-ledger-v1.json"), "[1,2");

    // The model stays usable: jobs can still be queued and run.
    model->setJobs({waitingJob(harness.dir / "a.jpg", Uuid::random())});
    // setJobs only lists the job; schedule hands it to the fake runner and runAll carries it out.
    model->schedule();
    harness.runner->runAll();
    EXPECT_EQ(model->jobs()[0].status, ImageJob::Status::completed);
}

TEST_F(StartUpTest, EnabledWatchRulesWaitForResumeAndSavedBytesCanBeNegative) {
    PresetDocument document;
    WatchRule on1, on2, off;
    // All three rules get the same folder and a placeholder bookmark so that save accepts them.
    // Apart from their ids they then differ only in the enabled flag, which must decide who waits
    // for resume.
    for (auto* rule : {&on1, &on2, &off}) {
        rule->folderPath = harness.dir.path().string();
        rule->bookmark = Bytes{1};
    }
    off.enabled = false;
    document.watches = {on1, on2, off};
    ASSERT_NO_THROW(document.save(harness.data() / "presets-v1.json")) << "valid watch rules must be stored";
    auto model = harness.makeModel();
    EXPECT_EQ(model->watchState().watchNeedsResume(), (std::set<Uuid>{on1.id, on2.id}));

    ImageJob done = waitingJob("/a.jpg", Uuid::random());
    done.status = ImageJob::Status::completed;
    done.inputBytes = 1000;
    done.results = {OutputResult{Uuid::random(), OutputResult::Status::completed,
                                 ProcessedOutput{"/o.jpg", ImageFormat::jpeg, 1500, 1, 1, false, false}, std::nullopt}};
    ImageJob waiting = waitingJob("/b.jpg", Uuid::random());
    waiting.needsResume = true;
    model->setJobs({done, waiting});
    // The completed job turned 1000 bytes into 1500, so it saved 1000 - 1500 = -500. The result
    // must stay signed and not stop at zero; the waiting job adds nothing to the sum or to
    // completed().
    EXPECT_EQ(model->savedBytes(), -500);
    EXPECT_EQ(model->completed().size(), 1u);
}

class PresetOperationsTest : public ::testing::Test {
protected:
    ModelHarness harness;
    // Declared after the harness because it is built from it; members are destroyed in reverse
    // order, so the model also goes before the harness it uses.
    std::unique_ptr<AppModel> model = harness.makeModel();

    // The pointer leads into the model's own document and is null for an unknown id. Tests copy
    // the preset out before they save again, since a save may replace what it points to.
    const Preset* find(const Uuid& id) const {
        for (const auto& p : model->document().presets)
            if (p.id == id) return &p;
        return nullptr;
    }
};

TEST_F(PresetOperationsTest, NamesAreTrimmedAndLimitedToTenCharacters) {
    // The limit applies after trimming and counts characters, not bytes: "  abcdefghij  " is 14
    // characters long but 10 once trimmed, and the accepted Japanese name has 10 characters in 30
    // bytes of UTF-8. The rejected one has 11.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"  abc  ", "abc"},
        {"  abcdefghij  ", "abcdefghij"},
        {"abcdefghijk", std::nullopt},
        {"日本語のプリセット名前", std::nullopt},
        {"日本語のプリセット名", "日本語のプリセット名"},
    };
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        Preset preset = named(given);
        if (stored) {
            model->savePresets({preset});
            ASSERT_TRUE(find(preset.id));
            EXPECT_EQ(find(preset.id)->name, *stored);
            // A new preset's first save counts as a change too, so it is stored one revision above
            // the one passed in.
            EXPECT_EQ(find(preset.id)->revision, preset.revision + 1);
        } else {
            try {
                model->savePresets({preset});
                ADD_FAILURE() << "accepted";
            } catch (const ProcessingError& error) {
                EXPECT_EQ(error.code(), "preset_name_too_long");
            }
            EXPECT_FALSE(find(preset.id));
        }
    }
}

TEST_F(PresetOperationsTest, RevisionRisesOnlyForChangedPresetsAndAFailureStoresNothing) {
    Preset base = model->document().presets.front();
    base.name = "Ignored";
    base.subfolderName = " out ";
    model->savePresets({base});
    const Preset stored = *find(Preset::baseID);
    // The base preset has no name of its own: the one given is dropped without an error, while the
    // subfolder is trimmed and kept. That change takes the revision from 1 to 2.
    EXPECT_EQ(stored.name, "");
    EXPECT_EQ(stored.subfolderName, "out");
    EXPECT_EQ(stored.revision, 2);

    // Saving what is already stored is no change, so the revision stays at 2.
    model->savePresets({stored});
    EXPECT_EQ(find(Preset::baseID)->revision, 2);
    EXPECT_TRUE(std::filesystem::exists(model->documentURL()));

    Preset good = named("Good");
    Preset bad = named("Bad");
    bad.outputs.clear();
    // The valid preset comes first on purpose: a save that stored presets one by one would have
    // kept it before reaching the bad one. Neither the memory nor the file may hold it.
    EXPECT_THROW(model->savePresets({good, bad}), ProcessingError);
    EXPECT_FALSE(find(good.id));
    EXPECT_EQ(PresetDocument::load(model->documentURL()).presets.size(), 1u);
}

TEST_F(PresetOperationsTest, CopyToBaseTakesOneOutputAndTheRevisionNeverFalls) {
    Preset base = model->document().presets.front();
    // Quality alternates between detailed and compact, so each of the four saves is a change and
    // the revision climbs from 1 to 5. Reading the base back each time keeps the local copy
    // current.
    for (int i = 0; i < 4; ++i) {
        base.quality = i % 2 ? Quality::compact : Quality::detailed;
        model->savePresets({base});
        base = *find(Preset::baseID);
    }
    ASSERT_EQ(base.revision, 5);

    Preset source = named("Web");
    source.quality = Quality::smallest;
    source.saveMode = SaveMode::ask;
    source.outputs = {OutputSpec(), OutputSpec(), OutputSpec()};
    source.outputs[0].suffix = "-a";
    source.outputs[1].suffix = "-b";
    source.outputs[1].format = OutputFormat::webp;
    source.outputs[2].suffix = "-c";
    model->savePresets({source});
    model->select(source.id);
    source = *find(source.id);
    // The source is at revision 2, below the base's 5, so taking the source's revision along would
    // make the base's fall.
    ASSERT_EQ(source.revision, 2);

    // This id matches none of the source's outputs, so nothing is copied: the revision stays at 5
    // and the selection stays on the source.
    model->copyToBase(source, Uuid::random());
    EXPECT_EQ(find(Preset::baseID)->revision, 5);
    EXPECT_EQ(model->document().selectedID, source.id);

    model->copyToBase(source, source.outputs[1].id);
    const Preset copied = *find(Preset::baseID);
    EXPECT_EQ(copied.outputs, std::vector<OutputSpec>{source.outputs[1]});
    EXPECT_EQ(copied.quality, Quality::smallest);
    EXPECT_EQ(copied.saveMode, SaveMode::ask);
    EXPECT_EQ(copied.name, "");
    // Counts on from the base's own 5, not from the source's 2. The copy also leaves the base
    // without a name and selects it.
    EXPECT_EQ(copied.revision, 6);
    EXPECT_EQ(model->document().selectedID, Preset::baseID);
}

TEST_F(PresetOperationsTest, SelectingWritesOnlyOnChangeAndReportsFailures) {
    // The base is already selected in a fresh document, so there is no change to save and no file
    // appears.
    model->select(Preset::baseID);
    EXPECT_FALSE(std::filesystem::exists(model->documentURL()));
    model->select(Uuid::random());
    EXPECT_TRUE(model->message());
    EXPECT_EQ(model->document().selectedID, Preset::baseID);

    Preset other = named("Other");
    model->savePresets({other});
    model->select(other.id);
    EXPECT_EQ(model->preset().id, other.id);
    // The deleted preset was the selected one, so the selection has to move to one that still
    // exists. The base is that fallback and cannot be deleted itself.
    model->deletePreset(other.id, Preset::baseID);
    EXPECT_EQ(model->preset().id, Preset::baseID);
    EXPECT_THROW(model->deletePreset(Preset::baseID, other.id), ProcessingError);
}

}  // namespace
}  // namespace mirelo::app::testing
