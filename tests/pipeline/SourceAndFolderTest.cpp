// Whole-source refusals of processAll: naming context, save modes, folder parts, and sources that are
// missing, not files, undecodable or not what was staged. None reports or writes anything.
#include "PipelineFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "mirelo/pipeline/SourceFile.h"

namespace mirelo {
namespace {

using namespace pipelinetest;
using Status = OutputResult::Status;
using testing::TempDir;

// The source sits in its own subfolder, in/, so a test can list that folder and find just the
// source, whatever else it creates elsewhere under dir.
class WholeSource : public ::testing::Test {
protected:
    void SetUp() override { file = dir.write("in/photo.jpg", quadrantJPEG(8, 8)); }

    std::vector<OutputResult> run(const Preset& preset, ImageProcessor::ProcessAllExtras extras = {},
                                  std::optional<std::filesystem::path> root = std::nullopt,
                                  OutputNamingContext context = naming()) {
        // Replaces any handler passed in extras, so a test that needs its own has to call
        // processAll directly.
        extras.onResult = reports.handler();
        return ImageProcessor::processAll(file, preset, {}, root, flag, context, extras);
    }

    // Error is named by the caller because a catch clause needs its type at compile time. An
    // exception of another type passes through and fails the test.
    template <typename Error>
    void expectRefused(const std::function<void()>& call, const std::string& code) {
        try {
            call();
            ADD_FAILURE() << "not refused, expected " << code;
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), code);
        }
        // A refusal of the whole source must come before the first processing report.
        EXPECT_TRUE(reports.seen.empty());
        // Keeps one unexpected report from failing the later calls of a loop as well.
        reports.seen.clear();
    }

    TempDir dir;
    std::filesystem::path file;
    CancellationFlag flag;
    Reports reports;
};

TEST_F(WholeSource, RefusesBadNamingContexts) {
    const Preset preset = presetWith({output(OutputFormat::webp)});
    // One rule is broken at a time: a number of 0, a date of 13 digits instead of 14, and 14
    // characters of which the last is a letter.
    for (const OutputNamingContext& context : {OutputNamingContext{0, "20240102030405"},
                                               OutputNamingContext{1, "2024010203040"},
                                               OutputNamingContext{1, "2024010203040x"}})
        expectRefused<ProcessingError>([&] { run(preset, {}, std::nullopt, context); }, "invalid_output");
    EXPECT_EQ(fileNames(dir / "in"), std::vector<std::string>{"photo.jpg"});
}

TEST_F(WholeSource, AskModeNeedsTheCallersFolder) {
    Preset preset = presetWith({output(OutputFormat::webp)});
    preset.saveMode = SaveMode::ask;
    preset.useSubfolder = true;
    // No root is given, and this mode has no folder to fall back on, not even the source's own.
    expectRefused<ProcessingError>([&] { run(preset); }, "folder_unavailable");
    EXPECT_EQ(fileNames(dir / "in"), std::vector<std::string>{"photo.jpg"});

    // Neither dir/chosen nor the mirelo folder inside it exists yet; the run creates both.
    const auto results = run(preset, {}, dir / "chosen");
    ASSERT_EQ(results[0].status, Status::completed);
    EXPECT_EQ(results[0].output->url, dir / "chosen" / "mirelo" / "photo.webp");
}

TEST_F(WholeSource, RefusesFolderPartsThatLeaveTheTree) {
    const Preset preset = presetWith({output(OutputFormat::webp)});
    // Each part must be one plain folder name. "a/b" would hide two levels in one part, and the
    // explicit length of 3 keeps the null character inside the last string, which would otherwise
    // end at "a".
    const std::vector<std::vector<std::string>> refused{
        {".."}, {"a", ".."}, {"."}, {""}, {"a/b"}, {std::string("a\0b", 3)}};
    for (const auto& parts : refused)
        expectRefused<ProcessingError>([&] { run(preset, {.outputDirectoryParts = parts}, dir / "out"); },
                                       "folder_unavailable");
    // A part that is a symbolic link is refused too.
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "out" / "linked");
    expectRefused<ProcessingError>(
        [&] { run(preset, {.outputDirectoryParts = std::vector<std::string>{"linked"}}, dir / "out"); },
        "folder_unavailable");
    // The refusal came before anything was written through the link.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));

    // Ordinary nested names, one with a space, still work and are created in order below the root.
    const auto results = run(preset, {.outputDirectoryParts = std::vector<std::string>{"x", "y z"}}, dir / "out");
    EXPECT_EQ(results[0].output->url, dir / "out" / "x" / "y z" / "photo.webp");
}

TEST_F(WholeSource, LinkedSubfolderIsRefusedOnlyWhenPartsAreGiven) {
    Preset preset = presetWith({output(OutputFormat::webp)});
    preset.useSubfolder = true;
    std::filesystem::create_directories(dir / "target");
    std::filesystem::create_directories(dir / "root");
    std::filesystem::create_directory_symlink(dir / "target", dir / "root" / "mirelo");
    // An empty list of parts is not the same as none: merely setting it turns on the link check,
    // which then covers the subfolder too.
    expectRefused<ProcessingError>(
        [&] { run(preset, {.outputDirectoryParts = std::vector<std::string>{}}, dir / "root"); }, "folder_unavailable");
    const auto results = run(preset, {}, dir / "root");
    ASSERT_EQ(results[0].status, Status::completed);
    // Without parts the link is followed, so the file appears in the folder it points to.
    EXPECT_TRUE(std::filesystem::exists(dir / "target" / "photo.webp"));
}

TEST_F(WholeSource, StagedSourceThatChangedFormatIsRefused) {
    // The name still says JPEG but the content is PNG, so the check has to look at the bytes and
    // not the extension.
    file = dir.write("in/Clipboard-1.jpeg", fixtures::png(4, 4, [](int, int) { return fixtures::RGBA{9, 9, 9, 255}; }));
    expectRefused<ProcessingError>(
        [&] { run(presetWith({output(OutputFormat::webp)}), {.expectedInputFormat = ImageFormat::jpeg}); },
        "clipboard_source_changed");
}

TEST_F(WholeSource, SourcesThatCannotBeReadFailWithoutHanging) {
    const Preset preset = presetWith({output(OutputFormat::webp)});
    file = dir / "in" / "missing.jpg";
    EXPECT_THROW(run(preset), std::filesystem::filesystem_error);
    file = dir / "in";
    EXPECT_THROW(run(preset), std::filesystem::filesystem_error);
    // A pipe with no writer would block a plain read for ever.
    file = dir / "in" / "pipe.jpg";
    // Fatal on failure, since without the pipe the next call would throw for a missing file and
    // seem to pass.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_THROW(run(preset), std::filesystem::filesystem_error);
    // It starts like a JPEG and can be read, so the error comes from decoding and has a different
    // type from the ones above.
    file = dir.write("in/broken.jpg", std::string("\xFF\xD8\xFF\xE0 not really", 16));
    EXPECT_THROW(run(preset), CodecError);
    EXPECT_TRUE(reports.seen.empty());
}

TEST_F(WholeSource, OutputFolderThatCannotBeMadeIsThrown) {
    Preset preset = presetWith({output(OutputFormat::webp)});
    preset.useSubfolder = true;
    dir.write("in/mirelo", "a file where the folder should go");
    // The folder serves all outputs, so failing to create it is thrown for the whole source,
    // whereas a failed commit affects one output's result.
    EXPECT_THROW(run(preset), std::filesystem::filesystem_error);
    EXPECT_TRUE(reports.seen.empty());
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
}

TEST_F(WholeSource, CancelledBeforeReadingThrows) {
    flag.cancel();
    // Before any output has started there are no results to mark as cancelled, so the cancellation
    // is thrown.
    EXPECT_THROW(run(presetWith({output(OutputFormat::webp)})), CancellationError);
    EXPECT_TRUE(reports.seen.empty());
}

TEST_F(WholeSource, SourceRemovedWhileProcessingDoesNotMatterOnceRead) {
    const Preset preset = presetWith({output(OutputFormat::webp, "_a"), output(OutputFormat::jpeg, "_b")});
    // Called directly because run would replace this handler. The file goes at the first report,
    // before any output is finished; later calls find nothing to remove, which
    // std::filesystem::remove doesn't treat as an error.
    const auto results = ImageProcessor::processAll(
        file, preset, {}, std::nullopt, flag, naming(),
        {.onResult = [&](const OutputResult&) { std::filesystem::remove(file); }});
    EXPECT_EQ(results[0].status, Status::completed);
    EXPECT_EQ(results[1].status, Status::completed);
}

// The header read that sizes a later file: bounded, and under the same opening rules as the whole read,
// so a pipe or a device is refused at once instead of blocking or being read without end.
TEST(SourceHeader, ReadsAtMostTheBoundAndOnlyRegularFiles) {
    TempDir dir;
    const auto large = dir.write("large.bin", std::string(3 << 20, 'x'));
    const pipeline::SourceHeader header = pipeline::readSourceHeader(large, 1 << 20);
    EXPECT_EQ(header.bytes.size(), 1u << 20);
    // The full size of 3 MiB is known although only the first 1 MiB was read, and whole() tells
    // the two cases apart.
    EXPECT_EQ(header.fileSize, 3u << 20);
    EXPECT_FALSE(header.whole());
    // Three bytes fit within the bound, so the header is the complete file.
    EXPECT_TRUE(pipeline::readSourceHeader(dir.write("small.bin", "abc"), 1 << 20).whole());

    const auto pipe = dir / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Reached through a link, the device would supply zeros without end, so the type of the link's
    // target has to count.
    std::filesystem::create_symlink("/dev/zero", dir / "zero.png");
    for (const auto& refused : {pipe, dir / "zero.png", dir.path()})
        EXPECT_THROW(pipeline::readSourceHeader(refused, 1 << 20), std::filesystem::filesystem_error) << refused;
}

}  // namespace
}  // namespace mirelo
