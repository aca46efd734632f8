// The job row's texts, saving, status and buttons per job, decided without a display.
#include <gtest/gtest.h>

#include <QLocale>

#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/main/JobRowContent.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;

// Numbers in a fixed locale, whatever the machine's.
class EnglishNumbers : public ::testing::Environment {
public:
    // GoogleTest calls this before the first test runs. Expected texts such as "1.2 MB" rely on
    // the dot as decimal sign.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};
// The initialiser registers the environment before the tests start. GoogleTest takes ownership of
// the pointer, so it must not be deleted here.
const auto* englishNumbers = ::testing::AddGlobalTestEnvironment(new EnglishNumbers);

// Keys come back in brackets, so a test sees which key a text came from; a count as "[key:n]".
RowTexts bracketTexts() {
    // The order matters: text by key, then readable text for an error message, then text with a
    // count.
    return {[](std::string_view key) { return "[" + std::string(key) + "]"; },
            [](std::string_view message) {
                // One message gets a text that differs from its own words, which shows that a
                // row's error went through this function and not through the key lookup.
                if (message == "Invalid or incomplete image") return std::string("[read_error]");
                return "[" + std::string(message) + "]";
            },
            [](std::string_view key, long long n) { return "[" + std::string(key) + ":" + std::to_string(n) + "]"; }};
}

OutputSpec output(OutputFormat format) {
    OutputSpec entry;
    entry.format = format;
    return entry;
}

// A JPEG job with no results and its status left at the default; tests change just what they are
// about. The source has two dots and a capital extension so that the name split has something to
// get wrong.
app::ImageJob job(std::vector<OutputFormat> formats = {OutputFormat::webp}) {
    app::ImageJob job;
    job.source = "/photos/holiday.photo.JPG";
    job.width = 4032;
    job.height = 3024;
    job.sourceFormat = "JPEG";
    job.inputBytes = 1000;
    // Without this, outputs a preset holds by default would add to the requested ones and change
    // the size line, which depends on their number.
    job.preset.outputs.clear();
    for (auto format : formats) job.preset.outputs.push_back(output(format));
    return job;
}

// A completed output of the given size. The path ends in .webp whatever the format, so a format
// shown in a row has to come from the format field.
OutputResult result(std::int64_t bytes, ImageFormat format = ImageFormat::webp) {
    OutputResult r;
    r.status = OutputResult::Status::completed;
    r.output = ProcessedOutput{.url = std::filesystem::path("/out/holiday.photo.webp"), .format = format, .bytes = bytes};
    return r;
}

TEST(JobRowContent, NameKeepsTheExtensionWholeAndTheTooltipIsTheFullPath) {
    struct Case {
        const char* source;
        const char* stem;
        const char* extension;
        const char* accessible;
    };
    // The split is at the last dot, so "holiday.photo" stays whole. A dot with nothing after it
    // starts no extension and remains in the stem.
    for (const auto& c : {Case{"/photos/holiday.photo.JPG", "holiday.photo", ".JPG", "holiday.photo.JPG"},
                          Case{"/photos/README", "README", "", "README"},
                          Case{"/photos/trailing.", "trailing.", "", "trailing."}}) {
        auto j = job();
        j.source = c.source;
        const auto row = jobRowContent(j, bracketTexts());
        EXPECT_EQ(row.stem, c.stem) << c.source;
        EXPECT_EQ(row.extension, c.extension) << c.source;
        EXPECT_EQ(row.accessibleName, c.accessible) << c.source;
        EXPECT_EQ(row.tooltip, c.source);
    }
    const auto row = jobRowContent(job(), bracketTexts());
    EXPECT_EQ(row.dimensions, "4032 \u00D7 3024 \u00B7 JPEG");
    EXPECT_FALSE(row.clipboardLine);
    auto copied = job();
    copied.clipboardFormat = ImageFormat::png;
    EXPECT_EQ(jobRowContent(copied, bracketTexts()).clipboardLine, "[clipboard_source]");
}

TEST(JobRowContent, SizeLineBeforeAnyResultNamesTheTargetFormat) {
    auto original = job({OutputFormat::original});
    // The dash stands for a size not yet known. Keeping the original format means the target is
    // named after the source format.
    EXPECT_EQ(jobRowContent(original, bracketTexts()).sizeLine, "\u2014 \u00B7 JPEG");
    original.sourceFormat = "jpeg";  // kept as stored, not upper-cased
    EXPECT_EQ(jobRowContent(original, bracketTexts()).sizeLine, "\u2014 \u00B7 jpeg");
    EXPECT_EQ(jobRowContent(job({OutputFormat::webp}), bracketTexts()).sizeLine, "\u2014 \u00B7 WEBP");
    EXPECT_FALSE(jobRowContent(job(), bracketTexts()).saving);
}

TEST(JobRowContent, SavingReadsReducedOrIncreasedRoundedHalvesToEven) {
    struct Case {
        std::int64_t input;
        std::int64_t output;
        const char* text;
        bool reduced;
    };
    // The direction comes from the byte counts, not from the rounded percentage: 1000 to 1004 is
    // 0.4%, which reads 0% but still counts as increased, while equal sizes count as reduced. The
    // last two are exact halves: 8 to 7 is 12.5% and goes to 12, 8 to 5 is 37.5% and goes to 38.
    for (const auto& c : {Case{1000, 600, "[reduced] 40%", true}, Case{1000, 1500, "[increased] 50%", false},
                          Case{1000, 1000, "[reduced] 0%", true}, Case{1000, 1004, "[increased] 0%", false},
                          Case{8, 7, "[reduced] 12%", true}, Case{8, 5, "[reduced] 38%", true}}) {
        auto j = job();
        j.inputBytes = c.input;
        j.status = Status::completed;
        j.results = {result(c.output)};
        const auto row = jobRowContent(j, bracketTexts());
        // Stops the test here if there is no saving, because the next lines dereference it.
        ASSERT_TRUE(row.saving) << c.output;
        EXPECT_EQ(row.saving->text, c.text) << c.output;
        EXPECT_EQ(row.saving->reduced, c.reduced) << c.output;
    }
    auto empty = job();
    // A percentage of zero input bytes cannot be worked out, so the row must leave the saving out
    // even though a result exists.
    empty.inputBytes = 0;
    empty.results = {result(10)};
    EXPECT_FALSE(jobRowContent(empty, bracketTexts()).saving);
}

TEST(JobRowContent, SkippedOutputShowsADashWithItsOwnFormatAndNoSaving) {
    auto j = job({OutputFormat::original});
    // PNG differs from the JPEG source on purpose: the preset says original, so a line built from
    // the source would read JPEG.
    auto skipped = result(0, ImageFormat::png);
    skipped.output->skipped = true;
    skipped.output->url.reset();
    j.results = {skipped};
    j.status = Status::skipped;
    const auto row = jobRowContent(j, bracketTexts());
    EXPECT_EQ(row.sizeLine, "\u2014 \u00B7 PNG");
    EXPECT_FALSE(row.saving);
}

TEST(JobRowContent, SeveralOutputsShowTheSumAndTheirCountAtEveryStatus) {
    auto j = job({OutputFormat::webp, OutputFormat::avif});
    // With several outputs the sum is shown from the start, as zero bytes and not as a dash.
    EXPECT_EQ(jobRowContent(j, bracketTexts()).sizeLine, "[byte_count:0] \u00B7 [outputs_count:2]");
    j.results = {result(1500), result(2600, ImageFormat::avif)};
    j.status = Status::completed;
    const auto row = jobRowContent(j, bracketTexts());
    // 1500 + 2600 = 4100 bytes, shown as 4 KB. Sums below 1000 go through the counted byte text
    // instead, as in the line above. No saving is given for several outputs, even when all are
    // done.
    EXPECT_EQ(row.sizeLine, "4 KB \u00B7 [outputs_count:2]");
    EXPECT_FALSE(row.saving);
}

TEST(JobRowContent, JournalJobWithoutOutputsShowsADashInTheRowAndCountsNothingInTheSummary) {
    // A damaged journal can restore a job whose preset lost every output.
    auto j = job({});
    // The status is still waiting; this flag alone turns the key into awaiting_resume.
    j.needsResume = true;
    auto row = jobRowContent(j, bracketTexts());
    EXPECT_EQ(row.sizeLine, "\u2014");
    EXPECT_FALSE(row.saving);
    EXPECT_EQ(row.statusKey, "awaiting_resume");

    j.status = Status::completed;
    // The preset is still empty, so the size and the format can only come from the result.
    j.results = {result(400)};
    row = jobRowContent(j, bracketTexts());
    EXPECT_EQ(row.sizeLine, "[byte_count:400] \u00B7 WEBP");

    // The two counts are passed in separately, images first, and zero still goes through the
    // counted texts.
    EXPECT_EQ(jobListSummary(2, 3, bracketTexts()), "[images_count:2] \u00B7 [outputs_count:3]");
    EXPECT_EQ(jobListSummary(0, 0, bracketTexts()), "[images_count:0] \u00B7 [outputs_count:0]");
}

TEST(JobRowContent, StatusLineMarkerToneAndButtonsPerStatus) {
    struct Case {
        Status status;
        bool needsResume;
        const char* key;
        StatusMarker marker;
        Tone tone;
        // Empty when the row has no first button.
        std::optional<RowAction> first;
        const char* secondHelp;
    };
    // A job waiting for resume differs from a plain waiting one in its text alone. Partial and
    // failed share the secondary tone and the retry button, so the marker and the text tell them
    // apart.
    const std::vector<Case> cases{
        {Status::waiting, false, "waiting", StatusMarker::smallDot, Tone::secondary, std::nullopt, "[remove]"},
        {Status::waiting, true, "awaiting_resume", StatusMarker::smallDot, Tone::secondary, std::nullopt, "[remove]"},
        {Status::processing, false, "processing_now", StatusMarker::spinner, Tone::accent, std::nullopt, "[cancel]"},
        {Status::completed, false, "completed", StatusMarker::checkmark, Tone::success, RowAction::reveal, "[remove]"},
        {Status::partial, false, "partial", StatusMarker::dot, Tone::secondary, RowAction::retry, "[remove]"},
        {Status::failed, false, "failed", StatusMarker::exclamation, Tone::secondary, RowAction::retry, "[remove]"},
        {Status::cancelled, false, "cancelled", StatusMarker::dot, Tone::secondary, std::nullopt, "[remove]"},
        {Status::skipped, false, "skipped", StatusMarker::dot, Tone::secondary, std::nullopt, "[remove]"},
    };
    for (const auto& c : cases) {
        auto j = job();
        j.status = c.status;
        j.needsResume = c.needsResume;
        const auto row = jobRowContent(j, bracketTexts());
        EXPECT_EQ(row.statusKey, c.key);
        EXPECT_EQ(row.statusText, "[" + std::string(c.key) + "]");
        EXPECT_EQ(row.marker, c.marker) << c.key;
        EXPECT_EQ(row.statusTone, c.tone) << c.key;
        // Turns a missing button into an empty optional, so rows with and without one go through
        // the same comparison.
        EXPECT_EQ(row.firstButton ? std::optional(row.firstButton->action) : std::nullopt, c.first) << c.key;
        EXPECT_EQ(row.secondButton.icon, "xmark");
        // The action is remove even while processing, where the help text says cancel. Code
        // handling the click therefore cannot tell the two apart by the action.
        EXPECT_EQ(row.secondButton.action, RowAction::remove);
        EXPECT_EQ(row.secondButton.help, c.secondHelp) << c.key;
    }
}

TEST(JobRowContent, RevealTakesTheFirstOutputsFileOrNone) {
    auto j = job();
    j.status = Status::completed;
    j.results = {result(10)};
    EXPECT_EQ(jobRowContent(j, bracketTexts()).revealURL, std::filesystem::path("/out/holiday.photo.webp"));
    // The status still says completed, so the folder button stays although there is no file to
    // show. Whoever handles reveal has to expect an empty path.
    j.results.front().output.reset();
    const auto row = jobRowContent(j, bracketTexts());
    ASSERT_TRUE(row.firstButton);
    EXPECT_EQ(row.firstButton->icon, "folder");
    EXPECT_FALSE(row.revealURL);
}

TEST(JobRowContent, ErrorShowsOnlyOnFailedOrPartialJobsAsReadableText) {
    auto j = job();
    j.error = "Invalid or incomplete image";
    // The error stays set through the whole loop, so only the status can decide whether it is
    // shown.
    for (auto status : app::allJobStatuses) {
        j.status = status;
        const auto row = jobRowContent(j, bracketTexts());
        if (status == Status::failed || status == Status::partial)
            EXPECT_EQ(row.error, "[read_error]");
        else
            EXPECT_FALSE(row.error) << rawValue(status);
    }
    j.status = Status::failed;
    j.error.reset();
    EXPECT_FALSE(jobRowContent(j, bracketTexts()).error);
}

TEST(JobRowContent, KeptOriginalSizeShowsUnderTheStatusWhateverTheOutputCount) {
    // Two outputs are planned but one result exists; the line follows the flag on the result.
    auto j = job({OutputFormat::webp, OutputFormat::png});
    j.status = Status::completed;
    j.results = {result(300)};
    j.results.front().output->keptOriginalSize = true;
    EXPECT_EQ(jobRowContent(j, bracketTexts()).keptOriginal, "[kept_original]");
    j.results.front().output->keptOriginalSize = false;
    EXPECT_FALSE(jobRowContent(j, bracketTexts()).keptOriginal);
}

TEST(FileSizeText, CountsInDecimalUnitsAndNamesBytesInTheLanguage) {
    mirelo::testing::TempDir folder;
    // Stores the preferences in a temporary folder, so the test neither reads nor changes those of
    // the user running it.
    app::AppPreferences preferences(platform::UserDefaults(folder / "defaults.json"));
    preferences.setLanguage(AppLanguage::english);
    // Made once and used again after each language change below, so the texts must look up the
    // current language at every call.
    const RowTexts texts = RowTexts::from(preferences);
    // KB has no decimals, MB one and GB two. The unit is chosen with rounding in mind: 999'499
    // stays at 999 KB, but 999'600 would round to 1000 KB and so moves up to 1.0 MB. Negative
    // sizes read as zero.
    const std::pair<std::int64_t, const char*> english[] = {
        {0, "0 bytes"},         {1, "1 byte"},          {999, "999 bytes"},     {1000, "1 KB"},
        {1499, "1 KB"},         {999'499, "999 KB"},    {999'600, "1.0 MB"},    {1'240'000, "1.2 MB"},
        {3'400'000'000, "3.40 GB"}, {-5, "0 bytes"},
    };
    for (const auto& [bytes, text] : english) EXPECT_EQ(fileSizeText(bytes, texts), text) << bytes;
    // The byte word is the language's; Japanese and Chinese have one form for every count.
    const std::tuple<AppLanguage, const char*, const char*> others[] = {
        {AppLanguage::japanese, "12 バイト", "1 バイト"},
        {AppLanguage::simplifiedChinese, "12 字节", "1 字节"},
        {AppLanguage::traditionalChinese, "12 位元組", "1 位元組"},
    };
    for (const auto& [language, twelve, one] : others) {
        preferences.setLanguage(language);
        EXPECT_EQ(fileSizeText(12, texts), twelve);
        EXPECT_EQ(fileSizeText(1, texts), one);
        // From 1000 bytes on, the unit is the same in these languages; only the byte word is
        // translated.
        EXPECT_EQ(fileSizeText(1500, texts), "2 KB");
    }
}

}  // namespace
}  // namespace mirelo::ui
