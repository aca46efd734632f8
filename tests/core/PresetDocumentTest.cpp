// The preset document: stored form (byte-exact), schema upgrades, the check, removal, load and save.
#include "mirelo/core/Json.h"
#include "mirelo/core/PresetDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TempDir.h"
#include "mirelo/platform/AtomicFile.h"

namespace mirelo {
namespace {

// These ids are fixed because sampleText spells them out. The digits after the letters also make
// them easy to tell apart in a failure message.
const Uuid outputA = Uuid::fromString("AAAAAAAA-0000-4000-8000-000000000001");
const Uuid presetB = Uuid::fromString("BBBBBBBB-0000-4000-8000-000000000002");
const Uuid outputB = Uuid::fromString("BBBBBBBB-0000-4000-8000-0000000000B1");
const Uuid watchC = Uuid::fromString("CCCCCCCC-0000-4000-8000-000000000003");

// Turns the outcome of validate() into a string so that a test can compare it in one line. A
// ProcessingError gives its own code, a CodecError gives "codec", and an exception of another type
// passes through and fails the test.
std::string codeOf(const PresetDocument& document) {
    try {
        document.validate();
        return "ok";
    } catch (const ProcessingError& error) {
        return error.code();
    } catch (const CodecError&) {
        return "codec";
    }
}

// The id defaults to a fresh random one, so presets built here clash by id only when a test passes
// one on purpose, as the "Twin" case does.
Preset named(std::string name, Uuid id = Uuid::random()) {
    Preset preset;
    preset.id = id;
    preset.name = std::move(name);
    return preset;
}

// Builds in memory the document that sampleText holds as text. The two must be changed together,
// because several tests compare them byte for byte. The first preset stays at its defaults apart
// from the output id, while Shop, the watch and the clipboard rule move away from theirs.
PresetDocument sampleDocument() {
    PresetDocument document;
    document.presets[0].outputs[0].id = outputA;
    Preset shop = named("Shop", presetB);
    shop.revision = 3;
    shop.quality = Quality::detailed;
    shop.saveMode = SaveMode::fixed;
    // The two bytes are stored as base64, so 'b' and 'm' appear in sampleText as "Ym0=".
    shop.folderBookmark = Bytes{'b', 'm'};
    shop.folderPath = "/srv/out";
    shop.subfolderName = "web";
    shop.overwrite = true;
    shop.outputs[0].id = outputB;
    shop.outputs[0].name = "Large";
    shop.outputs[0].format = OutputFormat::webp;
    // The width is set and the height is left open. In the stored form an open height is written
    // as null, not left out.
    shop.outputs[0].resize = {ResizeMode::dimensions, 100, 1600, std::nullopt};
    shop.outputs[0].suffix = "_{size}";
    shop.outputs[0].suffixUsesVariables = true;
    document.presets.push_back(shop);
    document.selectedID = presetB;
    WatchRule rule;
    rule.id = watchC;
    rule.folderPath = "/in";
    rule.bookmark = Bytes{1, 2, 3};
    rule.presetID = presetB;
    rule.recursive = true;
    document.watches.push_back(rule);
    ClipboardRule clipboard;
    clipboard.enabled = true;
    clipboard.autoCopy = true;
    clipboard.presetID = presetB;
    document.clipboard = clipboard;
    return document;
}

// Optional values do not share one convention: an unset bookmark has no key at all, as in the
// first preset and the clipboard rule, while an open height is an explicit null. The clipboard
// formats appear as jpeg, png, webp. Other tests cut pieces out of this text by searching for
// them, so a change here can also affect their patterns.
const std::string sampleText =
    R"({"schemaVersion":4,"presets":[)"
    R"({"id":"00000000-0000-0000-0000-000000000001","name":"","revision":1,"quality":3,"saveMode":"original",)"
    R"("folderPath":"","useSubfolder":true,"subfolderName":"mirelo","overwrite":false,"outputs":[)"
    R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"","format":"original",)"
    R"("resize":{"mode":"original","value":100,"width":1000,"height":500},"suffix":"","suffixUsesVariables":false,)"
    R"("filenameMode":"original","customName":""}]},)"
    R"({"id":"BBBBBBBB-0000-4000-8000-000000000002","name":"Shop","revision":3,"quality":4,"saveMode":"fixed",)"
    R"("folderBookmark":"Ym0=","folderPath":"\/srv\/out","useSubfolder":true,"subfolderName":"web","overwrite":true,)"
    R"("outputs":[{"id":"BBBBBBBB-0000-4000-8000-0000000000B1","name":"Large","format":"webp",)"
    R"("resize":{"mode":"dimensions","value":100,"width":1600,"height":null},"suffix":"_{size}",)"
    R"("suffixUsesVariables":true,"filenameMode":"original","customName":""}]}],)"
    R"("selectedID":"BBBBBBBB-0000-4000-8000-000000000002",)"
    R"("watches":[{"id":"CCCCCCCC-0000-4000-8000-000000000003","folderPath":"\/in","bookmark":"AQID",)"
    R"("presetID":"BBBBBBBB-0000-4000-8000-000000000002","recursive":true,"includeExisting":false,"enabled":true,)"
    R"("outputPath":""}],)"
    R"("clipboard":{"enabled":true,"formats":["jpeg","png","webp"],"presetID":"BBBBBBBB-0000-4000-8000-000000000002",)"
    R"("outputPath":"","autoCopy":true}})";

// Compares field by field, so that a failure names the part that differs instead of reporting two
// unequal documents.
void expectSame(const PresetDocument& a, const PresetDocument& b) {
    EXPECT_EQ(a.schemaVersion, b.schemaVersion);
    EXPECT_EQ(a.presets, b.presets);
    EXPECT_EQ(a.selectedID, b.selectedID);
    EXPECT_EQ(a.watches, b.watches);
    EXPECT_EQ(a.clipboard, b.clipboard);
}

TEST(PresetDocumentTest, ByteExactAgainstHandWrittenText) {
    PresetDocument document = sampleDocument();
    EXPECT_EQ(codeOf(document), "ok");
    // Writing and reading are each held against the hand-written text. A round trip alone would
    // still pass if writer and reader shared the same mistake, such as a misspelt key.
    EXPECT_EQ(toJson(document), sampleText);
    PresetDocument read = fromJson<PresetDocument>(sampleText);
    expectSame(read, document);
    EXPECT_EQ(toJson(read), sampleText);
}

TEST(PresetDocumentTest, DefaultDocumentSavesAndLoads) {
    testing::TempDir dir;
    PresetDocument document;
    EXPECT_EQ(codeOf(document), "ok");
    auto file = dir / "a" / "b" / "presets-v1.json";
    document.save(file);  // creates the missing folders
    std::string text = testing::readText(file);
    // Two kinds of empty are stored differently: an unset clipboard rule leaves no key, while an
    // empty list of watches is written as [].
    EXPECT_EQ(text.find("clipboard"), std::string::npos);
    EXPECT_NE(text.find(R"("watches":[])"), std::string::npos);
    PresetDocument loaded = PresetDocument::load(file);
    EXPECT_EQ(loaded.schemaVersion, 4);
    ASSERT_EQ(loaded.presets.size(), 1u);
    EXPECT_EQ(loaded.presets[0].id, Preset::baseID);
    EXPECT_EQ(loaded.presets[0].name, "");
    EXPECT_EQ(loaded.selectedID, Preset::baseID);
    EXPECT_TRUE(loaded.watches.empty());
    EXPECT_FALSE(loaded.clipboard);
    // Only the document file itself is left in the folder.
    std::size_t entries = 0;
    // A temporary file left behind by the save would raise this count above one.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// Builds a small document with a chosen version and subfolder name. It leaves out the output's
// name, suffixUsesVariables, filenameMode and customName, the resize width and height, and the
// watches, so reading it also shows that these may be missing. The subfolder is pasted in
// unescaped and must not need JSON escapes.
std::string withVersion(int version, const std::string& subfolder) {
    return R"({"schemaVersion":)" + std::to_string(version) +
           R"(,"presets":[{"id":"00000000-0000-0000-0000-000000000001","name":"","revision":1,"quality":3,"saveMode":"original","folderPath":"","useSubfolder":false,"subfolderName":")" +
           subfolder +
           R"(","overwrite":false,"outputs":[{"id":"AAAAAAAA-0000-4000-8000-000000000001","format":"original","resize":{"mode":"original","value":100},"suffix":""}]}],"selectedID":"00000000-0000-0000-0000-000000000001"})";
}

TEST(PresetDocumentTest, SchemaUpgrades) {
    // Versions 1 to 3 are raised to 4 while reading, and the exact subfolder name "Processed"
    // becomes "mirelo". A different case, a trailing space or another name is left untouched.
    for (int version : {1, 2, 3}) {
        PresetDocument document = fromJson<PresetDocument>(withVersion(version, "Processed"));
        EXPECT_EQ(document.schemaVersion, 4);
        EXPECT_EQ(document.presets[0].subfolderName, "mirelo") << version;
        EXPECT_EQ(fromJson<PresetDocument>(withVersion(version, "processed")).presets[0].subfolderName, "processed");
        EXPECT_EQ(fromJson<PresetDocument>(withVersion(version, "Processed ")).presets[0].subfolderName, "Processed ");
        EXPECT_EQ(fromJson<PresetDocument>(withVersion(version, "Other")).presets[0].subfolderName, "Other");
        EXPECT_TRUE(fromJson<PresetDocument>(withVersion(version, "x")).watches.empty());
    }
    // In a version 4 document the same name is kept, so the replacement depends on the stored
    // version and not on the name alone.
    EXPECT_EQ(fromJson<PresetDocument>(withVersion(4, "Processed")).presets[0].subfolderName, "Processed");
    // A version that is a whole number but not supported is a ProcessingError with a code. A
    // missing, quoted or fractional version, checked further down, is a DecodeError, so the two
    // failures can be told apart.
    for (int version : {0, 5, -1}) {
        try {
            fromJson<PresetDocument>(withVersion(version, "x"));
            ADD_FAILURE() << version;
        } catch (const ProcessingError& error) {
            EXPECT_EQ(error.code(), "invalid_preset_file");
        }
    }
    EXPECT_THROW(fromJson<PresetDocument>(R"({"presets":[],"selectedID":"00000000-0000-0000-0000-000000000001"})"),
                 json::DecodeError);
    EXPECT_THROW(fromJson<PresetDocument>(R"({"schemaVersion":"4","presets":[],"selectedID":"00000000-0000-0000-0000-000000000001"})"),
                 json::DecodeError);
    EXPECT_THROW(fromJson<PresetDocument>(R"({"schemaVersion":4.5,"presets":[],"selectedID":"00000000-0000-0000-0000-000000000001"})"),
                 json::DecodeError);
    EXPECT_THROW(fromJson<PresetDocument>(R"({"schemaVersion":4,"presets":[]})"), json::DecodeError);
}

TEST(PresetDocumentTest, ReadingIsAllOrNothing) {
    // Searching for the suffix "_{size}" finds the second preset, since the first has an empty
    // one. A single missing key deep in one output must refuse the whole document, not just that
    // preset.
    std::string noSuffix = sampleText;
    noSuffix.replace(noSuffix.find(R"("suffix":"_{size}",)"), std::string(R"("suffix":"_{size}",)").size(), "");
    EXPECT_THROW(fromJson<PresetDocument>(noSuffix), json::DecodeError);
    std::string noEnabled = sampleText;
    // The watch and the clipboard rule both contain "enabled":true, so the pattern includes the
    // key that follows to pick the watch. Only the "enabled" part is then removed.
    auto at = noEnabled.find(R"("enabled":true,"outputPath")");
    noEnabled.replace(at, std::string(R"("enabled":true,)").size(), "");
    EXPECT_THROW(fromJson<PresetDocument>(noEnabled), json::DecodeError);
    std::string badFormat = sampleText;
    // The 7 is the length of the text searched for: the bracket, two quotes and four letters.
    badFormat.replace(badFormat.find(R"(["jpeg")"), 7, R"(["jpg")");
    EXPECT_THROW(fromJson<PresetDocument>(badFormat), json::DecodeError);
    std::string watchesObject = sampleText;
    // The 11 characters are the key, the colon and the opening bracket. The closing bracket is
    // changed to a brace on the next line, so the text stays well-formed JSON and can fail only
    // because "watches" is an object and not an array.
    watchesObject.replace(watchesObject.find(R"("watches":[)"), 11, R"("watches":{"a":)");
    watchesObject.replace(watchesObject.find(R"(}],"clipboard")"), 2, "}}");
    EXPECT_THROW(fromJson<PresetDocument>(watchesObject), json::DecodeError);
    // The cuts range from empty text to a document that lacks only its last brace.
    for (std::size_t cut : {0ul, 1ul, 50ul, 300ul, sampleText.size() - 1})
        EXPECT_THROW(fromJson<PresetDocument>(sampleText.substr(0, cut)), json::DecodeError) << cut;
    // "watches" and "clipboard" may be missing or null.
    std::string nulls = withVersion(4, "x");
    // The new keys go in just before the closing brace, which relies on withVersion() ending with
    // that brace. The unknown key has to be ignored.
    nulls.insert(nulls.size() - 1, R"(,"watches":null,"clipboard":null,"unknown":[1])");
    PresetDocument document = fromJson<PresetDocument>(nulls);
    EXPECT_TRUE(document.watches.empty());
    EXPECT_FALSE(document.clipboard);
}

TEST(PresetDocumentTest, ClipboardRule) {
    ClipboardRule a, b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.formats, (std::set<ImageFormat>{ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp}));
    // The formats form a set, so inserting gif then png equals inserting png then gif, and a
    // user's order of clicks cannot make two rules differ.
    a.formats = {};
    a.formats.insert(ImageFormat::gif);
    a.formats.insert(ImageFormat::png);
    b.formats = {};
    b.formats.insert(ImageFormat::png);
    b.formats.insert(ImageFormat::gif);
    EXPECT_EQ(a, b);
    // The repeated "png" collapses into one entry, and a null bookmark reads the same as a missing
    // one.
    auto read = fromJson<ClipboardRule>(
        R"({"enabled":false,"formats":["png","png","gif"],"presetID":"00000000-0000-0000-0000-000000000001","outputBookmark":null,"outputPath":"","autoCopy":false})");
    EXPECT_EQ(read.formats, (std::set<ImageFormat>{ImageFormat::png, ImageFormat::gif}));
    // An empty list stays empty and is not filled with the three default formats, so choosing no
    // format survives a reload.
    auto empty = fromJson<ClipboardRule>(
        R"({"enabled":false,"formats":[],"presetID":"00000000-0000-0000-0000-000000000001","outputPath":"","autoCopy":false})");
    EXPECT_TRUE(empty.formats.empty());
    ClipboardRule full;
    full.outputBookmark = Bytes{7, 7};
    full.outputPath = "/o";
    EXPECT_EQ(fromJson<ClipboardRule>(toJson(full)), full);
    // Only "autoCopy" is missing here. It has no fallback when read, so the rule is refused.
    EXPECT_THROW(fromJson<ClipboardRule>(R"({"enabled":false,"formats":[],"presetID":"00000000-0000-0000-0000-000000000001","outputPath":""})"),
                 json::DecodeError);
}

TEST(PresetDocumentValidateTest, Codes) {
    PresetDocument document;
    // validate() accepts only the current version. Reading raises older versions first, so this
    // state can arise only from a document changed in memory.
    document.schemaVersion = 3;
    EXPECT_EQ(codeOf(document), "invalid_preset_file");
    document = PresetDocument();
    document.presets.clear();
    EXPECT_EQ(codeOf(document), "invalid_preset_file");
    document = PresetDocument();
    // The selection follows the new id, so the one fault left is that no preset has the base id
    // any more.
    document.presets[0].id = Uuid::random();
    document.selectedID = document.presets[0].id;
    EXPECT_EQ(codeOf(document), "invalid_preset_file");
    document = PresetDocument();
    document.selectedID = Uuid::random();
    EXPECT_EQ(codeOf(document), "invalid_preset_file");
    document = PresetDocument();
    document.presets.push_back(named("Twin", Preset::baseID));
    EXPECT_EQ(codeOf(document), "invalid_preset_file");

    document = PresetDocument();
    // Names are compared without case and without surrounding whitespace, so " shop" and "SHOP"
    // count as one name.
    document.presets.push_back(named(" shop"));
    document.presets.push_back(named("SHOP"));
    EXPECT_EQ(codeOf(document), "duplicate_name");
    document = PresetDocument();
    // A name made only of whitespace counts as missing. The default document passes with an empty
    // name on its base preset, so the base is exempt from this rule.
    document.presets.push_back(named("  \n"));
    EXPECT_EQ(codeOf(document), "name_required");
    document = PresetDocument();
    // Once the base preset has a name, that name takes part in the check for duplicates like the
    // others.
    document.presets[0].name = "Base";
    document.presets.push_back(named("base"));
    EXPECT_EQ(codeOf(document), "duplicate_name");
    // Canonically equivalent names are equal.
    document = PresetDocument();
    // The first name holds é as one code point, the second an E followed by a combining acute
    // accent. Comparing bytes or merely folding case would miss the match, so the names have to be
    // normalised as well.
    document.presets.push_back(named("Caf\xC3\xA9"));
    document.presets.push_back(named("CAFE\xCC\x81"));
    EXPECT_EQ(codeOf(document), "duplicate_name");

    // A preset that repeats a name and fails its own check reports its own check.
    document = PresetDocument();
    document.presets.push_back(named("A"));
    document.presets.push_back(named("a"));
    // "a" now both repeats "A" and has no outputs. The result shows that a preset's own check runs
    // before its name is compared with the earlier ones.
    document.presets.back().outputs.clear();
    EXPECT_EQ(codeOf(document), "output_required");
    // A repeated name is reported before a later preset's own check.
    document.presets.back().outputs = {OutputSpec()};
    document.presets.push_back(named("C"));
    // C fails its own check because of the empty subfolder name, but "a" comes before it. Presets
    // are therefore checked one by one in order, not in one pass for their own faults and another
    // for names.
    document.presets.back().subfolderName = "";
    EXPECT_EQ(codeOf(document), "duplicate_name");

    document = PresetDocument();
    // A default rule names no folder to watch and is refused. The bookmark added below is enough
    // by itself, even with the folder path left unset.
    WatchRule rule;
    document.watches.push_back(rule);
    EXPECT_EQ(codeOf(document), "invalid_watch");
    document.watches[0].bookmark = Bytes{1};
    EXPECT_EQ(codeOf(document), "ok");
    document.watches[0].presetID = Uuid::random();
    EXPECT_EQ(codeOf(document), "invalid_watch");
    document.watches[0].presetID = Preset::baseID;
    // The copy keeps the id of the first rule. Two rules with one id are a fault of the document,
    // so the code is invalid_preset_file and not invalid_watch.
    document.watches.push_back(document.watches[0]);
    EXPECT_EQ(codeOf(document), "invalid_preset_file");
    document.watches.pop_back();
    document.clipboard = ClipboardRule();
    EXPECT_EQ(codeOf(document), "ok");
    // A clipboard rule that points at an unknown preset gives invalid_preset_file, whereas the
    // same fault in a watch gives invalid_watch.
    document.clipboard->presetID = Uuid::random();
    EXPECT_EQ(codeOf(document), "invalid_preset_file");

    document = PresetDocument();
    // The default output keeps its original size, yet a resize value of zero is still refused. The
    // error comes up as a CodecError, which codeOf reports as "codec".
    document.presets[0].outputs[0].resize.value = 0;
    EXPECT_EQ(codeOf(document), "codec");
}

TEST(PresetDocumentRemoveTest, RefusalsChangeNothing) {
    PresetDocument document = sampleDocument();
    // Three refusals share one code: removing the base preset, naming the removed preset as its
    // own replacement, and naming a replacement that is not in the document.
    for (auto [id, replacement] : {std::pair{Preset::baseID, presetB}, std::pair{presetB, presetB},
                                   std::pair{presetB, Uuid::random()}}) {
        try {
            document.removePreset(id, replacement);
            ADD_FAILURE();
        } catch (const ProcessingError& error) {
            EXPECT_EQ(error.code(), "base_cannot_delete");
        }
        // Comparing the whole text shows that nothing was altered before the refusal, including
        // the selection and the rules.
        EXPECT_EQ(toJson(document), sampleText);
    }
}

TEST(PresetDocumentRemoveTest, HandsUsesToReplacement) {
    PresetDocument document = sampleDocument();
    // This second watch keeps the default preset, the base, so it shows that a rule not using the
    // removed preset is left as it was.
    WatchRule other;
    other.bookmark = Bytes{9};
    document.watches.push_back(other);
    // The selection, the first watch and the clipboard rule all point at this preset. Each must
    // move to the replacement, or the document would refer to a missing id and fail validate().
    document.removePreset(presetB, Preset::baseID);
    ASSERT_EQ(document.presets.size(), 1u);
    EXPECT_EQ(document.selectedID, Preset::baseID);
    EXPECT_EQ(document.watches[0].presetID, Preset::baseID);
    EXPECT_EQ(document.watches[1].presetID, Preset::baseID);
    EXPECT_EQ(document.clipboard->presetID, Preset::baseID);
    // Removing an id no preset has changes nothing.
    std::string before = toJson(document);
    document.removePreset(Uuid::random(), Preset::baseID);
    EXPECT_EQ(toJson(document), before);
    // A document that fails its check refuses every removal.
    PresetDocument broken = sampleDocument();
    // A default watch rule is invalid, so the document already fails its check. The code that
    // comes back is that of the check, not base_cannot_delete, although the removal itself would
    // be allowed.
    broken.watches.push_back(WatchRule());
    std::string brokenText = toJson(broken);
    try {
        broken.removePreset(presetB, Preset::baseID);
        ADD_FAILURE();
    } catch (const ProcessingError& error) {
        EXPECT_EQ(error.code(), "invalid_watch");
    }
    EXPECT_EQ(toJson(broken), brokenText);
}

TEST(PresetDocumentFileTest, LoadFailures) {
    testing::TempDir dir;
    try {
        PresetDocument::load(dir / "missing.json");
        ADD_FAILURE();
    } catch (const std::exception& error) {
        // A missing file has to be recognisable, so that a caller can tell a first start from a
        // damaged document.
        EXPECT_TRUE(platform::isNoSuchFile(error));
    }
    auto empty = dir.write("empty.json", "");
    EXPECT_THROW(PresetDocument::load(empty), json::DecodeError);
    auto junk = dir.write("junk.json", "\x00\x01garbage");
    EXPECT_THROW(PresetDocument::load(junk), json::DecodeError);
    std::string text = withVersion(4, "x");
    // The search includes the key because the same id also appears as the preset's own id. The
    // changed text is still well-formed, so the failure shows that load() validates a document
    // after decoding it.
    text.replace(text.find(R"("selectedID":"00000000-0000-0000-0000-000000000001")"),
                 std::string(R"("selectedID":"00000000-0000-0000-0000-000000000001")").size(),
                 R"("selectedID":"00000000-0000-0000-0000-000000000009")");
    auto unselected = dir.write("unselected.json", text);
    try {
        PresetDocument::load(unselected);
        ADD_FAILURE();
    } catch (const ProcessingError& error) {
        EXPECT_EQ(error.code(), "invalid_preset_file");
    }
    // Reading never rewrites the file, also for an old version.
    auto old = dir.write("old.json", withVersion(2, "Processed"));
    // The version 2 document is upgraded in memory only. Its text is kept here to show that the
    // file stays the same until someone saves.
    std::string before = testing::readText(old);
    PresetDocument loaded = PresetDocument::load(old);
    EXPECT_EQ(loaded.presets[0].subfolderName, "mirelo");
    EXPECT_EQ(testing::readText(old), before);
    auto folder = dir / "folder.json";
    std::filesystem::create_directory(folder);
    // A folder in place of the file is an error of the file system, distinct from the DecodeError
    // for unreadable contents.
    EXPECT_THROW(PresetDocument::load(folder), std::filesystem::filesystem_error);
}

// A document saved by a text editor that writes a byte-order mark still loads.
TEST(PresetDocumentFileTest, LoadsAfterAByteOrderMark) {
    testing::TempDir dir;
    auto marked = dir.write("marked.json", "\xEF\xBB\xBF" + withVersion(4, "x"));
    EXPECT_EQ(PresetDocument::load(marked).presets[0].subfolderName, "x");
}

TEST(PresetDocumentFileTest, FailedSaveWritesNothing) {
    testing::TempDir dir;
    PresetDocument bad;
    bad.presets.push_back(named("x"));
    // "x" and "X" count as the same name, so the document fails its check when it is saved.
    bad.presets.push_back(named("X"));
    auto file = dir / "new" / "presets-v1.json";
    EXPECT_THROW(bad.save(file), ProcessingError);
    // The parent folder must not appear either, so the check has to run before save() creates
    // folders.
    EXPECT_FALSE(std::filesystem::exists(dir / "new"));
    auto existing = dir.write("presets-v1.json", "old contents");
    EXPECT_THROW(bad.save(existing), ProcessingError);
    EXPECT_EQ(testing::readText(existing), "old contents");
    // The same file then takes a valid document. Matching the full text shows that the old
    // contents were replaced and not appended to or partly overwritten.
    sampleDocument().save(existing);
    EXPECT_EQ(testing::readText(existing), sampleText);
    expectSame(PresetDocument::load(existing), sampleDocument());
}

}  // namespace
}  // namespace mirelo

namespace mirelo {
namespace {

// Truncated and mutated documents fail with a decoding or document error, never anything else.
TEST(PresetDocumentRobustnessTest, MutationsNeverCrash) {
    // Reads and, when that succeeds, validates one text. The inner handlers cover the errors
    // validate() may raise, the outer ones those of reading, where a bad version is already a
    // ProcessingError. An exception of another type leaves the lambda and fails the test. Whether
    // a text is accepted does not matter here.
    auto check = [](const std::string& text) {
        try {
            PresetDocument document = fromJson<PresetDocument>(text);
            try {
                document.validate();
            } catch (const ProcessingError&) {
            } catch (const CodecError&) {
            }
        } catch (const json::DecodeError&) {
        } catch (const ProcessingError&) {
        }
    };
    // The upper bound is inclusive, so the last call checks the complete document.
    for (std::size_t cut = 0; cut <= sampleText.size(); ++cut) check(sampleText.substr(0, cut));
    std::uint64_t seed = 12345;
    auto next = [&] {
        // A linear congruential step whose unsigned overflow is well defined and intended. With
        // the fixed seed the same mutations come up on each run.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so they are shifted away.
        // That leaves 31 bits, plenty for the small remainders taken below.
        return static_cast<std::size_t>(seed >> 33);
    };
    const std::string alphabet = "{}[]\":,0123456789.-eE truefalsnul\\/ABCDEF\x00\xFF";
    for (int round = 0; round < 4000; ++round) {
        std::string text = sampleText;
        // One to four edits per round, each applied to the result of the one before.
        int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = next() % text.size();
            switch (next() % 3) {
                case 0: text[at] = alphabet[next() % alphabet.size()]; break;
                // Removes one to eight characters. Near the end fewer may remain, and
                // std::string::erase then stops at the end of the text.
                case 1: text.erase(at, 1 + next() % 8); break;
                default: text.insert(at, 1, alphabet[next() % alphabet.size()]); break;
            }
            // The next edit takes a remainder by text.size(), which would divide by zero if the
            // text had been erased completely.
            if (text.empty()) text = "{";
        }
        check(text);
    }
}

}  // namespace
}  // namespace mirelo
