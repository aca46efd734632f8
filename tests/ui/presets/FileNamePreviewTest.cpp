// The file-name preview: every naming mode and token, samples, the newest batch, and clashes within it.
#include <gtest/gtest.h>

#include "mirelo/ui/presets/FileNamePreview.h"

namespace mirelo::ui::presets {
namespace {

// The custom name is padded with spaces on purpose, so that the expected names show it trimmed.
// Variables are switched on for every output, which leaves the suffix text to decide whether a
// name varies.
OutputSpec output(FilenameMode mode, std::string suffix = "", OutputFormat format = OutputFormat::webp) {
    OutputSpec entry;
    entry.filenameMode = mode;
    entry.suffix = std::move(suffix);
    entry.suffixUsesVariables = true;
    entry.customName = " shot ";
    entry.format = format;
    return entry;
}

app::ImageJob job(const Uuid& batch, std::string path, std::int64_t width = 2000, std::int64_t height = 1000,
                  std::string format = "JPEG") {
    app::ImageJob j;
    j.batchID = batch;
    j.source = std::move(path);
    j.width = width;
    j.height = height;
    j.sourceFormat = std::move(format);
    return j;
}

const Date someDate = 800000000;  // 2026, any time zone
// Made by the same function the names use, so the expected date follows the local time zone of the
// machine running the test.
const std::string stamp = OutputNamingContext::make(1, someDate).timestamp;

TEST(FileNamePreview, FixedOutputsGetNoEntry) {
    Preset preset;
    preset.outputs = {output(FilenameMode::original, "-web"), output(FilenameMode::custom),
                      output(FilenameMode::dateTime)};
    // Switching variables on is not enough to get an entry: "-web" contains no token, and the
    // other two have an empty suffix.
    EXPECT_TRUE(filenamePreviews(preset, {}, someDate, {}).empty());
}

TEST(FileNamePreview, SamplesForEveryModeAndToken) {
    Preset preset;
    preset.outputs = {output(FilenameMode::original, "_{index}_{size}_{width}x{height}_{date}"),
                      output(FilenameMode::customVariables, "-{index}", OutputFormat::jpeg)};
    // In width mode only the 1200 counts. The height of 800 in the expected names follows from the
    // proportions of the sample image, not from the 1000 or 500 given here.
    preset.outputs[0].resize = {ResizeMode::width, 1200, 1000, 500};
    const auto previews = filenamePreviews(preset, {}, someDate, {});
    ASSERT_EQ(previews.size(), 2u);
    const auto& first = previews.at(preset.outputs[0].id);
    EXPECT_TRUE(first.isSample);
    EXPECT_FALSE(first.hasConflict);
    const std::string date = stamp.substr(0, 8);
    EXPECT_EQ(first.names, (std::vector<std::string>{"photo-1_001_1200x800_1200x800_" + date + ".webp",
                                                     "photo-2_002_1200x800_1200x800_" + date + ".webp"}));
    EXPECT_EQ(previews.at(preset.outputs[1].id).names, (std::vector<std::string>{"shot-001.jpg", "shot-002.jpg"}));
}

TEST(FileNamePreview, TheNewestImageBatchDecidesAndItsJobsOwnContextsCount) {
    const Uuid older = Uuid::random(), newer = Uuid::random();
    Preset preset;
    preset.outputs = {output(FilenameMode::original, "-{index}-{width}", OutputFormat::original)};
    // The last job belongs to the older batch, but it is a PDF and so does not make that batch the
    // newest. Within the newer batch the PDF and the job with zero dimensions are passed over, and
    // three.jpg gets no name because two are already shown.
    std::vector<app::ImageJob> jobs{job(older, "/a/old.png"),
                                    job(newer, "/a/one.jpg"),
                                    job(newer, "/a/doc.pdf", 10, 10, "PDF"),
                                    job(newer, "/a/zero.jpg", 0, 0),
                                    job(newer, "/a/two.heic", 800, 600, "HEIC"),
                                    job(newer, "/a/three.jpg"),
                                    job(older, "/b/late.pdf", 5, 5, "PDF")};
    // Index 4 is two.heic. Its own context supplies the 42 that appears as 042, while one.jpg has
    // none and is numbered 001. The original format keeps each source's extension.
    jobs[4].naming = OutputNamingContext{42, "20250101000000"};
    const auto previews = filenamePreviews(preset, jobs, someDate, {});
    const auto& entry = previews.at(preset.outputs[0].id);
    EXPECT_FALSE(entry.isSample);
    EXPECT_EQ(entry.names, (std::vector<std::string>{"one-001-2000.jpg", "two-042-800.heic"}));
}

TEST(FileNamePreview, ClashesAmongAllSourcesOfTheBatch) {
    const Uuid batch = Uuid::random();
    Preset preset;
    preset.outputs = {output(FilenameMode::original, "-{width}"), output(FilenameMode::original, "-fixed")};
    // Names for the first two only; the fourth and fifth share a folder and a name differing in case.
    std::vector<app::ImageJob> jobs{job(batch, "/a/p1.jpg"), job(batch, "/a/p2.jpg"), job(batch, "/a/p3.jpg"),
                                    job(batch, "/a/Same.jpg"), job(batch, "/a/same.jpg")};
    auto previews = filenamePreviews(preset, jobs, someDate, {});
    EXPECT_EQ(previews.at(preset.outputs[0].id).names.size(), 2u);
    // The two names shown, from p1 and p2, do not clash. The conflict comes from Same-2000.webp
    // and same-2000.webp further down the batch, which are compared without regard to case.
    EXPECT_TRUE(previews.at(preset.outputs[0].id).hasConflict);
    EXPECT_FALSE(previews.count(preset.outputs[1].id)) << "fixed outputs clash but get no entry";

    // Different folders do not clash, unless the preset saves everything to one place.
    jobs = {job(batch, "/a/same.jpg"), job(batch, "/b/same.jpg")};
    EXPECT_FALSE(filenamePreviews(preset, jobs, someDate, {}).at(preset.outputs[0].id).hasConflict);
    preset.saveMode = SaveMode::ask;
    EXPECT_TRUE(filenamePreviews(preset, jobs, someDate, {}).at(preset.outputs[0].id).hasConflict);

    // A variable output collides with a fixed one that gives the same name.
    preset.saveMode = SaveMode::original;
    // With variables off this suffix is plain text. The other output turns {width} into 2000 for
    // the default job, so both arrive at x-2000.webp.
    preset.outputs[1].suffix = "-2000";
    preset.outputs[1].suffixUsesVariables = false;
    jobs = {job(batch, "/a/x.jpg")};
    EXPECT_TRUE(filenamePreviews(preset, jobs, someDate, {}).at(preset.outputs[0].id).hasConflict);
}

TEST(FileNamePreview, AnInapplicableSizeGivesNoName) {
    const Uuid batch = Uuid::random();
    Preset preset;
    preset.outputs = {output(FilenameMode::original, "-{index}")};
    // Only the first of the three values is set, which is not enough for this mode to work out a
    // size. The output then gets no entry at all, rather than one with an empty list of names.
    preset.outputs[0].resize = {ResizeMode::dimensions, 100, std::nullopt, std::nullopt};
    EXPECT_TRUE(filenamePreviews(preset, {job(batch, "/a/x.jpg")}, someDate, {}).empty());
}

}  // namespace
}  // namespace mirelo::ui::presets
