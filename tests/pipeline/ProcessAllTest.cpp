// processAll over image sources: outputs, reports, reuse, cancellation, the source-JPEG rule, orientation
// and the name conflicts.
#include "PipelineFixtures.h"
#include "mirelo/codecs/ImageCodec.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

using namespace pipelinetest;
using Status = OutputResult::Status;
using testing::TempDir;

// Each test gets a new folder, default options and an uncancelled flag. Tests change options in
// place between runs, and run passes whatever they hold at that moment, so a setting stays on for
// later runs in the same test.
class ProcessAll : public ::testing::Test {
protected:
    // The stem of the name comes back in the expected output names: photo.jpg with the suffix "_a"
    // gives photo_a.jpg.
    std::filesystem::path source(const fixtures::Bytes& bytes, std::string_view name = "photo.jpg") {
        return dir.write(name, bytes);
    }
    std::vector<OutputResult> run(const std::filesystem::path& file, const Preset& preset,
                                  ImageProcessor::ProcessAllExtras extras = {}) {
        // No destination folder is passed, so with presetWith the outputs land beside the source,
        // in dir itself.
        return ImageProcessor::processAll(file, preset, options, std::nullopt, flag, naming(), extras);
    }

    TempDir dir;
    ProcessingOptions options;
    CancellationFlag flag;
};

TEST_F(ProcessAll, WritesEveryOutputAndReportsEachTwice) {
    const auto file = source(quadrantJPEG(40, 20));
    const Preset preset = presetWith({output(OutputFormat::jpeg, "_a"), output(OutputFormat::webp, "_b", scale(50)),
                                      output(OutputFormat::avif, "_c")});
    Reports reports;
    const auto results = run(file, preset, {.onResult = reports.handler()});

    ASSERT_EQ(results.size(), 3u);
    // Only the second output is scaled: 50 percent of 40 × 20 is 20 × 10. The extension follows
    // the output format, and JPEG is written as .jpg.
    const std::vector<std::pair<std::string, std::pair<int, int>>> expected{
        {"photo_a.jpg", {40, 20}}, {"photo_b.webp", {20, 10}}, {"photo_c.avif", {40, 20}}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].id, preset.outputs[i].id);
        ASSERT_EQ(results[i].status, Status::completed) << results[i].error.value_or("");
        const ProcessedOutput& out = *results[i].output;
        EXPECT_EQ(out.url, dir / expected[i].first);
        // The reported size must match the file on disk, not an estimate made before the commit.
        EXPECT_EQ(out.bytes, static_cast<std::int64_t>(std::filesystem::file_size(*out.url)));
        EXPECT_EQ(std::pair(static_cast<int>(out.width), static_cast<int>(out.height)), expected[i].second);
        EXPECT_FALSE(out.skipped);
    }
    ASSERT_EQ(reports.seen.size(), 6u);
    // Output i owns reports 2i and 2i + 1, so output 1 has reports 2 and 3. This holds only if one
    // output is finished before the next starts. The final report must equal the returned result
    // in all its fields.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reports.seen[2 * i].status, Status::processing);
        EXPECT_EQ(reports.seen[2 * i + 1], results[i]);
    }
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
}

TEST_F(ProcessAll, ReusesCompletedAndSkippedResultsAndRedoesTheRest) {
    const auto file = source(quadrantJPEG(16, 16));
    const Preset preset = presetWith({output(OutputFormat::jpeg, "_1x"), output(OutputFormat::webp, "_2x"),
                                      output(OutputFormat::webp, "_3x")});
    // The earlier results sit at positions 0 and 1 of previous but belong to outputs 1 and 2, so
    // the test also shows that they are matched by id and not by position.
    OutputResult done{preset.outputs[1].id, Status::completed,
                      ProcessedOutput{dir / "earlier.webp", ImageFormat::webp, 123, 16, 16, false, false}, std::nullopt};
    OutputResult failed{preset.outputs[2].id, Status::failed, std::nullopt, "boom"};
    Reports reports;
    const auto results = run(file, preset, {.previous = {done, failed}, .onResult = reports.handler()});

    ASSERT_EQ(results.size(), 3u);
    // Handed back field for field, including the made-up size of 123 bytes and the path of
    // earlier.webp, which this test never creates. Reuse therefore doesn't depend on the file
    // being there.
    EXPECT_EQ(results[1], done);
    EXPECT_EQ(results[0].status, Status::completed);
    EXPECT_EQ(results[2].status, Status::completed);
    // The reused output is neither reported nor written again.
    for (const OutputResult& seen : reports.seen) EXPECT_NE(seen.id, preset.outputs[1].id);
    // Two reports each for the first output, which had no earlier result, and the third, whose
    // earlier result had failed.
    EXPECT_EQ(reports.seen.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(dir / "photo_2x.webp"));
}

TEST_F(ProcessAll, CancellingDuringTheSecondOutputCancelsTheRest) {
    const auto file = source(quadrantJPEG(16, 16));
    const Preset preset = presetWith({output(OutputFormat::jpeg, "_1"), output(OutputFormat::webp, "_2"),
                                      output(OutputFormat::webp, "_3")});
    std::vector<OutputResult> seen;
    // The handler runs inside processAll, so it can cancel at a known moment: when the second
    // output has been announced but has no result yet.
    const auto results = run(file, preset, {.onResult = [&](const OutputResult& result) {
                                 seen.push_back(result);
                                 if (result.id == preset.outputs[1].id && result.status == Status::processing) flag.cancel();
                             }});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].status, Status::completed);
    // Cancellation after the start ends up in the results as a status of its own. It is neither
    // thrown nor reported as a failure, and the list keeps one entry per output.
    EXPECT_EQ(results[1].status, Status::cancelled);
    EXPECT_EQ(results[2].status, Status::cancelled);
    EXPECT_FALSE(results[2].output);
    // The third met the flag at its first check: only its final result is reported.
    ASSERT_EQ(seen.size(), 5u);
    // The five reports are two for the first output, two for the second and this one for the
    // third.
    EXPECT_EQ(seen[4].id, preset.outputs[2].id);
    EXPECT_EQ(seen[4].status, Status::cancelled);
    // The output finished before the cancellation stays on disk, and the cancelled ones leave
    // neither a file nor a temporary.
    EXPECT_EQ(fileNames(dir.path()), (std::vector<std::string>{"photo.jpg", "photo_1.jpg"}));
}

TEST_F(ProcessAll, KeepsAnUntouchedStillSourceWhenReencodingInItsOwnFormatIsNotSmaller) {
    // One source with the output format that matches it, and the file name expected from the first
    // run. The WebP case asks for the original format, so it also covers a format that is resolved
    // from the source.
    struct Case {
        const char* name;
        fixtures::Bytes bytes;
        OutputFormat format;
        const char* written;
    };
    // Sources that re-encoding at the highest level only grows: a low-quality JPEG, and a flat lossless WebP
    // that the lossy encoder writes several times larger.
    const Case cases[] = {
        {"photo.jpg", quadrantJPEG(64, 64, 1, 20), OutputFormat::jpeg, "photo_out.jpg"},
        {"flat.webp", fixtures::webp(64, 64, [](int, int) { return fixtures::RGBA{40, 90, 160, 255}; }),
         OutputFormat::original, "flat_out.webp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = source(c.bytes, c.name);
        Preset preset = presetWith({output(c.format, "_out")});
        preset.quality = Quality::highest;

        // Keeping the source unchanged needs this setting, since its bytes carry its metadata
        // along. The two runs further down each break one condition and must encode again.
        options.keepMetadata = true;
        auto kept = run(file, preset);
        ASSERT_EQ(kept[0].status, Status::completed) << kept[0].error.value_or("");
        // The output is a byte-for-byte copy of the source under the output's name, not merely a
        // file of the same size.
        EXPECT_EQ(testing::readFile(dir / c.written), c.bytes);
        EXPECT_EQ(kept[0].output->bytes, static_cast<std::int64_t>(c.bytes.size()));

        // Without metadata kept the source would carry what the user asked to drop; resized, it is another image.
        options.keepMetadata = false;
        auto reencoded = run(file, preset);
        ASSERT_EQ(reencoded[0].status, Status::completed);
        // The first run already took the name in c.written and overwriting is off, so the new file
        // has to be found through its reported url.
        EXPECT_NE(testing::readFile(*reencoded[0].output->url), c.bytes);
        // Being larger than the source shows that encoding really grows this image. Without that,
        // the copy in the first run would prove nothing about the size rule.
        EXPECT_GT(reencoded[0].output->bytes, static_cast<std::int64_t>(c.bytes.size()));
        options.keepMetadata = true;
        // This preset is built anew and doesn't carry the highest quality over, so only the bytes
        // are compared and not the size. At 50 percent the image is 32 × 32.
        auto resized = run(file, presetWith({output(c.format, "_half", scale(50))}));
        ASSERT_EQ(resized[0].status, Status::completed);
        EXPECT_NE(testing::readFile(*resized[0].output->url), c.bytes);
    }
}

TEST_F(ProcessAll, RotatedSourcesComeOutUpright) {
    struct Case {
        std::int64_t orientation;
        fixtures::RGBA topLeft;  // stored quadrant that lands top left when shown upright
    };
    // Stored quadrants: red top left, green top right, blue bottom left, white bottom right.
    for (const Case& c : {Case{6, {0, 0, 255, 255}}, Case{8, {0, 255, 0, 255}}}) {
        SCOPED_TRACE(c.orientation);
        // The orientation is part of the name, so the two cases write turned6_up.webp and
        // turned8_up.webp and don't collide.
        const auto file = source(quadrantJPEG(48, 24, c.orientation), "turned" + std::to_string(c.orientation) + ".jpg");
        // With metadata kept, the source's orientation tag could travel into the output, which is
        // what the orientation check below guards against.
        options.keepMetadata = true;
        const auto results = run(file, presetWith({output(OutputFormat::webp, "_up")}));
        ASSERT_EQ(results[0].status, Status::completed) << results[0].error.value_or("");
        // A quarter turn swaps the sides: 48 × 24 as stored becomes 24 × 48.
        EXPECT_EQ(results[0].output->width, 24);
        EXPECT_EQ(results[0].output->height, 48);
        const DecodedImage written = ImageCodec::decode(testing::readFile(*results[0].output->url));
        // The pixels are already turned, so a tag still saying 6 or 8 would make a viewer turn
        // them a second time.
        EXPECT_EQ(written.orientation(), 1);
        // Fatal on a mismatch, because the pixel read below relies on the upright layout.
        ASSERT_EQ(written.image.width(), 24);
        // Pixel (4, 4) at four bytes per pixel. Each upright quadrant is 12 × 24, so this point
        // lies well inside the top left one, away from colours bleeding over the edges.
        const std::uint8_t* p = written.image.row(4) + 4 * 4;
        // The tolerance is wide because the colour has been through lossy JPEG and then WebP
        // encoding.
        EXPECT_NEAR(p[0], c.topLeft.r, 40);
        EXPECT_NEAR(p[1], c.topLeft.g, 40);
        EXPECT_NEAR(p[2], c.topLeft.b, 40);
    }
}

TEST_F(ProcessAll, OverwriteRefusesTwoOutputsOnOnePathWhileKeepBothNumbersThem) {
    const auto file = source(quadrantJPEG(20, 10));
    // 20 × 10 as it is, and 40 × 20 doubled: "{width}" and "{height}" both give "20".
    OutputSpec first = output(OutputFormat::webp, "_{width}");
    // Turns on the expansion of the braces. The real sizes then make both outputs aim at
    // photo_20.webp, although their suffixes differ as written.
    first.suffixUsesVariables = true;
    OutputSpec second = output(OutputFormat::webp, "_{height}", scale(200));
    second.suffixUsesVariables = true;
    // The second output has to reach 40 × 20 for the names to meet. Left at 20 × 10 it would be
    // called photo_10.webp and there would be no conflict.
    options.allowUpscale = true;
    Preset preset = presetWith({first, second});

    preset.overwrite = true;
    auto results = run(file, preset);
    EXPECT_EQ(results[0].status, Status::completed);
    // The conflict is a failed result for the second output, not an exception, so the first output
    // keeps its file. Overwriting covers files from before the run, not one written by a sibling
    // output.
    EXPECT_EQ(results[1].status, Status::failed);
    EXPECT_EQ(results[1].error, "output_path_conflict");
    EXPECT_TRUE(std::filesystem::exists(dir / "photo_20.webp"));

    // Frees the name for the second run. Otherwise its first output would find photo_20.webp
    // taken, and the number expected below would go to the wrong output.
    std::filesystem::remove(dir / "photo_20.webp");
    preset.overwrite = false;
    results = run(file, preset);
    EXPECT_EQ(results[1].status, Status::completed);
    // The first output takes the plain name again, and the second gets the next free number.
    EXPECT_EQ(results[1].output->url, dir / "photo_20_1.webp");
}

TEST_F(ProcessAll, SkipPolicyReportsSkippedWithoutAFile) {
    const auto file = source(quadrantJPEG(8, 8));
    dir.write("photo_s.webp", "taken");
    options.collision = CollisionPolicy::skip;
    const auto results = run(file, presetWith({output(OutputFormat::webp, "_s")}));
    ASSERT_EQ(results[0].status, Status::skipped);
    // A skipped result still carries an output, but with no path and a size of zero, so callers
    // must check url before using it.
    EXPECT_FALSE(results[0].output->url);
    EXPECT_EQ(results[0].output->bytes, 0);
    EXPECT_TRUE(results[0].output->skipped);
    // The file that was in the way keeps its content.
    EXPECT_EQ(testing::readText(dir / "photo_s.webp"), "taken");
}

TEST_F(ProcessAll, CommitFailureFailsOneOutputAndTheOthersGoOn) {
    const auto file = source(quadrantJPEG(8, 8));
    // A folder where the first output is to replace a file: its commit fails, the next output is written.
    std::filesystem::create_directory(dir / "photo_x.webp");
    Preset preset = presetWith({output(OutputFormat::webp, "_x"), output(OutputFormat::webp, "_w")});
    // Needed to aim at photo_x.webp itself. With overwriting off, the taken name would lead to a
    // numbered one and the commit would not meet the folder.
    preset.overwrite = true;
    const auto results = run(file, preset);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::failed);
    // The system's reason travels with the key, for every front end to show.
    EXPECT_EQ(results[0].error, "output_write_failed (" + std::generic_category().message(EISDIR) + ")");
    EXPECT_EQ(results[1].status, Status::completed);
    // The failed commit has to remove its temporary too, not just the successful one.
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
}

TEST(ValidateTargets, PredictsNamesAfterFormatResolution) {
    OutputSpec asIs = output(OutputFormat::original, "_v");
    OutputSpec jpeg = output(OutputFormat::jpeg, "_v");
    const std::vector<OutputSpec> outputs{asIs, jpeg};
    // Passes because the preset alone doesn't know the source: "original" and JPEG still count as
    // different formats here.
    EXPECT_NO_THROW(presetWith(outputs).validate());
    try {
        // For a JPEG source both outputs resolve to photo_v.jpg. The exception is caught by hand
        // so that its code can be checked.
        ImageProcessor::validateTargets(outputs, ImageFormat::jpeg, "photo", naming());
        FAIL();
    } catch (const ProcessingError& error) {
        EXPECT_EQ(error.code(), "output_path_conflict");
    }
    // For a PNG source the same outputs become photo_v.png and photo_v.jpg, which don't clash.
    EXPECT_NO_THROW(ImageProcessor::validateTargets(outputs, ImageFormat::png, "photo", naming()));
    // Names compare without regard to case.
    OutputSpec upper = output(OutputFormat::webp, "_V");
    OutputSpec lower = output(OutputFormat::webp, "_v");
    // photo_V.webp and photo_v.webp would be one file on a file system that ignores case, so the
    // pair is refused everywhere.
    EXPECT_THROW(ImageProcessor::validateTargets({upper, lower}, ImageFormat::png, "photo", naming()), ProcessingError);
}

TEST(Process, SingleOutputFormAndItsRefusals) {
    TempDir dir;
    const auto file = dir.write("one.jpg", quadrantJPEG(8, 8));
    const CancellationFlag flag;
    const Preset two = presetWith({output(OutputFormat::webp, "_a"), output(OutputFormat::webp, "_b")});
    try {
        // This form returns a single ProcessedOutput, so a preset with two outputs has no answer
        // to give and is refused with an exception.
        ImageProcessor::process(file, two, {}, std::nullopt, flag, naming());
        FAIL();
    } catch (const ProcessingError& error) {
        EXPECT_EQ(error.code(), "multi_output_unavailable");
    }
    const ProcessedOutput out =
        ImageProcessor::process(file, presetWith({output(OutputFormat::webp)}), {}, std::nullopt, flag, naming());
    // An empty suffix leaves the stem as it is. The changed extension is enough to keep the output
    // off the source.
    EXPECT_EQ(out.url, dir / "one.webp");
    EXPECT_EQ(out.format, ImageFormat::webp);
}

}  // namespace
}  // namespace mirelo

namespace mirelo {
namespace {

using namespace pipelinetest;
using Status = OutputResult::Status;

// The route each source and target take, seen from the files they produce.
class Routing : public ::testing::Test {
protected:
    std::vector<OutputResult> run(const std::filesystem::path& file, const Preset& preset) {
        // No handler is passed, so these tests judge by the results and the decoded files alone.
        return ImageProcessor::processAll(file, preset, options, std::nullopt, flag, naming());
    }
    testing::TempDir dir;
    ProcessingOptions options;
    CancellationFlag flag;
};

TEST_F(Routing, SVGIsRasterisedOnTheMatteOnlyForTargetsWithoutAlpha) {
    const auto file = dir.write("shape.svg", std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                                                         R"(<rect x="0" y="0" width="10" height="10" fill="#0000ff"/></svg>)"));
    // Red, so that the matte can't be mistaken for the blue rectangle, which covers the left half
    // from x = 0 to 9.
    options.matteHex = "FF0000";
    const auto results = run(file, presetWith({output(OutputFormat::jpeg, "_j"), output(OutputFormat::webp, "_w")}));
    ASSERT_EQ(results[0].status, Status::completed) << results[0].error.value_or("");
    ASSERT_EQ(results[1].status, Status::completed) << results[1].error.value_or("");
    const DecodedImage jpeg = ImageCodec::decode(testing::readFile(*results[0].output->url));
    const DecodedImage webp = ImageCodec::decode(testing::readFile(*results[1].output->url));
    ASSERT_EQ(jpeg.image.width(), 20);
    // The right half is empty: red matte in the JPEG, transparent in the WebP.
    const std::uint8_t* matte = jpeg.image.row(5) + 4 * 16;
    // Pixel (16, 5) lies in the empty half. The limits are loose because JPEG doesn't keep colours
    // exactly.
    EXPECT_GT(matte[0], 200);
    EXPECT_LT(matte[2], 60);
    // Byte 3 of a pixel is its alpha. The same matte option was in force for this output and must
    // have had no effect.
    EXPECT_EQ(webp.image.row(5)[4 * 16 + 3], 0);
    // Pixel (3, 5) lies inside the rectangle and byte 2 is blue, so the shape was drawn and the
    // image isn't simply empty.
    EXPECT_GT(webp.image.row(5)[4 * 3 + 2], 200);
}

TEST_F(Routing, AnimatedGIFToPNGBecomesAnAnimatedPNG) {
    // Two full 4 × 4 frames of 16 palette indices each, one all 0 and the other all 1, so the two
    // pictures differ.
    const std::vector<fixtures::GifFrame> frames{{0, 0, 4, 4, std::vector<std::uint8_t>(16, 0)},
                                                 {0, 0, 4, 4, std::vector<std::uint8_t>(16, 1)}};
    const auto file = dir.write("anim.gif", fixtures::gif(4, 4, frames));
    const auto results = run(file, presetWith({output(OutputFormat::png, "_p")}));
    ASSERT_EQ(results[0].status, Status::completed) << results[0].error.value_or("");
    // PNG was asked for, but the result names the format actually written, and the file extension
    // follows it.
    EXPECT_EQ(results[0].output->format, ImageFormat::apng);
    EXPECT_EQ(results[0].output->url, dir / "anim_p.apng");
    // Decoding the file again proves that both frames survived, which the format and name alone
    // would not.
    EXPECT_EQ(ImageCodec::decode(testing::readFile(*results[0].output->url)).frameCount, 2);
}

}  // namespace
}  // namespace mirelo
