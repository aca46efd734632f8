// Text lookup: language resolution from the locale environment, the tables and their fallback, display texts.
#include <gtest/gtest.h>

#include <QLocale>

#include <fstream>

#include "ModelFixture.h"
#include "mirelo/app/TextLookup.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Json.h"

#ifndef MIRELO_TEXTS_SOURCE_DIR
#error "the tests read the shipped tables"
#endif

namespace mirelo::app::testing {
namespace {

// Checks how locale settings become language tags, how a text is found in JSON tables by language
// and key, and how counts, presets, sizes and errors are worded. All tests but the first share a
// fixture whose preferences start on the shipped tables, so the expected strings are the shipped
// wording and must change with it. A lookup takes the chosen language, or else the desktop's list,
// then a table, and ends at the key itself when no text is found. Tests may swap the tables or the
// language freely, since gtest builds the fixture anew for each one.
const std::filesystem::path shipped = MIRELO_TEXTS_SOURCE_DIR;

TEST(TextLookupTest, LocaleNamesBecomeBCP47InTheDesktopsOrder) {
    // The territory stays, joined by a hyphen, while the encoding and the modifier after "@" are
    // dropped.
    EXPECT_EQ(bcp47FromLocale("zh_CN.UTF-8"), "zh-CN");
    EXPECT_EQ(bcp47FromLocale("zh_TW"), "zh-TW");
    EXPECT_EQ(bcp47FromLocale("ja_JP.eucJP@euro"), "ja-JP");
    // "C" and "POSIX" name no language, so both give an empty string instead of a tag.
    EXPECT_EQ(bcp47FromLocale("C.UTF-8"), "");
    EXPECT_EQ(bcp47FromLocale("POSIX"), "");

    std::map<std::string, std::string> environment{
        {"LANGUAGE", "zh_TW:en"}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "de_DE.UTF-8"}};
    // Captures the map by reference, so the same reader sees each environment assigned further
    // down. A variable that is not set gives nullopt, which differs from one set to an empty text.
    auto reader = [&](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
    // LANGUAGE is a colon-separated list and comes first. LC_MESSAGES follows it and hides LANG,
    // so "de-DE" is not in the result.
    EXPECT_EQ(preferredLanguages(reader), (std::vector<std::string>{"zh-TW", "en", "ja-JP"}));
    environment = {{"LC_ALL", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}};
    // LC_ALL hides LANG, which adds no second entry.
    EXPECT_EQ(preferredLanguages(reader), std::vector<std::string>{"zh-CN"});
    environment.clear();
    // With nothing set the list stays empty: English is not put in here but is the fallback of the
    // text lookup.
    EXPECT_TRUE(preferredLanguages(reader).empty());
}

// Preferences with a replaceable list of desktop languages. Members are initialized in the order
// of declaration, so the harness must stay above the preferences it makes.
class TextsTest : public ::testing::Test {
protected:
    ModelHarness harness;
    std::shared_ptr<AppPreferences> preferences = harness.makePreferences();
    // Stands for the desktop's languages. A test assigns to it directly, and the next lookup
    // follows.
    std::vector<std::string> preferred{"en-US"};

    void SetUp() override {
        preferences->setTextTables(std::make_shared<TextTables>(std::vector<std::filesystem::path>{shipped}));
        // The callback reads the member through this instead of holding a copy of the list, which
        // is what lets a later assignment take effect.
        preferences->setPreferredLanguages([this] { return preferred; });
    }
};

TEST_F(TextsTest, EveryLanguageHasATranslationOfEveryEnglishKey) {
    // English is the reference: the other tables are measured against its keys.
    const auto english = json::parse(mirelo::testing::readText(shipped / "en.json"));
    for (const char* code : {"zh-Hans", "zh-Hant", "ja"}) {
        SCOPED_TRACE(code);
        const auto table = json::parse(mirelo::testing::readText(shipped / (std::string(code) + ".json")));
        // These languages have no singular: a count's one form is English's alone.
        std::size_t singulars = 0;
        for (const auto& [key, text] : english.items()) {
            if (key.ends_with("_one")) {
                ++singulars;
                EXPECT_FALSE(table.contains(key)) << key;
                continue;
            }
            // A fatal check, because the next line indexes a const table, which cannot add a key
            // that is missing.
            ASSERT_TRUE(table.contains(key)) << key;
            EXPECT_FALSE(table[key].get<std::string>().empty()) << key;
        }
        // Catches keys that English does not have. The loop has shown that every English key
        // except the singulars is present, so equal sums leave no room for extras: 10 English keys
        // with 2 singulars require a table of exactly 8.
        EXPECT_EQ(table.size() + singulars, english.size());
    }
    // The keys the model itself shows.
    for (const char* key : {"queue_storage_error", "preset_load_error", "watch_storage_error", "image_only",
                            "folder_unavailable", "output_missing", "batch_finished", "notification_denied",
                            "folder_import_unreadable_other", "source_unavailable", "processing_failed",
                            "reveal_failed", "queue_not_saved", "last_drop_not_saved"})
        EXPECT_TRUE(english.contains(key)) << key;
}

TEST_F(TextsTest, LanguageFollowsTheChoiceOrTheDesktopAndFallsBackToTheKey) {
    // A Chinese tag picks its script by territory (TW, CN) or by the script it names (Hant).
    // German has no table and the empty list names nothing, so both end at English.
    const std::vector<std::pair<std::vector<std::string>, std::string>> systemCases{
        {{"zh-TW"}, "批次處理完成"}, {{"zh-CN"}, "批量处理完成"}, {{"zh-Hant-HK"}, "批次處理完成"},
        {{"ja-JP"}, "一括処理が完了しました"}, {{"de-DE"}, "Batch finished"}, {{}, "Batch finished"}};
    for (const auto& [languages, text] : systemCases) {
        preferred = languages;
        EXPECT_EQ(preferences->text("batch_finished"), text);
    }
    preferred = {"ja"};
    // An explicit choice wins over the desktop's list, which asks for Japanese at this point.
    preferences->setLanguage(AppLanguage::simplifiedChinese);
    EXPECT_EQ(preferences->text("batch_finished"), "批量处理完成");
    EXPECT_EQ(preferences->text("no_such_key"), "no_such_key");

    // No table can be read from this folder, which the test does not create, so even a key that
    // English has comes back as itself.
    preferences->setTextTables(std::make_shared<TextTables>(std::vector<std::filesystem::path>{harness.dir / "none"}));
    EXPECT_EQ(preferences->text("batch_finished"), "batch_finished");
}

TEST_F(TextsTest, TableNamesMatchWithoutRegardToCaseAndDamagedTablesFallBack) {
    const auto folder = harness.dir / "texts";
    std::filesystem::create_directories(folder);
    // The file name is in lower case while the language code is "zh-Hans", so an exact match of
    // names would miss it on a case-sensitive file system. The temporary stream closes at the end
    // of the statement, so the text is on disk before it is read.
    std::ofstream(folder / "zh-hans.json") << R"({"width":"宽"})";
    // The closing brace is left out on purpose, so this table does not parse.
    std::ofstream(folder / "en.json") << R"({"width": 5)";
    // The first folder does not exist; the search has to go on to the second.
    preferences->setTextTables(std::make_shared<TextTables>(std::vector<std::filesystem::path>{harness.dir / "x", folder}));
    preferences->setLanguage(AppLanguage::simplifiedChinese);
    EXPECT_EQ(preferences->text("width"), "宽");
    preferences->setLanguage(AppLanguage::english);
    // The damaged English table counts as having no texts. The lookup ends at the key and does not
    // borrow the Chinese text, although that table has the same key.
    EXPECT_EQ(preferences->text("width"), "width");
}

// Every count is a whole sentence from the table, in the form the language gives that number.
TEST_F(TextsTest, CountsTakeTheirLanguagesFormAsWholeSentences) {
    // One expected sentence: the key is given without its "_one" or "_other" ending, which
    // countText adds from the language and the count.
    struct Case {
        AppLanguage language;
        const char* key;
        long long count;
        const char* text;
    };
    // English takes the singular for 1 alone, so 0 reads "0 images". The Japanese and Chinese rows
    // with a count of 1 show that these languages use their general form even there.
    const Case cases[] = {
        {AppLanguage::english, "images_count", 1, "1 image"},
        {AppLanguage::english, "images_count", 2, "2 images"},
        {AppLanguage::english, "images_count", 0, "0 images"},
        {AppLanguage::english, "outputs_count", 1, "1 output"},
        {AppLanguage::english, "folders_watching", 1, "1 folder watching"},
        {AppLanguage::english, "folders_watching", 3, "3 folders watching"},
        {AppLanguage::english, "folder_import_unreadable", 1, "1 item or folder could not be read."},
        {AppLanguage::english, "folder_import_unreadable", 4, "4 items or folders could not be read."},
        {AppLanguage::english, "byte_count", 1, "1 byte"},
        {AppLanguage::english, "byte_count", 12, "12 bytes"},
        {AppLanguage::japanese, "images_count", 1, "1 枚の画像"},
        {AppLanguage::japanese, "byte_count", 12, "12 バイト"},
        {AppLanguage::japanese, "folders_watching", 1, "1 件のフォルダを監視中"},
        {AppLanguage::simplifiedChinese, "outputs_count", 1, "1 个输出"},
        {AppLanguage::simplifiedChinese, "byte_count", 12, "12 字节"},
        {AppLanguage::traditionalChinese, "folders_watching", 2, "2 個資料夾監看中"},
        {AppLanguage::traditionalChinese, "byte_count", 1, "1 位元組"},
    };
    for (const Case& c : cases) {
        preferences->setLanguage(c.language);
        EXPECT_EQ(preferences->countText(c.key, c.count), c.text) << c.key << " " << c.count;
    }
    // Which form a number takes: only English has a singular.
    EXPECT_EQ(pluralForm("en", 1), "one");
    // A region does not matter: "en-GB" follows the rule of "en".
    EXPECT_EQ(pluralForm("en-GB", 1), "one");
    EXPECT_EQ(pluralForm("en", 0), "other");
    // The whole number decides, not its last digit, so 21 is no singular.
    EXPECT_EQ(pluralForm("en", 21), "other");
    for (const char* code : {"ja", "zh-Hans", "zh-Hant"}) EXPECT_EQ(pluralForm(code, 1), "other") << code;
    // An unknown key reads as the key, as every other lookup does.
    EXPECT_EQ(preferences->countText("no_such_count", 2), "no_such_count");

    // No text of any table joins a number to a word the code adds: every count form holds its "%d".
    for (const char* code : {"en", "ja", "zh-Hans", "zh-Hant"}) {
        const auto table = json::parse(mirelo::testing::readText(shipped / (std::string(code) + ".json")));
        for (const auto& [key, text] : table.items()) {
            // Other keys are skipped, since a text that is no count form need not hold a number.
            if (key.ends_with("_one") || key.ends_with("_other"))
                EXPECT_NE(text.get<std::string>().find("%d"), std::string::npos) << code << " " << key;
        }
    }
}

// Traditional Chinese names each thing with one word: folder, watch and preset, and the default preset's label
// does not repeat the word for preset.
TEST_F(TextsTest, TraditionalChineseUsesOneWordPerThing) {
    // Reads the table directly, so that a stray word is found under any key and not just under
    // those the tests look up.
    const auto table = json::parse(mirelo::testing::readText(shipped / "zh-Hant.json"));
    for (const auto& [key, text] : table.items()) {
        const std::string value = text.get<std::string>();
        EXPECT_EQ(value.find("檔案夾"), std::string::npos) << key;
        // The clipboard's key is exempt: this word is ruled out for watching folders, not for the
        // clipboard.
        if (key != "clipboard_monitoring") EXPECT_EQ(value.find("監視"), std::string::npos) << key;
    }
    preferences->setLanguage(AppLanguage::traditionalChinese);
    // A preset as constructed is the default one, so its name comes from the table.
    Preset base;
    EXPECT_NE(preferences->text("preset"), preferences->presetName(base));
    EXPECT_EQ(preferences->text("preset"), preferences->text("use_preset"));
    // Singular and plural keys share one text here, as the noun does not change with number.
    EXPECT_EQ(preferences->text("presets"), preferences->text("preset"));
}

TEST_F(TextsTest, PresetNamesAndSummaries) {
    Preset base;
    base.name = "Renamed";
    // The default preset shows the translated label even when a name is stored in it.
    EXPECT_EQ(preferences->presetName(base), "Default");
    Preset other;
    other.id = Uuid::random();
    other.name = " Web ";
    // The name is shown as stored, with its spaces; trimming is not done at display.
    EXPECT_EQ(preferences->presetName(other), " Web ");
    other.name.clear();
    // An empty name would leave a blank label, so it reads as the default even for a preset with
    // an id of its own.
    EXPECT_EQ(preferences->presetName(other), "Default");

    // Builds a preset with exactly the given formats. The outputs are cleared first, because a new
    // preset may already hold some, which would change the count in the summary.
    auto withOutputs = [](std::vector<OutputFormat> formats, Quality quality) {
        Preset p;
        p.quality = quality;
        p.outputs.clear();
        for (auto f : formats) {
            OutputSpec o;
            o.format = f;
            p.outputs.push_back(o);
        }
        return p;
    };
    EXPECT_EQ(preferences->summary(withOutputs({OutputFormat::webp}, Quality::balanced)), "WEBP \u00B7 Balanced");
    // PNG has no lossy quality to name, so "Lossless" replaces the word for the chosen quality.
    EXPECT_EQ(preferences->summary(withOutputs({OutputFormat::png}, Quality::highest)), "PNG \u00B7 Lossless");
    EXPECT_EQ(preferences->summary(withOutputs({OutputFormat::png, OutputFormat::png}, Quality::highest)),
              "2 outputs \u00B7 Lossless");
    // One JPEG among the outputs is enough to bring back the quality's own name; "Lossless" needs
    // every output to be PNG, as in the case above.
    EXPECT_EQ(preferences->summary(withOutputs({OutputFormat::png, OutputFormat::jpeg}, Quality::highest)),
              "2 outputs \u00B7 Highest");
    EXPECT_EQ(preferences->summary(withOutputs({OutputFormat::original}, Quality::smallest)),
              "Original format \u00B7 Smallest");
}

TEST_F(TextsTest, SizeNamesAndReadableErrors) {
    // Numbers follow Qt's default locale, which is separate from the language of the texts, so it
    // is fixed here for the separators to be predictable.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Width and height are left out unless given, which is how a side becomes "Auto" below.
    auto rule = [](ResizeMode mode, double value, std::optional<std::int64_t> w = std::nullopt,
                   std::optional<std::int64_t> h = std::nullopt) {
        ResizeSpec s;
        s.mode = mode;
        s.value = value;
        s.width = w;
        s.height = h;
        return s;
    };
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::original, 0)), "Original size");
    // At most two decimals are kept and trailing zeros are dropped: 33.333 gives 33.33, while 50
    // stays 50.
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::scale, 33.333)), "33.33%");
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::scale, 50)), "50%");
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::scale, 12.5)), "12.5%");
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::scale, 1234.5)), "1,234.5%");
    // Pixels are cut to whole numbers, not rounded: 800.9 gives 800.
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::width, 800.9)), "Width 800 px");
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::height, 600)), "Height 600 px");
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::dimensions, 0, 800)), "800 \u00D7 Auto px");
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::dimensions, 0, std::nullopt, 90)), "Auto \u00D7 90 px");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The decimal sign changes at once with the default locale, so the number is formatted anew at
    // each call.
    EXPECT_EQ(preferences->sizeName(rule(ResizeMode::scale, 33.333)), "33,33%");
    // The default locale belongs to the whole process and would otherwise stay German for the
    // tests that run later.
    QLocale::setDefault(QLocale::c());

    EXPECT_EQ(preferences->readableError("Invalid or incomplete image"), "The image could not be read.");
    // Matching an engine's message depends on case, so this one passes through unchanged.
    EXPECT_EQ(preferences->readableError("invalid or incomplete image"), "invalid or incomplete image");
    // The known phrase may stand anywhere in a longer message; the text around it is dropped.
    EXPECT_EQ(preferences->readableError("x Animated or multi-image y"),
              "Animated or multi-page images cannot be converted to this format.");
    EXPECT_EQ(preferences->readableError("output_path_conflict"), "Two outputs would be written to the same file.");
    EXPECT_EQ(preferences->readableError("some engine text"), "some engine text");
    // A failure kept with the system's reason reads as the sentence with the reason in parentheses.
    EXPECT_EQ(preferences->readableError("output_write_failed (No space left on device)"),
              "The output file could not be written. (No space left on device)");
    EXPECT_EQ(preferences->readableError("output_write_failed (Read-only file system)"),
              "The output file could not be written. (Read-only file system)");
    // Parentheses alone are not enough: the part before them must be a known key, or the whole
    // text stays as it is.
    EXPECT_EQ(preferences->readableError("some engine text (with words)"), "some engine text (with words)");
    // An image too large for the limits reads as such in every language, with its size.
    const std::string tooLarge = CodecError::tooLarge(70000, 10).errorDescription();
    // Pins the English sentence, since readableError recognizes this failure by its wording and
    // takes the size from it.
    EXPECT_EQ(tooLarge, "The image is too large: 70000 \u00D7 10 pixels.");
    EXPECT_EQ(preferences->readableError(tooLarge), tooLarge);
    preferences->setLanguage(AppLanguage::japanese);
    // Just the sentence is translated; 70000 and 10 are carried over from the English text.
    EXPECT_EQ(preferences->readableError(tooLarge), "\u753B\u50CF\u304C\u5927\u304D\u3059\u304E\u307E\u3059: 70000 \u00D7 10 "
                                                    "\u30D4\u30AF\u30BB\u30EB\u3002");
    // "x" is no number, so the pattern does not match and the text stays English although Japanese
    // is chosen.
    EXPECT_EQ(preferences->readableError("The image is too large: 7 \u00D7 x pixels."),
              "The image is too large: 7 \u00D7 x pixels.");
    preferences->setLanguage(AppLanguage::english);
    EXPECT_EQ(formatCount(preferences->text("folder_import_unreadable_other"), 3),
              "3 items or folders could not be read.");
    // Only "%d" is replaced. Other percent sequences are plain text, so a table's text is not run
    // as a printf format.
    EXPECT_EQ(formatCount("%s %n %d", 3), "%s %n 3");
}

}  // namespace
}  // namespace mirelo::app::testing
