// The main window's decisions without a window: rows and content per mode, preset options, job list texts, drops.
#include <gtest/gtest.h>

#include <QUrl>

#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/main/MainPresenter.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;

// Gives a test preferences of its own, kept in a temporary folder and set to English so that texts
// can be compared word for word. The folder is declared first because the preferences file lies in
// it: it exists before the preferences are built and outlives them.
struct English {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    English() { preferences.setLanguage(AppLanguage::english); }
};

// Each case compares the whole layout, so a field left out of the expected value must keep its
// default. A rule that switches on an extra row therefore fails here even though no case names
// that row.
TEST(MainLayoutTest, RowsAndContentFollowTheMode) {
    struct Case {
        MainFacts facts;
        MainLayout expected;
    };
    // The two importing cases differ only in the scan count. With 12 the scan row appears and the
    // empty state shows no progress; without a count the empty state shows the progress itself.
    // Its action is disabled in both.
    const Case cases[] = {
        {{}, {.presetBar = true, .content = MainContent::batchEmpty}},
        {{.hasJobs = true, .waitingForResume = true},
         {.resumeBanner = true, .presetBar = true, .content = MainContent::jobList}},
        {{.importing = true, .folderScanCount = 12},
         {.folderScanRow = true,
          .presetBar = true,
          .content = MainContent::batchEmpty,
          .emptyStateActionEnabled = false}},
        {{.importing = true},
         {.presetBar = true,
          .content = MainContent::batchEmpty,
          .emptyStateProgress = true,
          .emptyStateActionEnabled = false}},
        // Watch mode shows none of the batch rows, whatever the queue holds.
        {{.watch = true, .hasJobs = true, .waitingForResume = true, .folderScanCount = 3},
         {.content = MainContent::watchEmpty}},
        {{.watch = true, .hasWatches = true}, {.content = MainContent::watchList}},
    };
    for (const auto& c : cases) EXPECT_EQ(mainLayout(c.facts), c.expected);
}

// The fresh id matters: selection goes by id, so presets sharing one could not be told apart.
Preset named(const char* name) {
    Preset preset;
    preset.id = Uuid::random();
    preset.name = name;
    return preset;
}

TEST(PresetPicksTest, OneTitlePerPresetAndOneCheckMark) {
    English english;
    PresetDocument document;
    document.presets = {Preset(), named("Web"), named("Print")};
    document.selectedID = document.presets[1].id;
    const auto picks = presetPicks(document, english.preferences);
    ASSERT_EQ(picks.size(), 3u);
    // A rfind limited to position 0 tests for a prefix. The part after the middle dot is left open
    // here, and for the second preset the comparison with presetTitle covers it.
    EXPECT_EQ(picks[0].title.rfind("Preset - Default \u00B7 ", 0), 0u) << picks[0].title;
    EXPECT_EQ(picks[1].title.rfind("Preset - Web \u00B7 ", 0), 0u) << picks[1].title;
    EXPECT_EQ(picks[1].title, presetTitle(document.presets[1], english.preferences));
    EXPECT_FALSE(picks[0].selected);
    EXPECT_TRUE(picks[1].selected);
    EXPECT_FALSE(picks[2].selected);
    EXPECT_EQ(picks[2].id, document.presets[2].id);
}

TEST(PresetPicksTest, AnUnknownSelectedIdMarksTheFirstPresetTheModelWillUse) {
    English english;
    PresetDocument document;
    document.presets = {named("Web"), named("Print")};
    // A new random id matches neither preset, which forces the fall back to the first one.
    document.selectedID = Uuid::random();
    const auto picks = presetPicks(document, english.preferences);
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_TRUE(picks[0].selected);
    EXPECT_FALSE(picks[1].selected);
}

TEST(JobListTextsTest, TitleFooterCountsSavingsAndProgress) {
    English english;
    // A failed and a completed job: both ended.
    auto texts = jobListTexts({.completed = 1, .savedBytes = 1'500'000, .total = 2, .ended = 2}, english.preferences);
    EXPECT_EQ(texts.titleKey, "batch_finished");
    EXPECT_EQ(texts.footerKey, "batch_finished");
    EXPECT_EQ(texts.completed, "Completed 1 / 2");
    // Sizes use decimal units: 1,500,000 bytes is 1.5 MB, with 1 MB as 1,000,000 bytes.
    EXPECT_EQ(texts.saved, "Saved 1.5 MB");
    EXPECT_TRUE(texts.savedIsSuccess);
    // Failed and completed both ended: the bar is full while only one completed.
    EXPECT_EQ(texts.progressValue, 2.0);
    EXPECT_EQ(texts.progressTotal, 2.0);

    // Negative savings change the word and drop the sign, so -3,000 bytes reads as an increase of
    // 3 KB and is not marked as a success. Zero still reads as saved.
    texts = jobListTexts({.savedBytes = -3'000, .total = 2}, english.preferences);
    EXPECT_EQ(texts.saved, "Increased 3 KB");
    EXPECT_FALSE(texts.savedIsSuccess);
    EXPECT_EQ(jobListTexts({.savedBytes = 0, .total = 2}, english.preferences).saved, "Saved 0 bytes");
}

TEST(JobListTextsTest, TitleAndFooterRules) {
    English english;
    struct Case {
        QueueFacts facts;
        const char* title;
        const char* footer;
    };
    // Title and footer rank the facts differently. A busy queue or a startable job makes the title
    // "processing_images" even when paused, while the footer reports the pause first. Waiting for
    // a resume shows only when neither applies, and finished is what remains.
    const Case cases[] = {
        {{.paused = true, .busy = true}, "processing_images", "queue_paused"},
        // After a failed journal write the model is not busy, yet its waiting job could start.
        {{.paused = true, .startable = 1}, "processing_images", "queue_paused"},
        {{.busy = true}, "processing_images", "queue_running"},
        {{.waitingForResume = true}, "awaiting_resume", "awaiting_resume"},
        {{}, "batch_finished", "batch_finished"},
    };
    for (const auto& c : cases) {
        QueueFacts facts = c.facts;
        // The cases are const, so each is copied to give it one job. Nothing has ended in that
        // job, which is why the progress value is 0 in every case.
        facts.total = 1;
        const auto texts = jobListTexts(facts, english.preferences);
        EXPECT_EQ(texts.titleKey, c.title);
        EXPECT_EQ(texts.footerKey, c.footer);
        EXPECT_EQ(texts.progressValue, 0.0);
    }
    // An empty queue reports a total of 1 instead of 0, so a progress bar does not get an empty
    // range.
    EXPECT_EQ(jobListTexts({}, english.preferences).progressTotal, 1.0);

    // Paused with jobs able to start is at work; paused with only restored jobs waits for the resume.
    EXPECT_EQ(jobListTexts({.paused = true, .total = 1, .startable = 1}, english.preferences).titleKey,
              "processing_images");
    // With no startable job the title falls through to the resume, while the footer still puts the
    // pause first, so the two keys differ for the same facts.
    const auto restored = jobListTexts({.paused = true, .waitingForResume = true, .total = 1}, english.preferences);
    EXPECT_EQ(restored.titleKey, "awaiting_resume");
    EXPECT_EQ(restored.footerKey, "queue_paused");
}

TEST(DropPathTest, OnlyLocalAbsoluteFileUrls) {
    struct Case {
        QUrl url;
        std::optional<std::filesystem::path> expected;
    };
    // A host is accepted only when it is empty or localhost. Percent escapes are decoded, so
    // %E6%97%A5 becomes the single character U+65E5. An encoded zero byte is refused, since it
    // would cut the path short wherever it is read as a C string.
    const Case cases[] = {
        {QUrl::fromLocalFile("/home/ana/a b.jpg"), std::filesystem::path("/home/ana/a b.jpg")},
        {QUrl("file://localhost/home/ana/x.png"), std::filesystem::path("/home/ana/x.png")},
        {QUrl("file:///tmp/%E6%97%A5.png"), std::filesystem::path("/tmp/\u65E5.png")},
        {QUrl("file://server/share/x.png"), std::nullopt},
        {QUrl("https://example.com/x.png"), std::nullopt},
        {QUrl("smb://host/x.png"), std::nullopt},
        {QUrl("file:relative/x.png"), std::nullopt},
        {QUrl("file:///tmp/a%00b.png"), std::nullopt},
        {QUrl(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dropPath(c.url), c.expected) << c.url.toString().toStdString();
}

// The first flag refuses the drop whatever the second says. The third refuses it only while the
// second is off: (false, false, true) is turned down, (false, true, true) is taken.
TEST(AcceptsDropTest, RefusedWhileReadingOrWhileABatchImports) {
    EXPECT_TRUE(acceptsDrop(false, false, false));
    EXPECT_FALSE(acceptsDrop(true, false, false));
    EXPECT_FALSE(acceptsDrop(true, true, false));
    EXPECT_FALSE(acceptsDrop(false, false, true));
    EXPECT_TRUE(acceptsDrop(false, true, true));
}

// A call to fill returns true only when it settles the last open slot, so a caller learns exactly
// once that all loads are in. Here slots 2, 0 and 3 are settled first, and slot 1 completes the
// set.
TEST(DropCollectorTest, KeepsTheItemsOrderWhenLoadsFinishOutOfOrder) {
    DropCollector collector(4);
    EXPECT_FALSE(collector.fill(2, std::filesystem::path("/c")));
    EXPECT_FALSE(collector.fill(0, std::filesystem::path("/a")));
    EXPECT_FALSE(collector.fill(0, std::filesystem::path("/again")));  // given twice: ignored
    EXPECT_FALSE(collector.fill(9, std::filesystem::path("/out")));    // out of range: ignored
    EXPECT_FALSE(collector.fill(3, std::nullopt));                     // a failed load leaves its slot empty
    EXPECT_FALSE(collector.complete());
    EXPECT_TRUE(collector.fill(1, std::filesystem::path("/b")));
    EXPECT_TRUE(collector.complete());
    // Slot 3 counted as settled but holds no path, so it is left out and three paths remain of
    // four slots.
    EXPECT_EQ(collector.paths(), (std::vector<std::filesystem::path>{"/a", "/b", "/c"}));
    // With no slots the collector is complete from the start and no fill will ever return true, so
    // a caller has to ask complete() for an empty drop.
    EXPECT_TRUE(DropCollector(0).complete());
}

// A result holds either the folder or the key of the notice, never both. No path and two paths
// lead to the same notice; the first of several is not picked.
TEST(WatchDropTest, ExactlyOneFolderElseANotice) {
    EXPECT_EQ(watchDrop({"/home/ana/in"}), (WatchDrop{std::filesystem::path("/home/ana/in"), std::nullopt}));
    EXPECT_EQ(watchDrop({}), (WatchDrop{std::nullopt, "watch_one_folder"}));
    EXPECT_EQ(watchDrop({"/a", "/b"}), (WatchDrop{std::nullopt, "watch_one_folder"}));
}

}  // namespace
}  // namespace mirelo::ui
