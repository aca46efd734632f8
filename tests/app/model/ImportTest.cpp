// Import of files and folders, and job building's records and source facts, over real files.
#include <gtest/gtest.h>

#include <fstream>

#include "ImageFixtures.h"
#include "ModelFixture.h"
#include "mirelo/app/JobBuilder.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::app::testing {
namespace {

using Status = ImageJob::Status;

// Fills the picture with one opaque colour, so a test can tell which picture a thumbnail came from
// by a single pixel. With alpha 255 the premultiplied values equal the plain ones. The orientation
// is only recorded as a property; the pixels are not turned, and 1, the upright default, is left
// out.
Bytes encodedImage(std::int64_t width, std::int64_t height, ImageFormat format, std::int64_t orientation = 1,
                   std::array<std::uint8_t, 3> colour = {200, 100, 50}) {
    Bitmap bitmap(width, height, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    auto pixels = bitmap.mutableData();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = colour[0];
        pixels[i + 1] = colour[1];
        pixels[i + 2] = colour[2];
        pixels[i + 3] = 255;
    }
    PropertyMap properties;
    if (orientation != 1) properties.emplace(std::string(property::orientation), PropertyValue(orientation));
    DecodedImage image{std::move(bitmap), std::move(properties), ImageFormat::png, 1, std::nullopt};
    return ImageCodec::encode(image, format, Quality::balanced, true, "FFFFFF");
}

// A one-page PDF whose page is 200 × 100 points, with a correct cross-reference table.
std::string minimalPDF() {
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    // The byte position of each object, noted just before it is appended. The first is 9, the
    // length of the header line. The objects are numbered from 1, so entry i belongs to object i +
    // 1.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, here 4, because entry 0 is the reserved
    // free one.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a
        // space, the letter, a space and the newline. Dropping the space before the newline would
        // shift each later entry.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // startxref gives the position of the word "xref", from which a reader finds the table and
    // through it the objects.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Runs imports step by step: import queues work in the fake runner, settle carries it out, and a
// test can look at the model or interfere in between. Most of the tests pause the queue first so
// that built jobs stay waiting.
class ImportTest : public ::testing::Test {
protected:
    ModelHarness harness;
    // Must follow the harness, which it is built from and which has to outlive it.
    std::unique_ptr<AppModel> model = harness.makeModel();

    std::filesystem::path png(const std::string& name, std::int64_t w = 20, std::int64_t h = 10) {
        return harness.dir.write(name, encodedImage(w, h, ImageFormat::png));
    }
    // Each call gets a batch id of its own; a test that needs to find its batch again calls
    // importImages directly.
    void import(const std::vector<std::filesystem::path>& urls, std::optional<Preset> preset = std::nullopt) {
        model->importImages(urls, preset, std::nullopt, Uuid::random());
    }
    // Builds without starting anything: the scheduler's tasks stay queued in the fake runner.
    void settle() {
        // One task at a time, with its posted results delivered before the next look at the queue,
        // because a result may queue further work, as a folder scan leads to a build. The bound of
        // 10 ends the loop even if tasks keep queuing others.
        for (int i = 0; i < 10 && !harness.runner->tasks.empty(); ++i) {
            // Moved out and removed before it runs, since a running task may add to the same
            // queue.
            auto task = std::move(harness.runner->tasks.front());
            harness.runner->tasks.pop_front();
            task();
            deliverPosted();
        }
    }
    // Without the pause the scheduler could start the built jobs, and settle would then run their
    // processing as well. The pause belongs to the current model, so a test that replaces the
    // model must call this again.
    void holdProcessing() { model->queueState().setPaused(true); }
};

TEST_F(ImportTest, LooseFilesKeepKnownExtensionsAndReportTheRest) {
    holdProcessing();
    import({});
    EXPECT_FALSE(model->message());

    // The capital extension shows that the match ignores case.
    const auto photo = png("photo.PNG");
    const auto notes = harness.dir.write("notes.txt", "x");
    import({photo, notes});
    // The rejected file is reported at once, before the build has run, and does not stop the
    // accepted one: importing stays true until settle has delivered the job.
    EXPECT_EQ(model->message(), "unsupported_input_format");
    EXPECT_TRUE(model->importing());
    settle();
    EXPECT_FALSE(model->importing());
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].source, photo);

    // Cleared so that the next check sees a new report and not the one left from the mixed import.
    model->setMessage(std::nullopt);
    import({notes});
    EXPECT_EQ(model->message(), "unsupported_input_format");
    EXPECT_FALSE(model->importing());
    // With no file left to build, nothing may be queued and the importing state may not stay on.
    EXPECT_TRUE(harness.runner->tasks.empty());
}

TEST_F(ImportTest, BuiltJobsCarryFactsNumberingAndTheBatchEntry) {
    holdProcessing();
    auto preferences = harness.makePreferences();
    preferences->setOpenOutputFolder(true);
    preferences->setPlaySound(true);
    model->setPreferences(preferences);

    const auto first = png("a.png", 300, 150);
    // Names the same file as a.png, so four paths give three jobs and b.jpg takes sequence number
    // 2, not 3: numbers are given after duplicates are dropped.
    const auto link = harness.dir / "link.png";
    std::filesystem::create_symlink(first, link);
    const auto second = harness.dir.write("b.jpg", encodedImage(40, 30, ImageFormat::jpeg));
    const auto gone = harness.dir.write("gone.jpg", "x");
    const Uuid batch = Uuid::random();
    model->importImages({first, link, second, gone}, std::nullopt, std::nullopt, batch);
    // Removed after the import accepted it but before settle builds it, so the builder meets a
    // missing file. The job is still listed, as failed, instead of silently vanishing.
    std::filesystem::remove(gone);
    settle();

    ASSERT_EQ(model->jobs().size(), 3u);
    const auto& a = model->jobs()[0];
    EXPECT_EQ(a.naming->sequence, 1);
    // The time comes from the harness clock, which does not depend on the real one, so the stamp
    // can be compared exactly.
    EXPECT_EQ(a.naming->timestamp, OutputNamingContext::make(1, harness.clock).timestamp);
    EXPECT_EQ(a.sourceFormat, "PNG");
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 150);
    EXPECT_EQ(a.inputBytes, static_cast<std::int64_t>(std::filesystem::file_size(first)));
    // The record carries no picture: the list reads it from the source for the rows it shows.
    EXPECT_FALSE(a.thumbnail);
    EXPECT_TRUE(a.previewable);
    const auto picture = readThumbnail(a.source);
    ASSERT_TRUE(picture);
    // The picture is scaled to fit a box 96 pixels wide: 300 × 150 times 96/300 gives 96 × 48,
    // with four bytes for each pixel.
    EXPECT_EQ(picture->width, 96);
    EXPECT_EQ(picture->height, 48);
    EXPECT_EQ(picture->rgba.size(), 96u * 48u * 4u);
    EXPECT_TRUE(a.sourceBookmark);
    EXPECT_EQ(a.status, Status::waiting);

    EXPECT_EQ(model->jobs()[1].naming->sequence, 2);
    EXPECT_EQ(model->jobs()[1].sourceFormat, "JPEG");
    EXPECT_EQ(model->jobs()[2].status, Status::failed);
    EXPECT_EQ(model->jobs()[2].error, "image_only");

    ASSERT_EQ(model->queueState().batches().count(batch), 1u);
    const BatchEntry& entry = model->queueState().batches().at(batch);
    EXPECT_TRUE(entry.openFolder);
    EXPECT_TRUE(entry.notify);
    EXPECT_TRUE(entry.sound);
    // Counts the failed job too, so that the batch covers all three listed jobs. The folder,
    // notice and sound flags come from the preferences set above.
    EXPECT_EQ(entry.count, 3);
}

TEST_F(ImportTest, QueuedFilesAreNotQueuedAgainButFinishedOnesAre) {
    holdProcessing();
    const auto photo = png("photo.png");
    import({photo});
    settle();
    import({photo});
    // The first job still waits, so the same file is refused at once, without a build.
    EXPECT_EQ(model->message(), "folder_import_already_queued");
    EXPECT_FALSE(model->importing());
    EXPECT_EQ(model->jobs().size(), 1u);

    // A cancelled job counts as finished and no longer blocks its source. It stays listed, which
    // is why the second import makes two jobs.
    model->cancel(model->jobs()[0].id);
    import({photo});
    settle();
    EXPECT_EQ(model->jobs().size(), 2u);
}

TEST_F(ImportTest, FolderScanSkipsOwnOutputsAndGivesSourceFolderBookmarks) {
    holdProcessing();
    const auto folder = harness.dir / "Trip";
    png("Trip/a.png");
    png("Trip/sub/b.png");
    const auto own = png("Trip/a-small.png");
    harness.dir.write("Trip/readme.txt", "x");
    // Written to the ledger file behind the model's back, so only a model made afterwards knows
    // that a-small.png is an output.
    OutputLedgerStore::inDataDirectory(harness.data()).update([&](WatchLedger& l) { l.recordOutput(own, std::nullopt); });
    auto reloaded = harness.makeModel();
    model.swap(reloaded);
    // The pause was set on the model that has just been swapped out.
    holdProcessing();

    Preset fixed;
    fixed.saveMode = SaveMode::fixed;
    fixed.folderPath = (harness.dir / "out").string();
    // The folder has to exist before a bookmark of it is made.
    std::filesystem::create_directories(harness.dir / "out");
    fixed.folderBookmark = platform::makeBookmark(harness.dir / "out");
    import({folder}, fixed);
    EXPECT_TRUE(model->importing());
    // An optional count: zero means a scan is under way that has found nothing yet, while an empty
    // value, as after settle, means no scan at all.
    EXPECT_EQ(model->queueState().folderScanCount(), 0);
    settle();
    EXPECT_FALSE(model->importing());
    EXPECT_FALSE(model->queueState().folderScanCount());
    // Of the four files in the folder, the recorded output and the text file are left out. The
    // image in the subfolder is found as well.
    ASSERT_EQ(model->jobs().size(), 2u);
    EXPECT_EQ(model->jobs()[0].source.filename(), "a.png");
    EXPECT_EQ(model->jobs()[1].source.filename(), "b.png");
    EXPECT_TRUE(model->jobs()[1].sourceFolderBookmark);
    // The parts begin with the dropped folder's own name, so the tree "Trip/sub" can be rebuilt
    // below the fixed output folder.
    EXPECT_EQ(model->jobs()[1].outputDirectoryParts, (std::vector<std::string>{"Trip", "sub"}));
}

TEST_F(ImportTest, ClearingTheQueueDiscardsAScanAndABuildSilently) {
    png("Trip/a.png");
    import({harness.dir / "Trip"});
    // The scan's task is still in the runner and runs in settle. Its late result must be
    // discarded, with no job and no message.
    model->clearJobs();
    settle();
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_FALSE(model->importing());
    EXPECT_FALSE(model->message());

    import({png("b.png")});
    EXPECT_TRUE(model->importing());
    // The same for a loose file, which needs no scan: here it is the build that finishes too late.
    // Its batch entry must go too, or a batch without jobs would remain.
    model->clearJobs();
    settle();
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_TRUE(model->queueState().batches().empty());
    EXPECT_FALSE(model->importing());
}

TEST_F(ImportTest, CancellingTheFolderScanQueuesNothingAndKeepsTheListedJobs) {
    holdProcessing();
    const auto loose = png("loose.png");
    import({loose});
    settle();
    ASSERT_EQ(model->jobs().size(), 1u);

    png("Trip/a.png");
    png("Trip/b.png");
    int replies = 0;
    // Counts replies to a quit request. Cancelling a scan ends an import, but it must not be
    // answered as if the application were quitting, so the count stays at zero.
    model->setTerminationReply([&] { ++replies; });
    import({harness.dir / "Trip"});
    ASSERT_TRUE(model->importing());
    // Unlike clearJobs, this drops only what the scan would have brought; the loose job listed
    // earlier stays.
    model->cancelFolderScan();
    settle();
    EXPECT_FALSE(model->importing());
    EXPECT_FALSE(model->queueState().folderScanCount());
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].source, loose);
    EXPECT_FALSE(model->message());

    // Without a scan it changes nothing, and the next scan runs as usual.
    model->cancelFolderScan();
    import({harness.dir / "Trip"});
    settle();
    // The loose job and the two images of the folder: the extra cancel left nothing behind that
    // would stop this scan.
    EXPECT_EQ(model->jobs().size(), 3u);
    EXPECT_EQ(replies, 0);
}

TEST_F(ImportTest, AskPresetOpensTheChooserAndCancellingQueuesNothing) {
    holdProcessing();
    Preset ask;
    ask.saveMode = SaveMode::ask;
    const auto photo = png("photo.png");
    import({photo}, ask);
    // The fake picker keeps the callback instead of showing a window; the test answers by calling
    // it with a folder, or with no value to cancel. The import counts as running for as long as
    // the question is open.
    ASSERT_TRUE(harness.picker->pendingFolder);
    EXPECT_EQ(harness.picker->lastPrompt, "Choose Folder");
    EXPECT_TRUE(model->importing());
    import({photo}, ask);  // ignored while the chooser is open
    harness.picker->pendingFolder(std::nullopt);
    EXPECT_FALSE(model->importing());
    EXPECT_FALSE(model->message());
    EXPECT_TRUE(model->jobs().empty());

    import({photo}, ask);
    const auto out = harness.dir / "chosen";
    std::filesystem::create_directories(out);
    harness.picker->pendingFolder(out);
    settle();
    ASSERT_EQ(model->jobs().size(), 1u);
    // The chosen folder becomes the job's output root and is stored with a bookmark.
    EXPECT_EQ(model->jobs()[0].root, out);
    EXPECT_TRUE(model->jobs()[0].rootBookmark);
}

TEST_F(ImportTest, PresetValidationFailureIsShownAndNothingIsQueued) {
    Preset broken;
    broken.outputs.clear();
    import({png("photo.png")}, broken);
    // Validation runs before anything is queued, so the error is there without settle.
    EXPECT_EQ(model->message(), "output_required");
    EXPECT_FALSE(model->importing());
    EXPECT_TRUE(model->jobs().empty());
}

TEST_F(ImportTest, PDFsGetThePresetsPDFFormAndAreInspectedAndDigested) {
    holdProcessing();
    Preset three;
    three.outputs = {OutputSpec(), OutputSpec(), OutputSpec()};
    three.outputs[0].suffix = "-a";
    three.outputs[1].suffix = "-b";
    three.outputs[2].suffix = "-c";
    three.outputs[1].format = OutputFormat::webp;
    const auto pdf = harness.dir.write("doc.pdf", minimalPDF());
    const auto jpeg = harness.dir.write("photo.jpg", encodedImage(8, 8, ImageFormat::jpeg));
    const auto damaged = harness.dir.write("damaged.pdf", "%PDF-1.4 nothing else");
    import({pdf, jpeg, damaged}, three);
    settle();
    ASSERT_EQ(model->jobs().size(), 3u) << model->message().value_or("");
    const auto& doc = model->jobs()[0];
    // The form is chosen per file, not per batch: the JPEG in the same import keeps all three
    // outputs of the preset unchanged.
    EXPECT_EQ(doc.preset, three.pdfPreset());
    EXPECT_EQ(doc.sourceFormat, "PDF");
    // Width and height are the page's size in points, taken from its MediaBox.
    EXPECT_EQ(doc.width, 200);
    EXPECT_EQ(doc.height, 100);
    ASSERT_TRUE(doc.sourceDigest);
    EXPECT_EQ(doc.sourceDigest->size(), 64u);
    EXPECT_EQ(model->jobs()[1].preset, three);
    EXPECT_EQ(model->jobs()[2].status, Status::failed);
    // A match at position 0 means the code starts with "pdf_". A job without an error becomes an
    // empty string, which fails the check too.
    EXPECT_EQ(model->jobs()[2].error.value_or("").rfind("pdf_", 0), 0u);
}

TEST_F(ImportTest, CancelAndQuitRefusesImportsAndLateBatchesArriveCancelled) {
    const auto photo = png("photo.png");
    import({photo});
    // Called while the build still waits in the runner. The batch arrives all the same, but its
    // job is listed as cancelled, so nothing starts during the quit.
    model->finishThenQuit(true);
    settle();
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].status, Status::cancelled);
    import({png("other.png")});
    // Once quitting has begun an import is dropped before it starts; the list keeps its one job.
    EXPECT_FALSE(model->importing());
    EXPECT_EQ(model->jobs().size(), 1u);
}

TEST(SourceFactsTest, OrientationSwapsTheRecordedSizeAndTurnsTheThumbnail) {
    mirelo::testing::TempDir dir;
    const auto file = dir.write("turned.jpg", encodedImage(40, 30, ImageFormat::jpeg, 6));
    const auto source = ImageSource::create(platform::readFile(file));
    ASSERT_TRUE(source);
    // Checked first because a writer that lost the tag would make the size checks below fail for a
    // reason that has nothing to do with probeSource.
    ASSERT_EQ(source->properties(0).count(std::string(property::orientation)), 1u)
        << "the JPEG writer must keep the orientation it was given";
    const SourceFacts facts = probeSource(file);
    // Orientation 6 means a quarter turn, so the stored 40 × 30 is shown as 30 × 40. The thumbnail
    // has the same size because it already fits the box and is not enlarged.
    EXPECT_EQ(facts.width, 30);
    EXPECT_EQ(facts.height, 40);
    ASSERT_TRUE(facts.thumbnail);
    EXPECT_EQ(facts.thumbnail->width, 30);
    EXPECT_EQ(facts.thumbnail->height, 40);
}

TEST(SourceFactsTest, AJPEGThumbnailIsDecodedReducedAndPrefersTheExifThumbnail) {
    mirelo::testing::TempDir dir;
    // The main image is orange; its embedded thumbnail, of the same proportions, is blue.
    const Bytes photo = encodedImage(1600, 800, ImageFormat::jpeg);
    // Both pictures are twice as wide as high and give a 96 × 48 thumbnail, so only the colour
    // tells which one was used.
    const Bytes preview = encodedImage(160, 80, ImageFormat::jpeg, 1, {20, 40, 220});
    const auto withPreview = dir.write("preview.jpg", fixtures::withApp1(photo, fixtures::exifWithThumbnail(preview)));
    const auto plain = dir.write("plain.jpg", photo);
    struct Case {
        std::filesystem::path file;
        std::array<int, 3> colour;
    };
    for (const auto& [file, colour] : std::vector<Case>{{withPreview, {20, 40, 220}}, {plain, {200, 100, 50}}}) {
        SCOPED_TRACE(file.filename().string());
        const SourceFacts facts = probeSource(file);
        // The recorded width is the main image's even when the thumbnail comes from the embedded
        // 160-pixel preview.
        EXPECT_EQ(facts.width, 1600);
        ASSERT_TRUE(facts.thumbnail);
        EXPECT_EQ(facts.thumbnail->width, 96);
        EXPECT_EQ(facts.thumbnail->height, 48);
        // The pixel in row 24, column 48, at four bytes each: (24 * 96 + 48) * 4 = 9408. The
        // tolerance of 12 below allows for JPEG loss, far less than the gap between blue and
        // orange.
        const std::size_t middle = (24 * 96 + 48) * 4;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(facts.thumbnail->rgba[middle + c], colour[c], 12);
    }
}

TEST_F(ImportTest, ChosenImagesGoThroughTheImportAndGIFsCountTheirFrames) {
    holdProcessing();
    model->chooseImages();
    ASSERT_TRUE(harness.picker->pendingImages);
    // A one-pixel, one-frame GIF89a.
    const std::string gifBytes{"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                               "\x21\xf9\x04\x01\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                               "\x02\x02\x44\x01\x00\x3b",
                               43};
    const auto gif = harness.dir.write("still.gif", gifBytes);
    harness.picker->pendingImages({gif});
    settle();
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].sourceFormat, "GIF");
    EXPECT_EQ(model->jobs()[0].sourceFrameCount, 1);

    model->finishThenQuit(false);
    // The fake still holds the callback from the first call, so it is cleared to show that
    // chooseImages opens no chooser once quitting has begun.
    harness.picker->pendingImages = nullptr;
    model->chooseImages();
    EXPECT_FALSE(harness.picker->pendingImages);
}

TEST(SourceFactsTest, UnreadableImagesStayWithoutFactsAndOversizedFilesAreNotRead) {
    mirelo::testing::TempDir dir;
    const SourceFacts garbage = probeSource(dir.write("garbage.png", "not an image at all"));
    EXPECT_EQ(garbage.sourceFormat, "");
    EXPECT_EQ(garbage.width, 0);
    EXPECT_FALSE(garbage.thumbnail);
    // Not being an image is no failure at this level: the facts just stay empty.
    EXPECT_FALSE(garbage.failure);

    const auto big = dir.write("big.png", encodedImage(20, 20, ImageFormat::png));
    // The second argument limits the file size in bytes. Even a tiny PNG is longer than 10, so it
    // is left unread; the next line reads the same file under the default limit.
    EXPECT_EQ(probeSource(big, 10).sourceFormat, "");
    EXPECT_EQ(probeSource(big).sourceFormat, "PNG");
}

TEST(SourceFactsTest, ThumbnailFitsIntoTheBoxAndNeverEnlarges) {
    Bitmap wide(500, 100, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    const auto thumb = makeThumbnail(wide, 1);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 96);
    // 100 * 96 / 500 = 19.2, which becomes 19.
    EXPECT_EQ(thumb->height, 19);
    Bitmap tiny(5, 3, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    const auto small = makeThumbnail(tiny, 8);
    ASSERT_TRUE(small);
    // Orientation 8 is a quarter turn as well, so 5 × 3 becomes 3 × 5. Both sides are below 96,
    // and the picture keeps its size.
    EXPECT_EQ(small->width, 3);
    EXPECT_EQ(small->height, 5);
}

}  // namespace
}  // namespace mirelo::app::testing
