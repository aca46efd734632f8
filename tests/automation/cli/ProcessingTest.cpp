// Processing runs through the executable: the plain lines, refused inputs, naming and folder mirroring.
#include <cstdio>
#include <set>

#include "CliFixture.h"
#include "ForkedChecks.h"
#include "mirelo/core/Json.h"

namespace mirelo::testing {
namespace {

namespace fs = std::filesystem;
using Processing = CliTest;

// Builds small input trees, runs the executable over them and compares its lines or JSON report
// with what is then on disk. Runs within one test share the temporary folder and user home, so a
// later run meets the outputs and the ledger of an earlier one; the tests on repeated names and on
// the program's own outputs depend on that. filesBelow() gives the disk side as relative paths,
// with a trailing slash for folders.
std::set<std::string> filesBelow(const fs::path& root) {
    std::set<std::string> found;
    // A missing root counts as empty. Without this the iterator would throw, and the root need not
    // exist after a run that wrote nothing.
    if (!fs::exists(root)) return found;
    for (const auto& item : fs::recursive_directory_iterator(root))
        found.insert(fs::relative(item.path(), root).string() + (item.is_directory() ? "/" : ""));
    return found;
}

TEST_F(Processing, PlainLinesNameEveryOutcome) {
    const auto good = image("in/good.png");
    temp.write("in/notes.txt", "text");
    // The extension is accepted and the content is not, so this one ends as failed, whereas the
    // text file is skipped.
    temp.write("in/broken.jpg", "not a jpeg at all");
    // The link points to a good image, so it is skipped for being a link and not for its content.
    fs::create_symlink(good, temp / "in/link.png");
    const auto result = run({"process", "--format", "webp", "--output-dir", path("out"), path("in/good.png"),
                             path("in/notes.txt"), path("in/link.png"), path("missing.png"), path("in/broken.jpg")});
    EXPECT_EQ(result.status, 1);
    // Lines do not follow the argument order. Inputs turned away before processing come first,
    // then the processed ones, so good.png is named first in the command but fourth here.
    EXPECT_EQ(lines(result.out), (std::vector<std::string>{
                                     "skipped\t" + path("in/notes.txt") + "\tUnsupported file, package or symbolic link.",
                                     "skipped\t" + path("in/link.png") + "\tUnsupported file, package or symbolic link.",
                                     "failed\t" + path("missing.png") + "\tThe input could not be read.",
                                     "completed\t" + path("in/good.png") + "\t" + path("out/good.webp"),
                                     "failed\t" + path("in/broken.jpg") + "\tInvalid or incomplete image",
                                 }));
    EXPECT_EQ(filesBelow(temp / "out"), (std::set<std::string>{"good.webp"}));
}

TEST_F(Processing, OnlyUnsupportedInputsEndWithTheBatchIssue) {
    temp.write("in/notes.txt", "text");
    const auto result = run({"process", "--output-dir", path("out"), path("in")});
    EXPECT_EQ(result.status, 1);
    // The text file was only found inside a folder, so the plain output is this one message,
    // without a skipped line for the file.
    EXPECT_EQ(result.out, "No supported images or PDFs were found.\n");

    const auto json = run({"process", "--json", "--output-dir", path("out"), path("in/notes.txt")});
    const auto report = json::parse(json.out);
    EXPECT_EQ(report["issue"]["code"], "no_supported_files");
    // Named directly, the same file gets its own skipped entry beside the issue of the batch.
    EXPECT_EQ(report["files"][0]["status"], "skipped");
}

TEST_F(Processing, UnreadableItemsAreCountedAndFailTheRun) {
    image("in/a.png");
    const fs::path deep1 = makeTooDeepFolder(temp / "in", "deep1");
    const fs::path deep2 = makeTooDeepFolder(temp / "in", "deep2");
    const auto result = run({"process", "--output-dir", path("out"), path("in")});
    removeTree(deep1);
    removeTree(deep2);
    // The one image completes, yet unreadable items alone are enough for status 1.
    EXPECT_EQ(result.status, 1);
    // A folder given as input keeps its name below the output folder, hence out/in/a.png. A file
    // given directly lands in the output folder itself.
    EXPECT_EQ(lines(result.out), (std::vector<std::string>{"completed\t" + path("in/a.png") + "\t" + path("out/in/a.png"),
                                                           "Unreadable items: 2"}));
}

TEST_F(Processing, OutputPathThatIsAFileIsRefusedBeforeAnythingIsWritten) {
    const auto input = image("a.png");
    temp.write("taken", "x");
    const auto plain = run({"process", "--output-dir", path("taken"), input.string()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "The output path points to a file. (" + path("taken") + ")\n");
    const auto json = run({"process", "--json", "--output-dir", path("taken"), input.string()});
    EXPECT_EQ(json::parse(json.out)["issue"]["code"], "output_not_directory");
    // Neither refused run may have created the ledger.
    EXPECT_FALSE(fs::exists(user.dataDirectory() / "watch-ledger-v1.json"));
}

TEST_F(Processing, ReadOnlyOutputFolderFailsEachFile) {
    const auto input = image("a.png");
    fs::create_directories(temp / "locked");
    // The whole temporary folder changes hands, not just the locked one, because the input and the
    // user home lie in it too. The locked folder then loses write permission for its owner.
    giveToUnprivileged(temp.path());
    fs::permissions(temp / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into read-only folders, so the run is made by an unprivileged user.
    const int verdict = asUnprivileged([&] {
        const auto result = run({"process", "--json", "--output-dir", path("locked"), input.string()});
        const auto report = json::parse(result.out);
        // The outcome travels back as the return value: 1 if all three conditions hold, otherwise
        // 0 with the run's output printed to help find the cause.
        const bool failedEachFile = result.status == 1 && report["files"][0]["status"] == "failed" &&
                                    report["files"][0]["issue"]["code"] == "processing_failed";
        if (!failedEachFile) std::fprintf(stderr, "%s%s", result.out.c_str(), result.err.c_str());
        return failedEachFile;
    });
    EXPECT_EQ(verdict, 1) << "each file must fail with processing_failed";
    // Not even a partial or temporary file may remain.
    EXPECT_TRUE(filesBelow(temp / "locked").empty());
}

TEST_F(Processing, OutputBelowAFileFailsEachFileWithoutCrashing) {
    const auto input = image("a.png");
    temp.write("plain", "x");
    const auto result = run({"process", "--json", "--output-dir", path("plain/sub"), input.string()});
    EXPECT_EQ(result.status, 1);
    const auto report = json::parse(result.out);
    // The output path itself is no file here, only its parent is. So the run is not refused as a
    // whole, and the failure is reported for the file.
    EXPECT_EQ(report["files"][0]["status"], "failed");
    EXPECT_EQ(report["files"][0]["issue"]["code"], "processing_failed");
}

TEST_F(Processing, DryRunWritesNoOutputAndNoLedger) {
    image("in/a.png");
    image("in/sub/b.png", 1);
    // A bare header is enough here, since the dry run only plans the file.
    temp.write("in/doc.pdf", "%PDF-1.4");
    const auto result = run({"process", "--dry-run", "--format", "avif", "--output-dir", path("new/out"), path("in")});
    EXPECT_EQ(result.status, 0);
    const auto plan = json::parse(result.out);
    ASSERT_EQ(plan["files"].size(), 3u);
    EXPECT_EQ(plan["files"][0]["inputPath"], path("in/a.png"));
    EXPECT_EQ(plan["files"][0]["formats"][0], "avif");
    // The requested avif applies to the images, while the PDF keeps its own format.
    EXPECT_EQ(plan["files"][1]["formats"][0], "pdf");
    EXPECT_EQ(plan["files"][2]["outputDirectory"], path("new/out/in/sub"));
    // Looks at the upper folder of new/out, so creating even the first part of the path would fail
    // the test.
    EXPECT_FALSE(fs::exists(temp / "new"));
    EXPECT_TRUE(filesBelow(user.dataDirectory()).empty());
}

TEST_F(Processing, KeepBothNamesAcrossTwoRuns) {
    const auto input = image("a.png");
    const auto first = run({"process", "--output-dir", path("out"), input.string()});
    const auto second = run({"process", "--output-dir", path("out"), input.string()});
    EXPECT_EQ(first.out, "completed\t" + input.string() + "\t" + path("out/a.png") + "\n");
    // The first run's a.png is left alone and the second result takes the next free name, a_1.png.
    EXPECT_EQ(second.out, "completed\t" + input.string() + "\t" + path("out/a_1.png") + "\n");
    EXPECT_EQ(filesBelow(temp / "out"), (std::set<std::string>{"a.png", "a_1.png"}));
}

TEST_F(Processing, FolderTreesAreMirroredInOrderWithUniqueRootNames) {
    image("one/Album/b.png", 1);
    image("one/Album/a.png", 2);
    image("one/Album/Z/c.png", 3);
    // This root differs from the first only in the case of one letter. Names are told apart
    // without regard to case, so its outputs go to "album (2)" and cannot mix with those of
    // "Album" where the file system ignores case.
    image("two/album/d.png", 4);
    // Files in a hidden folder are passed over without a line, so e.png is missing from the
    // expected output.
    image("two/album/.hidden/e.png", 5);
    const auto result = run({"process", "--output-dir", path("out"), path("one/Album"), path("two/album")});
    EXPECT_EQ(result.status, 0);
    // Roots keep the order of the arguments. Inside a root, files and folders are sorted together
    // with capitals first, so Z/c.png comes before a.png.
    EXPECT_EQ(lines(result.out), (std::vector<std::string>{
                                     "completed\t" + path("one/Album/Z/c.png") + "\t" + path("out/Album/Z/c.png"),
                                     "completed\t" + path("one/Album/a.png") + "\t" + path("out/Album/a.png"),
                                     "completed\t" + path("one/Album/b.png") + "\t" + path("out/Album/b.png"),
                                     "completed\t" + path("two/album/d.png") + "\t" + path("out/album (2)/d.png"),
                                 }));
}

TEST_F(Processing, OwnOutputsAreNotTakenAsInputsAgain) {
    image("in/a.png");
    image("in/b.png", 1);
    ASSERT_EQ(run({"process", "--format", "webp", "--output-dir", path("out"), path("in")}).status, 0);
    // The first run's outputs sit in a folder given as input now; the ledger knows them.
    const auto second = run({"process", "--json", "--output-dir", path("again"), path("in"), path("out")});
    const auto report = json::parse(second.out);
    EXPECT_EQ(second.status, 0);
    // Four images lie in the two folders, but the two in out are recognised as the program's own,
    // which leaves two.
    ASSERT_EQ(report["files"].size(), 2u);
    EXPECT_EQ(report["files"][0]["inputPath"], path("in/a.png"));
    EXPECT_EQ(report["files"][1]["inputPath"], path("in/b.png"));

    // An output changed since it was written is a new file to the program.
    temp.write("out/in/a.webp", "edited");
    const auto third = run({"process", "--dry-run", "--output-dir", path("third"), path("out")});
    const auto plan = json::parse(third.out);
    // Only the edited a.webp is planned. The untouched b.webp beside it still matches the ledger
    // and stays out.
    ASSERT_EQ(plan["files"].size(), 1u);
    EXPECT_EQ(plan["files"][0]["inputPath"], path("out/in/a.webp"));
}

}  // namespace
}  // namespace mirelo::testing
