// The folder scan's path rules, skips, order, progress and cancellation, and the mirrored root names.
#include "mirelo/app/FolderImport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ForkedChecks.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::app {
namespace {

namespace fs = std::filesystem;
using mirelo::testing::asUnprivileged;
using mirelo::testing::giveToUnprivileged;
using mirelo::testing::TempDir;
using Paths = std::vector<fs::path>;

// "é" composed and decomposed.
const std::string composedE = "\xC3\xA9";
// Both display as the same letter, but the composed form is two bytes and this one is three, an e
// followed by U+0301, so they make different file names on Linux.
const std::string decomposedE = "e\xCC\x81";

// The name is filled in even when `useSubfolder` is false, so a test can show that the switch and
// not the name decides.
Preset originalPreset(bool useSubfolder = false, std::string subfolder = "mirelo") {
    Preset preset;
    preset.saveMode = SaveMode::original;
    preset.useSubfolder = useSubfolder;
    preset.subfolderName = std::move(subfolder);
    return preset;
}

// Tests build a tree with touch and folder, run scan on it and compare whole path lists. Expected
// paths start from base, so they match only if the scan reports resolved paths.
class FolderImportTest : public ::testing::Test {
protected:
    // Has to be declared before base, whose initialiser reads this path; canonical also needs the
    // folder to exist by then.
    TempDir temp;
    // The folder in resolved form, so expectations compare with what the scan reports.
    fs::path base = fs::canonical(temp.path());
    // Shared by all scans of one test and empty unless the test records an output, so elsewhere it
    // causes no skips.
    WatchLedger ledger;

    // The comma runs the write first and then returns the path in resolved form, which may be
    // spelled differently from the one written through temp.
    fs::path touch(const std::string& relative, std::string_view bytes = "x") const {
        return temp.write(relative, bytes), base / relative;
    }
    fs::path folder(const std::string& relative) const {
        fs::create_directories(base / relative);
        return base / relative;
    }

    FolderImport scan(const Paths& roots, const Paths& loose = {}, const Preset& preset = originalPreset(),
                      const std::optional<fs::path>& outputRoot = std::nullopt,
                      const FolderImport::Progress& progress = {}, const CancellationFlag* flag = nullptr,
                      const FolderImport::Uptime& uptime = {}) const {
        // The flag comes before the progress callback here, the reverse of this helper's own
        // parameter order.
        return FolderImport::scan(roots, loose, preset, ledger, outputRoot, flag, progress, uptime);
    }

    Paths under(const fs::path& root, const std::vector<std::string>& relatives) const {
        Paths result;
        for (const auto& r : relatives) result.push_back(root / r);
        return result;
    }
};

TEST_F(FolderImportTest, CollectsImportFilesInCodePointOrderWithTheirFolderChains) {
    // Extensions match in any case and only the last one counts, so z.PNG is taken and
    // photo.jpg.txt is not. Hidden files and anything below a hidden folder are left out, while a
    // name that is not valid UTF-8 is still taken.
    for (const char* name : {"r/B.jpg", "r/a.jpg", "r/img10.jpg", "r/img9.jpg", "r/sub.jpg", "r/sub/x.jpg", "r/sub0.jpg",
                             "r/IMG.JPG", "r/deep/er/z.PNG", "r/doc.pdf", "r/photo.jpg.txt", "r/notes.txt", "r/noext",
                             "r/.hidden.jpg", "r/.cache/y.jpg", "r/\xFF.gif"})
        touch(name);
    // Neither link may show up in the result: following them would list a.jpg and sub/x.jpg a
    // second time under other names.
    fs::create_symlink(base / "r/a.jpg", base / "r/link.jpg");
    fs::create_directory_symlink(base / "r/sub", base / "r/linkdir");
    const fs::path root = base / "r";
    std::vector<std::int64_t> reports;

    const FolderImport result = scan({root}, {}, originalPreset(), std::nullopt, [&](std::int64_t n) { reports.push_back(n); });

    // The order is that of the whole path text, not of path components: '.' sorts before '/' and
    // '/' before '0', which gives sub.jpg, sub/x.jpg, sub0.jpg. Component order would put
    // sub/x.jpg first. Capitals precede small letters, and img10 precedes img9 because '1' is
    // below '9'.
    EXPECT_EQ(result.files, under(root, {"B.jpg", "IMG.JPG", "a.jpg", "deep/er/z.PNG", "doc.pdf", "img10.jpg", "img9.jpg",
                                          "sub.jpg", "sub/x.jpg", "sub0.jpg", "\xFF.gif"}));
    EXPECT_EQ(result.scannedRoots, Paths{root});
    EXPECT_EQ(result.unreadableCount, 0);
    EXPECT_EQ(result.sources.size(), result.files.size());
    const auto& deep = result.sources.at(root / "deep/er/z.PNG");
    EXPECT_EQ(deep.root, root);
    // The chain holds only the folders between root and file; a file directly in the root has an
    // empty one.
    EXPECT_EQ(deep.path, (std::vector<std::string>{"deep", "er"}));
    EXPECT_TRUE(deep.bookmark.has_value());
    EXPECT_TRUE(result.sources.at(root / "a.jpg").path.empty());
    EXPECT_EQ(result.sources.at(root / "a.jpg").bookmark, deep.bookmark) << "one bookmark per root";
    EXPECT_EQ(reports, std::vector<std::int64_t>{11}) << "a fast scan reports once, at the end";
}

TEST_F(FolderImportTest, RootsAreResolvedVisitedOnceAndOuterFirst) {
    touch("real/r/a.jpg");
    touch("real/r/inner/b.jpg");
    touch("x/y/z/c.jpg");
    touch("p/d.jpg");
    touch("single.jpg");
    fs::create_directory_symlink(base / "real", base / "alias");

    // Seven inputs give three roots. alias/r and real/r/ both resolve to real/r, and alias/r/inner
    // lies inside it, so the outer root takes it over. A link is accepted as a parent, as in
    // alias/r, but not as the root itself, as in alias.
    const FolderImport result = scan({base / "x/y/z", base / "alias/r/inner", base / "p", base / "alias/r", base / "real/r/",
                                      base / "alias", base / "single.jpg"});

    // Depth order: p (2 below base), alias/r and real/r (3), then x/y/z and alias/r/inner (4).
    EXPECT_EQ(result.scannedRoots, (Paths{base / "p", base / "real/r", base / "x/y/z"}));
    EXPECT_EQ(result.files, (Paths{base / "p/d.jpg", base / "real/r/a.jpg", base / "real/r/inner/b.jpg", base / "x/y/z/c.jpg"}));
    EXPECT_EQ(result.sources.at(base / "real/r/inner/b.jpg").root, base / "real/r");
    // Measured from the outer root that took over, not from the inner folder that was also passed.
    EXPECT_EQ(result.sources.at(base / "real/r/inner/b.jpg").path, std::vector<std::string>{"inner"});
    EXPECT_EQ(result.unreadableCount, 0) << "a symbolic-link root and a file root are skipped without counting";
}

TEST_F(FolderImportTest, MissingRootCountsAsUnreadableAndHiddenRootsAreWalked) {
    touch("a/.cache/b/hidden-root.jpg");
    touch("a/top.jpg");
    // The missing folder is passed twice but counted once. a/.cache/b lies inside a, yet stays a
    // root of its own because the walk of a does not enter hidden folders; dropping it as nested
    // would lose its file.
    const FolderImport result = scan({base / "a", base / "a/.cache/b", base / "gone", base / "gone"});
    EXPECT_EQ(result.unreadableCount, 1);
    EXPECT_EQ(result.scannedRoots, (Paths{base / "a", base / "a/.cache/b"}));
    // Files are ordered within each root and the roots follow one another, so top.jpg precedes the
    // .cache file although '.' sorts before 't'.
    EXPECT_EQ(result.files, (Paths{base / "a/top.jpg", base / "a/.cache/b/hidden-root.jpg"}));
}

TEST_F(FolderImportTest, OutputFolderIsExcludedOnlyComponentWise) {
    touch("r/b/inside.jpg");
    touch("r/bc/beside.jpg");
    touch("r/top.jpg");
    const fs::path root = base / "r";

    // r/bc begins with the same text as r/b, so a plain prefix test on the path would wrongly drop
    // beside.jpg.
    const FolderImport result = scan({root, base / "r/b"}, {}, originalPreset(), base / "r/b");
    EXPECT_EQ(result.files, under(root, {"bc/beside.jpg", "top.jpg"}));
    EXPECT_EQ(result.scannedRoots, Paths{root}) << "the output folder passed as a root is skipped";
    EXPECT_EQ(result.unreadableCount, 0);

    // A fixed folder gives the same output folder through its bookmark; a damaged bookmark gives none.
    Preset fixed = originalPreset();
    // No output root is passed with this preset, so the exclusion can only come from the bookmark.
    fixed.saveMode = SaveMode::fixed;
    fixed.folderBookmark = platform::makeBookmark(base / "r/b");
    EXPECT_EQ(scan({root}, {}, fixed).files, under(root, {"bc/beside.jpg", "top.jpg"}));
    fixed.folderBookmark = Bytes{1, 2, 3};
    // With no output folder to exclude, inside.jpg is listed as well, which makes three.
    EXPECT_EQ(scan({root}, {}, fixed).files.size(), 3u);

    // An output folder that is itself the root excludes nothing.
    EXPECT_EQ(scan({root}, {}, originalPreset(), root).files.size(), 3u);
    // The preset's trimmed subfolder below the base is the output folder.
    EXPECT_EQ(scan({root}, {}, originalPreset(true, " b \n"), root).files, under(root, {"bc/beside.jpg", "top.jpg"}));
}

TEST_F(FolderImportTest, FoldersNamedLikeTheSubfolderAreSkippedOnlyInOriginalMode) {
    for (const std::string& name : std::vector<std::string>{"r/mirelo/a.jpg", "r/Mirelo/b.jpg", "r/x/mirelo/c.jpg",
                                                             "r/x/mirelo2/d.jpg", "r/r" + composedE + "sum" + composedE + "/e.jpg"})
        touch(name);
    const fs::path root = base / "r";

    // The name is skipped at any depth, so both r/mirelo and r/x/mirelo go. Mirelo differs in case
    // and mirelo2 is longer, so they stay.
    EXPECT_EQ(scan({root}, {}, originalPreset(true, "mirelo")).files,
              under(root, {"Mirelo/b.jpg", "r" + composedE + "sum" + composedE + "/e.jpg", "x/mirelo2/d.jpg"}));
    // Only the name exactly as written is the subfolder: on Linux a decomposed name is another folder.
    EXPECT_EQ(scan({root}, {}, originalPreset(true, "r" + composedE + "sum" + composedE)).files.size(), 4u);
    // The decomposed spelling matches none of the folders, so all five files remain.
    EXPECT_EQ(scan({root}, {}, originalPreset(true, "r" + decomposedE + "sum" + decomposedE)).files.size(), 5u);
    // A root so named is walked alone, but not beside a root that contains it.
    EXPECT_EQ(scan({base / "r/mirelo"}, {}, originalPreset(true)).files, Paths{base / "r/mirelo/a.jpg"});
    // Unlike a hidden folder passed as a root, this one is dropped beside r: walking it would
    // bring back files that the walk of r leaves out on purpose.
    EXPECT_EQ(scan({root, base / "r/x/mirelo"}, {}, originalPreset(true)).scannedRoots, Paths{root});

    Preset asking = originalPreset(true);
    asking.saveMode = SaveMode::ask;
    // The preset still names the subfolder and has it switched on; the save mode alone turns the
    // skip off.
    EXPECT_EQ(scan({root}, {}, asking).files.size(), 5u);
    EXPECT_EQ(scan({root}, {}, originalPreset(false)).files.size(), 5u);
}

TEST_F(FolderImportTest, LooseFilesFollowUnlessAlreadyCollectedComparedExactly) {
    const fs::path scanned = touch("r/caf" + composedE + ".jpg");
    const fs::path other = touch("elsewhere/notes.txt");
    // Only a path, with no file behind it; nothing is created under this spelling.
    const fs::path decomposedForm = base / ("r/caf" + decomposedE + ".jpg");
    fs::create_directory_symlink(base / "r", base / "alias");

    // The path through alias resolves to the scanned file and adds nothing, and the repeated
    // notes.txt is taken once. Loose files are not filtered as walked ones are: a .txt file and a
    // missing .gif both stay, in the order given.
    const FolderImport result =
        scan({base / "r"}, {decomposedForm, other, base / "alias/caf\xC3\xA9.jpg", other, base / "missing.gif"});

    // The decomposed name is another path on Linux (here one that does not exist), not the scanned file.
    EXPECT_EQ(result.files, (Paths{scanned, decomposedForm, other, base / "missing.gif"}));
    // Sources are kept for walked files only, so the map can be smaller than the file list: one
    // entry against four files.
    EXPECT_FALSE(result.sources.contains(other));
    EXPECT_EQ(result.sources.size(), 1u);

    // The same folder named twice is one root; its decomposed name is another folder (missing here).
    const fs::path nfcRoot = folder("d" + composedE);
    touch("d" + composedE + "/z.png");
    const FolderImport twice = scan({nfcRoot, nfcRoot, base / ("d" + decomposedE)});
    EXPECT_EQ(twice.scannedRoots, Paths{nfcRoot});
    // The repeated existing root adds nothing here; the one counted is the decomposed name, for
    // which no folder was made.
    EXPECT_EQ(twice.unreadableCount, 1);
}

// Names that differ only in Unicode normalisation are two files (and two folders) on Linux: each is
// taken, in a fixed order, and none is dropped as a duplicate of the other.
TEST_F(FolderImportTest, NamesEqualOnlyUnderNormalisationAreAllTaken) {
    const fs::path composedFile = touch("r/caf" + composedE + ".jpg", "one");
    const fs::path decomposedFile = touch("r/caf" + decomposedE + ".jpg", "two");
    const fs::path composedFolder = touch("r/" + composedE + "/a.png");
    const fs::path decomposedFolder = touch("r/" + decomposedE + "/a.png");
    const fs::path root = base / "r";
    // The checks below cover number and membership, and a second scan has to repeat the same
    // order; which of the two forms comes first is left open.
    const FolderImport result = scan({root});
    EXPECT_EQ(result.files.size(), 4u);
    for (const auto& file : {composedFile, decomposedFile, composedFolder, decomposedFolder})
        EXPECT_NE(std::find(result.files.begin(), result.files.end(), file), result.files.end()) << file;
    EXPECT_EQ(scan({root}).files, result.files) << "a fixed order";
    // Both folders are roots of their own.
    EXPECT_EQ(scan({root / composedE, root / decomposedE}).files.size(), 2u);
}

TEST_F(FolderImportTest, RecordedOutputsAreSkippedUntilTheyChange) {
    const fs::path output = touch("r/out.jpg", "first");
    touch("r/source.jpg");
    // Recorded once the file has its content, since the record stops applying when the file
    // changes afterwards.
    ledger.recordOutput(output, std::nullopt);

    EXPECT_EQ(scan({base / "r"}).files, Paths{base / "r/source.jpg"});
    // A loose file is never tested against the ledger.
    EXPECT_EQ(scan({}, {output}).files, Paths{output});

    // The temporary stream closes at the end of this statement, so the longer content is on disk
    // before the next scan looks at it.
    std::ofstream(output, std::ios::app) << " and more";
    EXPECT_EQ(scan({base / "r"}).files, (Paths{output, base / "r/source.jpg"}));
}

TEST_F(FolderImportTest, ProgressIsThrottledByUptimeAndEndsWithTheFileCount) {
    for (int i = 0; i < 7; ++i) touch("r/" + std::to_string(i) + ".jpg");
    // The clock moves only when it is read, so the expected numbers depend on one reading at
    // set-up and one per walked file. A gap of 0.10 s is too short for a report and 0.15 s is
    // enough; another reading anywhere in the scan would shift them.
    int ticks = 0;
    auto uptime = [&] { return 0.05 * ticks++; };  // every reading advances 50 ms
    std::vector<std::int64_t> reports;

    scan({base / "r"}, {base / "loose.jpg"}, originalPreset(), std::nullopt, [&](std::int64_t n) { reports.push_back(n); },
         nullptr, uptime);

    // Readings 0 (set-up), then 0.05 … 0.35 for the seven files: reports after the 3rd and the 6th.
    EXPECT_EQ(reports, (std::vector<std::int64_t>{3, 6, 8}));

    reports.clear();
    // Without roots there is nothing to walk, and the closing report still comes, with the number
    // of loose files.
    scan({}, {base / "a.jpg", base / "b.jpg"}, originalPreset(), std::nullopt, [&](std::int64_t n) { reports.push_back(n); });
    EXPECT_EQ(reports, std::vector<std::int64_t>{2});
}

TEST_F(FolderImportTest, CancellationEndsTheScanWithTheCancellationError) {
    for (int i = 0; i < 5; ++i) touch("r/" + std::to_string(i) + ".jpg");
    CancellationFlag flag;
    int ticks = 0;
    // A whole second passes between readings, so the first file already triggers a report. That
    // report sets the flag from inside the callback, and the scan has to notice it afterwards and
    // throw, not return a partial result.
    auto everyFileReports = [&] { return 1.0 * ticks++; };

    EXPECT_THROW(scan({base / "r"}, {}, originalPreset(), std::nullopt, [&](std::int64_t) { flag.cancel(); }, &flag,
                      everyFileReports),
                 CancellationError);

    CancellationFlag already;
    already.cancel();
    // With only a loose file there is no walk, so the flag must also be looked at outside it.
    EXPECT_THROW(scan({}, {base / "loose.jpg"}, originalPreset(), std::nullopt, {}, &already), CancellationError);
}

TEST_F(FolderImportTest, UnreadableSubfolderIsCountedOnceAndTheWalkGoesOn) {
    touch("r/locked/a.jpg");
    touch("r/open/b.jpg");
    // Done before the lock is set, so that for the user running the scan the locked folder is the
    // one obstacle in the tree.
    giveToUnprivileged(temp.path());
    fs::permissions(base / "r/locked", fs::perms::none);

    // Permissions do not bind root, so the scan runs as an unprivileged user.
    const int verdict = asUnprivileged([&] {
        const FolderImport result = scan({base / "r"});
        return result.files == Paths{base / "r/open/b.jpg"} && result.unreadableCount == 1;
    });
    // Restored before the expectation, so the folder can be entered and emptied again whatever the
    // outcome.
    fs::permissions(base / "r/locked", fs::perms::owner_all);
    EXPECT_EQ(verdict, 1) << "the scan must skip the locked folder, count it once and list the open one";
}

TEST_F(FolderImportTest, ExcludeOutputDropsScannedFilesInsideALaterOutputFolder) {
    touch("r/out/done.jpg");
    touch("r/outside/keep.jpg");
    const fs::path root = base / "r";
    const fs::path looseInside = touch("r/out/loose.jpg");
    // Both loose paths lie below the root, so the walk has already collected them and they add no
    // duplicates.
    const FolderImport scanned = scan({root}, {looseInside, base / "r/out/done.jpg"});
    ASSERT_EQ(scanned.files, (Paths{root / "out/done.jpg", root / "out/loose.jpg", root / "outside/keep.jpg"}));

    FolderImport narrowed = scanned;
    // The output folder becomes r/out, which drops both files in it; r/outside shares only the
    // leading text and stays.
    narrowed.excludeOutput(root, originalPreset(true, "out"));
    EXPECT_EQ(narrowed.files, Paths{root / "outside/keep.jpg"});
    EXPECT_EQ(narrowed.sources, scanned.sources) << "sources keep the removed files";

    // Two cases that remove nothing: without a subfolder the output folder is the root itself, and
    // base/x contains none of the files.
    for (const auto& [outputBase, preset] : {std::pair{root, originalPreset(false)}, std::pair{base, originalPreset(true, "x")}}) {
        FolderImport unchanged = scanned;
        unchanged.excludeOutput(outputBase, preset);
        EXPECT_EQ(unchanged.files, scanned.files);
    }
}

TEST_F(FolderImportTest, MirroredRootNamesAreUniqueWithoutRegardToCase) {
    touch("1/Photos/a.jpg");
    touch("2/photos/sub/b.jpg");
    touch("3/Photos (2)/c.jpg");
    folder("4/Photos");  // yields no file, so it takes no name
    const FolderImport result =
        scan({base / "4/Photos", base / "1/Photos", base / "2/photos", base / "3/Photos (2)"}, {base / "loose.jpg"});

    const auto chains = result.outputDirectories();
    EXPECT_EQ(chains.size(), 3u) << "loose files have no chain";
    EXPECT_EQ(chains.at(base / "1/Photos/a.jpg"), std::vector<std::string>{"Photos"});
    // Names are given in root order and compared without case: photos clashes with Photos and
    // becomes "photos (2)". The third root's real name, "Photos (2)", then clashes with that and
    // gets a suffix of its own.
    EXPECT_EQ(chains.at(base / "2/photos/sub/b.jpg"), (std::vector<std::string>{"photos (2)", "sub"}));
    EXPECT_EQ(chains.at(base / "3/Photos (2)/c.jpg"), std::vector<std::string>{"Photos (2) (2)"});

    // A root without a name of its own becomes "Volume", and so /mnt/volume gets a number. Here
    // composed and decomposed forms do clash, unlike in the scan's path comparison, so the three
    // spellings are numbered up to (3) while each keeps its own letters.
    EXPECT_EQ(uniqueRootNames({"/", "/mnt/volume", "/a/\xC3\x84rger", "/b/a\xCC\x88rger", "/c/\xC3\xA4RGER"}),
              (std::vector<std::string>{"Volume", "volume (2)", "\xC3\x84rger", "a\xCC\x88rger (2)", "\xC3\xA4RGER (3)"}));
}

TEST_F(FolderImportTest, DirectoriesKeepOnlyRealFoldersInOrder) {
    const fs::path a = folder("a");
    const fs::path b = folder("b");
    const fs::path file = touch("f.jpg");
    fs::create_directory_symlink(a, base / "link");
    // The file, the link and the missing path are dropped; b stays before a, so the input order is
    // kept and not sorted.
    EXPECT_EQ(FolderImport::directories({file, b, base / "link", base / "missing", a}), (Paths{b, a}));
}

}  // namespace
}  // namespace mirelo::app
