// Drops on the main window with a real model: a local file becomes a finished job, other URLs are refused.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include "Interaction.h"
#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/LanguageChange.h"
#include "mirelo/ui/main/JobListModel.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/JobRowPainter.h"
#include "mirelo/ui/main/JobThumbnails.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;

using mirelo::testing::choose;
using mirelo::testing::click;
using mirelo::testing::typeInto;
using mirelo::testing::waitFor;

// True only once there is at least one job and none is waiting or processing. An empty queue gives
// false, so a wait begun right after a drop can't pass before the jobs arrive. Any other status
// counts as ended, failures too, so callers that need success check for completed themselves.
bool allEnded(const app::QueueState& queue) {
    const auto& jobs = queue.jobs();
    return !jobs.empty() && std::none_of(jobs.begin(), jobs.end(), [](const app::ImageJob& job) {
        return job.status == Status::waiting || job.status == Status::processing;
    });
}

// The texts the window shows now, in labels and as the names of its buttons.
QStringList shownTexts(QWidget& window) {
    // isVisible() is false for a widget inside a hidden parent, so texts of a view that is built
    // but not showing are left out. Callers search the list with contains(), which matches a whole
    // entry: "Completed 300 / 300" must be one entry exactly, not part of a longer one.
    QStringList texts;
    for (auto* label : window.findChildren<QLabel*>())
        if (label->isVisible()) texts << label->text();
    // Accessible names are taken from any visible widget that has one, because a control that
    // paints its own title or icon has no label to read. Job rows are then read from the model by
    // row number, so rows scrolled out of view are included as well.
    for (auto* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() && !widget->accessibleName().isEmpty()) texts << widget->accessibleName();
    // The job rows are painted; what they say is their content.
    for (auto* widget : window.findChildren<QWidget*>())
        if (auto* list = dynamic_cast<JobListView*>(widget); list && list->isVisible())
            for (int row = 0; row < list->rowCount(); ++row)
                texts << QString::fromStdString(list->model().content(row).statusText);
    return texts;
}

QUrl urlOf(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// The order of the members matters. The preferences and the model are built from the folder, and
// the window from those two, so each must come after what it uses. They are destroyed in reverse:
// the window goes first and the temporary folder last, once nothing is left that works in it.
struct DropHarness {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    app::AppModel model{folder / "data", app::DesktopServices::linuxDesktop()};
    MainWindow window{model, preferences, nullptr, true};

    DropHarness() {
        // Several tests compare with English literals such as "Batch finished", so the language is
        // fixed rather than taken from the machine. Language and theme are set before show(), so
        // the window first appears with both in place.
        preferences.setLanguage(AppLanguage::english);
        testing::useTheme(false);
        window.show();
        testing::settle();
    }
    // Writes a PNG into the harness folder and returns its path. The name may hold a subfolder, as
    // in "holiday/img1000.png", but that folder must exist already, since QImage::save does not
    // create it. Each call starts from the same seed, so two pictures of equal size have equal
    // pixels.
    std::filesystem::path picture(const char* name, int width = 40, int height = 30) {
        const auto path = folder / name;
        QImage image(width, height, QImage::Format_RGB32);
        // Smooth colour with a little grain, so it compresses as a photograph does.
        std::uint32_t grain = 1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The multiplication wraps at 32 bits, which unsigned arithmetic allows, and the
                // top four bits give a grain of 0 to 15. The first pixel gets 3, so its colour is
                // (43, 93, 203). With the grain added the channels stay below 206, 206 and 216, so
                // none overflows 255.
                grain = grain * 1664525u + 1013904223u;
                const int n = static_cast<int>(grain >> 28);
                image.setPixel(x, y,
                               qRgb(40 + 150 * x / width + n, 90 + 100 * y / height + n, 200 - 80 * x / width + n));
            }
        // EXPECT is used because the ASSERT macros return without a value and so don't compile in
        // a function that returns a path. A failed save is reported and the test goes on.
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
};

TEST(MainWindowDrop, ALocalFileBecomesAFinishedJobWithItsOutputOnDisk) {
    DropHarness harness;
    const auto source = harness.picture("drop me.png");
    const auto& queue = harness.model.queueState();
    // One drop mixes a remote address, a local file and a file URL whose host is another machine.
    // takeDrop() still answers true, since one of the three can be used. The last URL shows that
    // the file scheme alone is not enough to be accepted.
    ASSERT_TRUE(harness.window.takeDrop({QUrl("https://example.com/remote.png"),
                                         QUrl::fromLocalFile(QString::fromStdString(source.string())),
                                         QUrl("file://elsewhere/share/x.png")}));
    // The jobs run while waitFor() polls, so the queue is read again at each poll through the
    // reference. The emptiness check must come first, because front() on an empty list is
    // undefined.
    ASSERT_TRUE(waitFor([&] {
        return !queue.jobs().empty() && queue.jobs().front().status != Status::waiting &&
               queue.jobs().front().status != Status::processing;
    }));
    // A size of one proves that the two other URLs left no job behind, not even a failed one.
    ASSERT_EQ(queue.jobs().size(), 1u);
    const auto& job = queue.jobs().front();
    EXPECT_EQ(job.source, source);
    EXPECT_EQ(job.status, Status::completed) << job.error.value_or("");
    // Results, output and url are asserted in this order because each is reached through the one
    // before. Going on past an empty optional would be undefined, so these are ASSERTs and not
    // EXPECTs.
    ASSERT_FALSE(job.results.empty());
    ASSERT_TRUE(job.results.front().output);
    ASSERT_TRUE(job.results.front().output->url);
    EXPECT_TRUE(std::filesystem::exists(*job.results.front().output->url));
    EXPECT_EQ(harness.window.layoutShown().content, MainContent::jobList);
    EXPECT_EQ(harness.window.jobList()->rowCount(), 1);
}

TEST(MainWindowDrop, WatchModeTakesOneFolderAndOtherwiseSaysSo) {
    DropHarness harness;
    harness.window.setWatchMode(true);
    std::optional<std::filesystem::path> begun;
    // Replacing the callback lets the test record which folder the window asks to watch. The
    // optional stays empty until the callback runs, so it also shows when no request was made.
    harness.window.beginAddWatch = [&](const std::optional<std::filesystem::path>& folder) { begun = folder; };
    const auto folderURL = QUrl::fromLocalFile(QString::fromStdString(harness.folder.path().string()));
    // The same folder twice still counts as two URLs: there is no merging of duplicates. The drop
    // is accepted, yet it ends in a message and not in a watch.
    ASSERT_TRUE(harness.window.takeDrop({folderURL, folderURL}));
    EXPECT_EQ(harness.model.message(), std::optional<std::string>("watch_one_folder"));
    EXPECT_FALSE(begun);
    // The message is cleared so that the second drop starts without the first one's refusal.
    harness.model.setMessage(std::nullopt);
    ASSERT_TRUE(harness.window.takeDrop({folderURL}));
    EXPECT_EQ(begun, harness.folder.path());
    // In watch mode a dropped folder is offered for watching and its files are not queued.
    EXPECT_TRUE(harness.model.queueState().jobs().empty());
}

// A second message while the notice is open is shown, not dropped, and Done clears the one that was read.
TEST(MainWindowDrop, TheNoticeShowsTheNewestMessageAndDoneClearsIt) {
    DropHarness harness;
    // Looked up by object name at each call and not kept, because the box may be deleted once it
    // is closed. The wait after the click accepts both outcomes, gone or hidden.
    const auto notice = [&] { return harness.window.findChild<QMessageBox*>("notice"); };
    harness.model.setMessage(std::string("output_missing"));
    ASSERT_TRUE(waitFor([&] { return notice() && notice()->isVisible(); }));
    EXPECT_EQ(notice()->text().toStdString(), harness.preferences.readableError("output_missing"));
    // Kept to compare addresses later: the second message must change the text of this same box
    // instead of opening another.
    QMessageBox* first = notice();

    harness.model.setMessage(std::string("reveal_failed"));
    mirelo::testing::settle();
    EXPECT_EQ(notice(), first) << "one notice at a time";
    EXPECT_EQ(notice()->text().toStdString(), harness.preferences.text("reveal_failed"));
    // Guards the comparison above. If the key had no translation and the lookup gave back the key
    // itself, both sides would read "reveal_failed" and agree without proving anything.
    EXPECT_NE(harness.preferences.text("reveal_failed"), "reveal_failed");
    testing::saveScreenshot(*notice(), "main-notice-newest", false);
    testing::useTheme(true);
    testing::saveScreenshot(*notice(), "main-notice-newest", true);
    testing::useTheme(false);

    // With exactly one button, front() can't pick the wrong one.
    ASSERT_EQ(first->buttons().size(), 1);
    click(first->buttons().front());
    ASSERT_TRUE(waitFor([&] { return notice() == nullptr || !notice()->isVisible(); }));
    // Closing the box must also empty the model's message. The code set next is the one this test
    // began with, so a message left behind could not be told from a new one.
    EXPECT_FALSE(harness.model.message());

    // The next message opens a fresh notice.
    harness.model.setMessage(std::string("output_missing"));
    ASSERT_TRUE(waitFor([&] { return notice() && notice()->isVisible(); }));
    EXPECT_EQ(notice()->text().toStdString(), harness.preferences.readableError("output_missing"));
}

TEST(MainWindowDrop, APresetMadeInTheEditorNamesTheQueuesOutputsAsItsPreviewSaid) {
    DropHarness harness;
    const auto& queue = harness.model.queueState();
    // The width matters twice below: it is larger than the 1600 asked of the first output, so that
    // one is really scaled down, and it is the number expected in the second output's name.
    const auto source = harness.picture("harbour.png", 1800, 1200);
    // A first batch gives the editor's preview its example.
    ASSERT_TRUE(harness.window.takeDrop({urlOf(source)}));
    ASSERT_TRUE(waitFor([&] { return allEnded(queue); }));

    click(harness.window.findChild<QWidget*>("managePresets"));
    auto* sheet = harness.window.findChild<presets::PresetEditorSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }, 5000));
    click(sheet->findChild<QWidget*>("addPreset"));
    auto* name = sheet->findChild<QLineEdit*>("nameField");
    typeInto(name, "Web pair");
    QTest::keyClick(name, Qt::Key_Return);
    testing::settle(40);

    choose(sheet->findChild<PopupMenuControl*>("formatMenu"), "WEBP");
    choose(sheet->findChild<PopupMenuControl*>("sizeMenu"), "Width");
    typeInto(sheet->findChild<QLineEdit*>("sizeValue"), "1600");
    click(sheet->findChild<QWidget*>("addOutput"));
    // The menus are looked up again after the output was added, and index 1 is the new row. A
    // plain findChild would return a single menu, with no say in which row it belongs to.
    const auto formatMenus = sheet->findChildren<PopupMenuControl*>("formatMenu");
    ASSERT_EQ(formatMenus.size(), 2);
    choose(formatMenus.at(1), "AVIF");
    const auto suffixes = sheet->findChildren<presets::SuffixInput*>("suffixInput");
    ASSERT_EQ(suffixes.size(), 2);
    // The token goes in at the caret, which stands after the typed text, so the suffix becomes
    // "-q{width}".
    typeInto(suffixes.at(1)->field(), "-q");
    suffixes.at(1)->insertToken("{width}");
    testing::settle(40);

    const auto previews = sheet->findChildren<QWidget*>("previewName");
    // There are two outputs but one preview: the row with the plain suffix shows none.
    ASSERT_EQ(previews.size(), 1);
    const std::string predicted = previews.front()->property("fullName").toString().toStdString();
    // Built from the source's stem, the typed text, the width and the format: "harbour" + "-q" +
    // "1800" + ".avif". The width is 1800 and not 1600, because the resize was set on the first
    // output alone.
    EXPECT_EQ(predicted, "harbour-q1800.avif");
    click(sheet->findChild<QWidget*>("saveButton"));
    // A successful save removes the sheet from the window, so the pointer must not be used after
    // this. The message behind << is evaluated only when the wait fails, and then the sheet still
    // exists and can say why it refused.
    ASSERT_TRUE(waitFor([&] { return !harness.window.findChild<presets::PresetEditorSheet*>(); }, 5000))
        << sheet->state().validation().value_or("still open");

    // The saved preset is picked in the main window's preset bar, then the same picture dropped again.
    ASSERT_EQ(harness.model.document().presets.size(), 2u);
    const auto& picks = harness.window.presetOptions();
    // The name is searched for inside the title, as a title may hold more than the name. The menu
    // is then given the full title that was found.
    const auto pick = std::find_if(picks.begin(), picks.end(),
                                   [](const PresetPick& p) { return p.title.find("Web pair") != std::string::npos; });
    ASSERT_NE(pick, picks.end());
    choose(harness.window.presetPicker(), QString::fromStdString(pick->title));
    // Checked before the drop, since a choice that never reached the model would process the batch
    // with another preset and fail much later with a less clear message.
    ASSERT_EQ(harness.model.preset().name, "Web pair");
    ASSERT_TRUE(harness.window.takeDrop({urlOf(source)}));
    // The count is needed beside allEnded(): the first batch's job has ended already, so
    // allEnded() alone could be true before the second job is added.
    ASSERT_TRUE(waitFor([&] { return queue.jobs().size() == 2 && allEnded(queue); }));

    const auto& job = queue.jobs().back();
    ASSERT_EQ(job.status, Status::completed) << job.error.value_or("");
    ASSERT_EQ(job.results.size(), 2u);
    std::vector<std::string> written;
    for (const auto& result : job.results) {
        ASSERT_TRUE(result.output && result.output->url) << result.error.value_or("");
        EXPECT_TRUE(std::filesystem::exists(*result.output->url));
        EXPECT_EQ(result.output->url->parent_path(), source.parent_path() / "mirelo");
        written.push_back(result.output->url->filename().string());
    }
    // Results keep the order of the preset's outputs, so the WEBP comes first. It has no suffix
    // and keeps the bare name, while the second must equal what the editor predicted.
    EXPECT_EQ(written, (std::vector<std::string>{"harbour.webp", predicted}));
    EXPECT_EQ(job.results[0].output->width, 1600);
    // Both batches done, as the README shows the window.
    ASSERT_TRUE(waitFor([&] { return !harness.model.isBusy(); }));
    testing::settle(200);
    const auto titles = harness.window.findChildren<QLabel*>();
    const bool finished = std::any_of(titles.begin(), titles.end(),
                                      [](QLabel* l) { return l->text() == "Batch finished" && l->isVisible(); });
    EXPECT_TRUE(finished);
    testing::saveScreenshot(harness.window, "main-window-processed", false);
}

// A language chosen while the window is open re-texts the header, the job list and its rows, the preset
// bar and the watch views at once, and the mode and the list's scroll position stay as they were.
TEST(MainWindowDrop, AnOpenWindowFollowsTheLanguage) {
    DropHarness harness;
    const auto& queue = harness.model.queueState();
    QList<QUrl> urls;
    // Twelve rows are meant to overflow the list. The assertion on the scroll bar's maximum below
    // confirms it, as without a range the scroll position would prove nothing.
    for (int i = 0; i < 12; ++i)
        urls << urlOf(harness.picture(("picture " + std::to_string(i) + ".png").c_str()));
    ASSERT_TRUE(harness.window.takeDrop(urls));
    ASSERT_TRUE(waitFor([&] { return queue.jobs().size() == 12 && allEnded(queue); }));
    testing::settle(60);
    auto* scroll = harness.window.jobList()->list();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Halfway down, so that both a jump to the top and a jump to the end would change the value.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const int scrolled = scroll->verticalScrollBar()->value();

    // Reads the language in force at the time of the call, so the same key gives English before
    // the switch and Japanese after it.
    const auto text = [&](const char* key) { return QString::fromStdString(harness.preferences.text(key)); };
    const char* batchKeys[] = {"batch", "watch", "manage_presets", "add_images", "clear_list", "image", "status",
                               "completed"};
    QStringList english;
    for (const char* key : batchKeys) {
        english << text(key);
        EXPECT_TRUE(shownTexts(harness.window).contains(english.back())) << key;
    }

    harness.preferences.setLanguage(AppLanguage::japanese);
    // Setting the preference changes what text() returns; the open window is expected to follow
    // after this announcement. settle() then gives it time to do so before the texts are read.
    announceLanguageChange();
    testing::settle(60);
    const QStringList shown = shownTexts(harness.window);
    for (qsizetype i = 0; i < english.size(); ++i) {
        const QString japanese = text(batchKeys[i]);
        // A word spelled alike in both languages would make the next two checks contradict each
        // other, so the keys must differ.
        ASSERT_NE(japanese, english[i]) << batchKeys[i];
        EXPECT_TRUE(shown.contains(japanese)) << batchKeys[i];
        EXPECT_FALSE(shown.contains(english[i])) << batchKeys[i];
    }
    EXPECT_EQ(harness.window.jobList()->rowCount(), 12);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    testing::saveScreenshot(harness.window, "main-window-language-followed-ja", false);

    // In watch mode the empty state and, once there is a rule, the watch list follow back to English.
    harness.window.setWatchMode(true);
    testing::settle(30);
    EXPECT_TRUE(shownTexts(harness.window).contains(text("watch_title")));
    harness.preferences.setLanguage(AppLanguage::english);
    announceLanguageChange();
    testing::settle(60);
    // The mode must outlive the switch. The keys checked next are looked up again and so are now
    // the English texts.
    EXPECT_TRUE(harness.window.watchMode());
    EXPECT_TRUE(shownTexts(harness.window).contains(text("watch_title")));
    EXPECT_TRUE(shownTexts(harness.window).contains(text("add_folder")));
}

}  // namespace
}  // namespace mirelo::ui

namespace mirelo::ui {
namespace {

// Every row the list shows is painted: its name has ink, whatever else the row shows.
bool visibleRowsDrawn(QListView& list, int* seen = nullptr) {
    // Works on a picture of the viewport, so it judges what was painted and not what the model
    // holds. The count is written to seen only when no row fails; on an early false the caller's
    // value is untouched.
    const QImage shot = list.viewport()->grab().toImage();
    int rows = 0;
    // Starts at the row under a point near the top edge. With no row there, indexAt() gives row
    // -1, the loop is skipped and the result is false, so an empty list never passes as drawn.
    for (int row = list.indexAt(QPoint(10, 2)).row(); row >= 0 && row < list.model()->rowCount(); ++row) {
        const QRect box = list.visualRect(list.model()->index(row, 0));
        if (box.top() >= shot.height()) break;
        const QRect name = jobRowGeometry(box, static_cast<JobListModel*>(list.model())->content(row)).name;
        // The row's background is sampled near its right edge, just below its top, and both
        // coordinates are clamped to the picture because a row may be partly scrolled out.
        const QRgb ground = shot.pixel(std::min(shot.width() - 1, box.right() - 4), std::max(0, box.top() + 2));
        int ink = 0;
        for (int y = std::max(0, name.top()); y <= std::min(shot.height() - 1, name.bottom()); ++y)
            for (int x = name.left(); x < std::min(name.left() + 60, shot.width()); ++x) ink += shot.pixel(x, y) != ground;
        // Ink is a pixel within the first 60 columns of the name that differs from the background.
        // Fewer than 10 of them means the name was not drawn.
        if (ink < 10) return false;
        ++rows;
    }
    if (seen) *seen = rows;
    return rows > 0;
}

// A folder of three hundred: the rows are drawn while it runs and when it ends, at the top and the bottom,
// and only the rows that were shown got their pictures.
TEST(MainWindowDrop, AFolderOfThreeHundredIsDrawnWhileItRunsAndAtTheEnd) {
    DropHarness harness;
    const auto& queue = harness.model.queueState();
    const auto batch = harness.folder / "holiday";
    std::filesystem::create_directories(batch);
    for (int i = 0; i < 300; ++i) {
        // Starting at 1000 gives each name four digits, img1000 to img1299, so order by name is
        // also order by number.
        const std::string name = "holiday/img" + std::to_string(1000 + i) + ".png";
        harness.picture(name.c_str(), 60, 45);
    }
    ASSERT_TRUE(harness.window.takeDrop({urlOf(batch)}));
    JobListView& jobs = *harness.window.jobList();
    QListView& list = *jobs.list();
    // Waits for the full list and for work in progress together, so the checks that follow really
    // look at a running batch.
    ASSERT_TRUE(waitFor([&] { return jobs.rowCount() == 300 && queue.tally().processing > 0; }));
    testing::settle(30);
    int seen = 0;
    EXPECT_TRUE(visibleRowsDrawn(list, &seen));
    EXPECT_GE(seen, 5);
    const auto titles = harness.window.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](QLabel* l) { return l->text() == "Processing images" && l->isVisible(); }));
    testing::saveScreenshot(harness.window, "main-window-batch-running", false);

    ASSERT_TRUE(waitFor([&] { return allEnded(queue); }, 240000));
    // Thumbnails are made apart from the jobs and may still be pending when the last job ends. The
    // cache is counted below, so it has to be at rest first.
    ASSERT_TRUE(waitFor([&] { return jobs.thumbnails().pending() == 0; }));
    testing::settle(60);
    EXPECT_TRUE(visibleRowsDrawn(list));
    EXPECT_EQ(queue.tally().completed, 300);
    EXPECT_TRUE(shownTexts(harness.window).contains(QStringLiteral("Completed 300 / 300")));
    // Pictures were made for the rows on screen, not for the whole batch.
    EXPECT_GE(jobs.thumbnails().cached(), static_cast<std::size_t>(seen));
    // The lower bound is the number of rows seen earlier. The upper one leaves room for some rows
    // beyond those, yet would fail if pictures were made for the 300.
    EXPECT_LT(jobs.thumbnails().cached(), 60u);
    testing::saveScreenshot(harness.window, "main-window-batch-finished", false);

    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    // Events are handled inside the condition, because newly shown rows may ask for their
    // thumbnails only when they are painted. Checking pending() first could find 0 before any
    // request was made.
    ASSERT_TRUE(waitFor([&] {
        testing::settle(20);
        return jobs.thumbnails().pending() == 0 && visibleRowsDrawn(list);
    }));
    // Rows count from zero, so 299 is the last of 300.
    EXPECT_EQ(list.indexAt(QPoint(10, list.viewport()->height() - 20)).row(), 299);
    testing::saveScreenshot(harness.window, "main-window-batch-bottom", false);
}

}  // namespace
}  // namespace mirelo::ui
