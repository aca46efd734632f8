// The update layer's pieces without a network: the feed reader, signatures, unpacking and the swap.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "TempDir.h"
#include "UpdateFixtures.h"
#include "mirelo/update/Appcast.h"
#include "mirelo/update/ArchiveExtraction.h"
#include "mirelo/update/Installation.h"
#include "mirelo/update/Signature.h"

namespace mirelo::update {
namespace {

using mirelo::testing::TempDir;

// Exercises the update layer with inputs made on the spot: literal XML for the feed reader, fresh
// keys for signatures, and archives written to a temporary folder and then unpacked. Extraction
// and replacement return an optional error, so nullopt is success and a value is a refusal. The
// refusal tests also look at the disk afterwards, since a refused archive or swap must not have
// left damage behind.
TEST(Appcast, ReadsItemsWithTheirProperties) {
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns:mirelo="https://mirelo.app/xml/feed">
  <item>
    <version>120</version><displayVersion>1.2.0</displayVersion>
    <description>Faster &amp; smaller.</description>
    <releaseNotesLink>https://mirelo.app/notes/1.2.0.md</releaseNotesLink>
    <enclosure url="https://mirelo.app/download/Mirelo-1.2.0.tar.gz" length="4096" signature="c2ln"/>
    <mirelo:releaseNotes-ja>日本語</mirelo:releaseNotes-ja>
  </item>
  <item><version>110</version><informationOnly/><link>https://mirelo.app/releases/1.1.0</link></item>
  <item><displayVersion>no build</displayVersion></item>
</feed>)";
    const auto parsed = parseAppcast(xml);
    // std::get throws if the parse gave an error, so the test fails here instead of reading a
    // missing list.
    const auto& items = std::get<std::vector<AppcastItem>>(parsed);
    // Three items go in and two come out: the last has no version element and is dropped. The
    // assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].versionString, "120");
    EXPECT_EQ(items[0].displayVersionString, "1.2.0");
    EXPECT_EQ(items[0].itemDescription, "Faster & smaller.");
    EXPECT_EQ(items[0].fileURL, QUrl("https://mirelo.app/download/Mirelo-1.2.0.tar.gz"));
    EXPECT_EQ(items[0].length, 4096u);
    EXPECT_EQ(items[0].edSignature, "c2ln");
    EXPECT_EQ(items[0].releaseNotesURL, QUrl("https://mirelo.app/notes/1.2.0.md"));
    // Elements without a field of their own are kept under their full name, prefix included.
    EXPECT_EQ(items[0].properties.at("mirelo:releaseNotes-ja"), "日本語");
    EXPECT_FALSE(items[0].informationOnly);
    EXPECT_TRUE(items[1].informationOnly);
    // This item has no displayVersion, so its version, 110, is shown instead.
    EXPECT_EQ(items[1].displayVersionString, "110");
    EXPECT_EQ(items[1].infoURL, QUrl("https://mirelo.app/releases/1.1.0"));
}

TEST(Appcast, RefusesDocumentTypesAndBrokenXml) {
    // Entity b is ten times a, and a is ten letters, so the short reference would grow to 100
    // characters. Further levels would multiply it again, so a document type is refused outright,
    // not expanded.
    const QByteArray entities = R"(<?xml version="1.0"?>
<!DOCTYPE feed [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<feed><item><version>&b;</version></item></feed>)";
    EXPECT_TRUE(std::holds_alternative<AppcastParseError>(parseAppcast(entities)));
    const QByteArray external = R"(<?xml version="1.0"?><!DOCTYPE feed SYSTEM "file:///etc/passwd"><feed/>)";
    EXPECT_TRUE(std::holds_alternative<AppcastParseError>(parseAppcast(external)));
    // Unclosed elements must give an error, not an empty list that would read as a feed without
    // updates.
    EXPECT_TRUE(std::holds_alternative<AppcastParseError>(parseAppcast("<feed><item>")));
}

TEST(Signature, HoldsOnlyForTheExactBytesAndKey) {
    testing::SigningKey key;
    const Bytes message{1, 2, 3, 4, 5};
    const std::string signature = key.sign(message);
    EXPECT_TRUE(verifySignature(key.publicKey(), message, signature));

    Bytes changed = message;
    // Flips the lowest bit of the last byte, 5 to 4, the smallest change a message can have.
    changed.back() ^= 1;
    EXPECT_FALSE(verifySignature(key.publicKey(), changed, signature));
    EXPECT_FALSE(verifySignature(testing::SigningKey().publicKey(), message, signature));
    EXPECT_FALSE(verifySignature(key.publicKey(), message, ""));
    EXPECT_FALSE(verifySignature(key.publicKey(), message, "c2ln"));  // not 64 bytes
    // One byte short of an Ed25519 public key: the answer is false, not an exception.
    EXPECT_FALSE(verifySignature(Bytes(31), message, signature));

    EXPECT_TRUE(decodePublicKey(key.publicKeyBase64()));
    // The decoder is strict: a key with a trailing newline is rejected, not trimmed.
    EXPECT_FALSE(decodePublicKey(key.publicKeyBase64() + "\n"));
}

// The file name is fixed, so a second archive in the same folder would take the first one's place.
std::filesystem::path writeArchive(const TempDir& folder, const Bytes& bytes) {
    return folder.write("update.tar.gz", bytes);
}

TEST(ArchiveExtraction, UnpacksAnInstallationKeepingLinksInside) {
    TempDir folder;
    const auto archive = writeArchive(folder, testing::makeInstallationArchive(Bytes{'#', '!'}, "1.2.0"));
    const auto out = folder / "out";
    std::filesystem::create_directory(out);
    std::vector<double> progress;
    ASSERT_EQ(extractArchive(archive, out, [&](double p) { progress.push_back(p); }), std::nullopt);
    EXPECT_TRUE(looksLikeInstallation(out));
    // Reading goes through the link to version.txt, whose text 1.2.0 is 5 bytes long. The next
    // check shows that the link was kept as a link and not replaced by a copy.
    EXPECT_EQ(mirelo::testing::readFile(out / "share/mirelo/current").size(), 5u);
    EXPECT_TRUE(std::filesystem::is_symlink(out / "share/mirelo/current"));
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.back(), 1.0);
    struct stat info {};
    ASSERT_EQ(::stat((out / "share/mirelo/version.txt").c_str(), &info), 0);
    // The entry was packed as 0644, the default mode, yet arrives as 0600: permissions for group
    // and others are not taken from the archive.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "unpacked files are the user's own";
}

TEST(ArchiveExtraction, RefusesEntriesThatReachOutside) {
    using testing::ArchiveEntry;
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
    };
    // The hard link is refused although its target lies inside. In the last case t is laid first,
    // while bin/s does not exist, and its text seems to end in bin. Once bin/s points to the
    // output folder, t would resolve one level above it, so checking a link only when it is laid
    // is not enough.
    const Case cases[] = {
        {"dot-dot", {{.path = "mirelo", .contents = "x"}, {.path = "../escaped", .contents = "x"}}},
        {"dot-dot inside", {{.path = "bin/../../escaped", .contents = "x"}}},
        {"absolute", {{.path = "/tmp/mirelo-escaped", .contents = "x"}}},
        {"absolute link", {{.path = "link", .kind = ArchiveEntry::symlink, .target = "/etc"}}},
        {"link outside", {{.path = "bin/link", .kind = ArchiveEntry::symlink, .target = "../../escaped"}}},
        {"hard link", {{.path = "a", .contents = "x"}, {.path = "b", .kind = ArchiveEntry::hardlink, .target = "a"}}},
        // Each text alone stays inside, but "t" resolves to the folder above through "s".
        {"chain of links",
         {{.path = "s", .kind = ArchiveEntry::symlink, .target = "."},
          {.path = "t", .kind = ArchiveEntry::symlink, .target = "s/.."},
          {.path = "u", .kind = ArchiveEntry::symlink, .target = "t/s/.."}}},
        {"link laid where an earlier link passes",
         {{.path = "bin", .kind = ArchiveEntry::directory},
          {.path = "t", .kind = ArchiveEntry::symlink, .target = "bin/s/.."},
          {.path = "bin/s", .kind = ArchiveEntry::symlink, .target = ".."}}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        const auto archive = writeArchive(folder, testing::makeArchive(c.entries));
        // The output sits two levels down so that an escape lands where the test can see it: from
        // here ../escaped is deep/escaped, and one step more is escaped in the temporary folder
        // itself.
        const auto out = folder / "deep" / "out";
        std::filesystem::create_directories(out);
        EXPECT_TRUE(extractArchive(archive, out).has_value()) << c.name;
        // Whatever was laid down before the refusal resolves inside.
        const auto inside = std::filesystem::canonical(out);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
            if (!entry.is_symlink()) continue;
            // The error code keeps canonical from throwing on a dangling or looping link, which
            // leads nowhere and is passed over.
            std::error_code unresolved;
            const auto resolved = std::filesystem::canonical(entry.path(), unresolved);
            if (!unresolved) EXPECT_TRUE(resolved.string().starts_with(inside.string())) << c.name << ": " << entry.path();
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "deep" / "escaped")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder / "escaped")) << c.name;
        EXPECT_FALSE(std::filesystem::exists("/tmp/mirelo-escaped")) << c.name;
    }
}

TEST(ArchiveExtraction, RefusesArchivesThatUnpackTooLarge) {
    TempDir folder;
    // 4096 equal letters compress to very little, so the limit of 1024 has to count unpacked
    // bytes, not the size of the archive file.
    const auto archive = writeArchive(folder, testing::makeArchive({{.path = "big", .contents = std::string(4096, 'a')}}));
    const auto out = folder / "out";
    std::filesystem::create_directory(out);
    EXPECT_TRUE(extractArchive(archive, out, {}, {.maximumBytes = 1024}).has_value());
    const auto garbage = folder.write("garbage.tar.gz", std::string("not an archive"));
    EXPECT_TRUE(extractArchive(garbage, out).has_value());
}

TEST(Installation, FoundFromItsProgramAndSwappedWhole) {
    TempDir folder;
    const auto root = folder / "Mirelo";
    folder.write("Mirelo/bin/mirelo", std::string("old program"));
    folder.write("Mirelo/mirelo", std::string("old launcher"));
    folder.write("Mirelo/user-file", std::string("old"));
    std::filesystem::permissions(root / "mirelo", std::filesystem::perms::owner_all);
    const auto installation = installationOf(root / "bin" / "mirelo");
    ASSERT_TRUE(installation);
    // The root is two levels above the program and is compared in canonical form, because the
    // temporary folder may itself be reached through a link.
    EXPECT_EQ(installation->root, std::filesystem::canonical(root));
    EXPECT_TRUE(canReplace(*installation));
    EXPECT_FALSE(installationOf("/usr/bin/env")) << "a system package is not a user installation";

    PrivateFolder staging(folder.path());
    struct stat info {};
    ASSERT_EQ(::stat(staging.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const auto staged = staging.path() / "staged";
    std::filesystem::create_directory(staged);
    // The staged folder is still empty here. The refusal has to come before anything is moved,
    // which the surviving user-file shows.
    EXPECT_TRUE(replaceInstallation(*installation, staged).has_value()) << "no launcher: refused";
    EXPECT_EQ(std::filesystem::exists(root / "user-file"), true);

    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the swap.
        std::ofstream(staged / "mirelo") << "new launcher";
    }
    // A stream creates files without execute permission; owner_all gives the new launcher the same
    // rights as the old one.
    std::filesystem::permissions(staged / "mirelo", std::filesystem::perms::owner_all);
    ASSERT_EQ(replaceInstallation(*installation, staged), std::nullopt);
    EXPECT_EQ(mirelo::testing::readFile(root / "mirelo").size(), std::string("new launcher").size());
    // The folder is exchanged as a whole, not merged: a file that the new copy lacks is gone from
    // the root.
    EXPECT_FALSE(std::filesystem::exists(root / "user-file"));
    EXPECT_TRUE(std::filesystem::exists(staged / "user-file")) << "the old copy waits in the private folder";
}

}  // namespace
}  // namespace mirelo::update
