// The empty-state picture and a job row in every status, in light and dark, and the picture's frame timer.
#include <gtest/gtest.h>

#include <atomic>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/main/EmptyDropAnimation.h"
#include "mirelo/ui/main/JobRow.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;
using testing::saveScreenshot;
using testing::settle;
using testing::useTheme;

// English texts from the installed tables, as the window shows them.
struct EnglishTexts {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    EnglishTexts() { preferences.setLanguage(AppLanguage::english); }
};

// A small picture standing in for a real thumbnail.
app::Thumbnail sampleThumbnail() {
    app::Thumbnail thumb{.width = 64, .height = 48};
    thumb.rgba.resize(64 * 48 * 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            auto* px = &thumb.rgba[static_cast<std::size_t>((y * 64 + x) * 4)];
            px[0] = static_cast<std::uint8_t>(40 + x * 3);
            px[1] = static_cast<std::uint8_t>(90 + y * 2);
            px[2] = static_cast<std::uint8_t>(200 - y);
            px[3] = 255;
        }
    return thumb;
}

OutputResult written(std::int64_t bytes, ImageFormat format) {
    OutputResult r;
    r.status = OutputResult::Status::completed;
    r.output =
        ProcessedOutput{.url = std::filesystem::path("/home/ana/Pictures/out/file"), .format = format, .bytes = bytes};
    return r;
}

std::vector<app::ImageJob> sampleJobs() {
    auto base = [](const char* path, Status status) {
        app::ImageJob job;
        job.source = path;
        job.status = status;
        job.width = 4032;
        job.height = 3024;
        job.sourceFormat = "JPEG";
        job.inputBytes = 2'480'000;
        OutputSpec webp;
        webp.format = OutputFormat::webp;
        job.preset.outputs = {webp};
        job.thumbnail = sampleThumbnail();
        return job;
    };
    std::vector<app::ImageJob> jobs;
    jobs.push_back(base("/home/ana/Pictures/holiday.photo.JPG", Status::waiting));
    auto resume = base("/home/ana/Pictures/restored-from-journal.png", Status::waiting);
    resume.needsResume = true;
    resume.thumbnail.reset();
    resume.sourceFormat = "PNG";
    jobs.push_back(resume);
    jobs.push_back(
        base("/home/ana/Pictures/"
             "a-very-long-file-name-from-a-camera-export-that-cannot-fit-in-its-column-at-all-2026-12-26.heic",
             Status::processing));
    auto done = base("/home/ana/Pictures/harbour.jpg", Status::completed);
    done.results = {written(612'000, ImageFormat::webp)};
    jobs.push_back(done);
    auto grew = base("/home/ana/Pictures/icon.png", Status::completed);
    grew.inputBytes = 1'000;
    grew.sourceFormat = "PNG";
    grew.width = grew.height = 32;
    grew.results = {written(1'500, ImageFormat::webp)};
    grew.results.front().output->keptOriginalSize = true;
    grew.clipboardFormat = ImageFormat::png;
    jobs.push_back(grew);
    auto two = base("/home/ana/Pictures/product.tiff", Status::partial);
    OutputSpec avif;
    avif.format = OutputFormat::avif;
    two.preset.outputs.push_back(avif);
    two.results = {written(380'000, ImageFormat::webp)};
    two.error = "output_path_conflict";
    jobs.push_back(two);
    auto failed = base("/home/ana/Pictures/broken.jpg", Status::failed);
    failed.error = "Invalid or incomplete image";
    jobs.push_back(failed);
    jobs.push_back(base("/home/ana/Pictures/stopped.jpg", Status::cancelled));
    auto skipped = base("/home/ana/Pictures/already-small.gif", Status::skipped);
    auto skip = written(0, ImageFormat::gif);
    skip.output->skipped = true;
    skipped.results = {skip};
    jobs.push_back(skipped);
    // Restored from a damaged journal: the preset lost its outputs.
    auto damaged = base("/home/ana/Pictures/damaged-journal", Status::waiting);
    damaged.preset.outputs.clear();
    damaged.needsResume = true;
    damaged.thumbnail.reset();
    damaged.sourceFormat.clear();
    jobs.push_back(damaged);
    return jobs;
}

// The job list's table as the main window will show it: rows on a faint card with dividers, 1024 wide.
class RowTable : public QWidget {
public:
    explicit RowTable(const std::vector<app::ImageJob>& jobs, const RowTexts& texts) {
        setAutoFillBackground(true);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(48, 30, 48, 30);
        outer->setSpacing(8);
        auto* titles = new QHBoxLayout;
        titles->setContentsMargins(16, 0, 16, 0);
        titles->setSpacing(0);
        auto title = [&](const char* key, int width) {
            auto* label = new TextLabel(QString::fromStdString(texts.text(key)), kitFont(12), Theme::secondary, this);
            if (width > 0) label->setFixedWidth(width);
            return label;
        };
        titles->addWidget(title("image", 0), 1);
        titles->addWidget(title("original_bytes", 96));
        titles->addWidget(title("processed_bytes", 120));
        titles->addWidget(title("status", 140));
        titles->addWidget(title("actions", 72));
        outer->addLayout(titles);
        table_ = new QWidget(this);
        auto* rows = new QVBoxLayout(table_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            rows_.push_back(new JobRow(jobRowContent(jobs[i], texts), thumbnailImage(jobs[i]), {}, table_));
            rows->addWidget(rows_.back());
            if (i + 1 < jobs.size()) dividers_.push_back(rows->count()), rows->addSpacing(1);
        }
        outer->addWidget(table_);
        setFixedWidth(1024 + 96);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        const QRectF box = table_->geometry();
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::card, 0.2));
        painter.drawRoundedRect(box, 14, 14);
        painter.setPen(QPen(theme.color(Theme::border, 0.5), 1));
        auto* layout = table_->layout();
        for (int index : dividers_) {
            const QRect spacer = layout->itemAt(index)->geometry().translated(table_->pos());
            painter.drawLine(QPointF(box.left(), spacer.top() + 0.5), QPointF(box.right(), spacer.top() + 0.5));
        }
        painter.setPen(QPen(theme.color(Theme::border, 0.7), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
    }

public:
    std::vector<JobRow*> rows_;

private:
    QWidget* table_;
    std::vector<int> dividers_;
};

class MainScreens : public ::testing::TestWithParam<bool> {};

TEST_P(MainScreens, JobRowInEveryStatus) {
    const bool dark = GetParam();
    useTheme(dark);
    EnglishTexts english;
    const auto texts = RowTexts::from(english.preferences);
    RowTable table(sampleJobs(), texts);
    const QImage image = saveScreenshot(table, "job-rows", dark);
    EXPECT_EQ(image.width(), 1120);
    ASSERT_EQ(table.rows_.size(), 10u);
    for (auto* row : table.rows_) {
        // 48 of picture and 15 above and below it at the least.
        EXPECT_GE(row->height(), 78);
        EXPECT_EQ(row->width(), 1024);
    }
}

TEST_P(MainScreens, EmptyStatePictureAtFixedFrames) {
    const bool dark = GetParam();
    useTheme(dark);
    QWidget page;
    page.setAutoFillBackground(true);
    auto* row = new QHBoxLayout(&page);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(24);
    auto add = [&](bool targeted, bool reduceMotion, double seconds) {
        auto* picture = new EmptyDropAnimation(reduceMotion, &page);
        picture->freezeClock(seconds);
        picture->setTargeted(targeted);
        row->addWidget(picture);
        return picture;
    };
    add(false, false, 1.2);
    add(true, false, 0.4);
    add(false, true, 0);
    // Wait out the spring of the targeted one.
    page.show();
    settle(1500);
    const QImage image = saveScreenshot(page, "empty-state", dark);
    EXPECT_EQ(image.height(), 220 + 2 * EmptyDropAnimation::overdraw + 40);
}

INSTANTIATE_TEST_SUITE_P(Appearances, MainScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

TEST(EmptyDropAnimationFrames, RunOnlyWhileSeenAndMotionIsAllowed) {
    useTheme(false);
    QWidget window;
    auto* picture = new EmptyDropAnimation(false, &window);
    EXPECT_FALSE(picture->animating());
    window.show();
    settle();
    EXPECT_TRUE(picture->animating());
    window.showMinimized();
    settle(200);
    EXPECT_FALSE(picture->animating());
    window.showNormal();
    settle(200);
    EXPECT_TRUE(picture->animating());
    picture->hide();
    EXPECT_FALSE(picture->animating());
    picture->show();
    EXPECT_TRUE(picture->animating());
    picture->setReduceMotion(true);
    EXPECT_FALSE(picture->animating());
    window.hide();
    picture->setReduceMotion(false);
    EXPECT_FALSE(picture->animating());
}

}  // namespace
}  // namespace mirelo::ui

#include <QAbstractButton>
#include <QTest>

namespace mirelo::ui {
namespace {

TEST(JobRowButtons, EachButtonHandsItsActionOnAndChangesNothingItself) {
    useTheme(false);
    EnglishTexts english;
    const auto texts = RowTexts::from(english.preferences);
    auto jobs = sampleJobs();
    struct Case {
        std::size_t job;
        std::vector<std::pair<QString, RowAction>> buttons;
    };
    const std::vector<Case> cases{
        {3, {{QStringLiteral("Show in Folder"), RowAction::reveal}, {QStringLiteral("Remove"), RowAction::remove}}},
        {5, {{QStringLiteral("Retry"), RowAction::retry}, {QStringLiteral("Remove"), RowAction::remove}}},
        {2, {{QStringLiteral("Cancel"), RowAction::remove}}},
    };
    for (const auto& c : cases) {
        std::vector<RowAction> acted;
        std::optional<std::filesystem::path> revealed;
        JobRow row(jobRowContent(jobs[c.job], texts), std::nullopt,
                   [&](RowAction action, const std::optional<std::filesystem::path>& url) {
                       acted.push_back(action);
                       if (action == RowAction::reveal) revealed = url;
                   });
        row.setFixedWidth(1024);
        row.show();
        settle();
        const auto buttons = row.findChildren<QAbstractButton*>();
        ASSERT_EQ(buttons.size(), c.buttons.size()) << c.job;
        std::vector<RowAction> expected;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->toolTip(), c.buttons[i].first);
            EXPECT_TRUE(buttons[i]->isEnabled());
            QTest::mouseClick(buttons[i], Qt::LeftButton);
            expected.push_back(c.buttons[i].second);
        }
        EXPECT_EQ(acted, expected);
        if (c.job == 3) EXPECT_EQ(revealed, jobs[3].results.front().output->url);
    }
}

}  // namespace
}  // namespace mirelo::ui

#include <fstream>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/main/UpdateVersionSource.h"

namespace mirelo::ui {
namespace {

// An update driver that offers one fixed version.
class OfferedVersion : public UpdateVersionSource {
public:
    std::string availableVersion() const override { return "2.4.0"; }
    void check() override { ++checks; }
    void observe(std::function<void()>) override {}
    int checks = 0;
};

class MainWindowScreens : public ::testing::TestWithParam<bool> {};

TEST_P(MainWindowScreens, EmptyBatchWindow) {
    const bool dark = GetParam();
    useTheme(dark);
    EnglishTexts english;
    app::AppModel model(english.folder / "data", app::DesktopServices::linuxDesktop());
    OfferedVersion updates;
    MainWindow window(model, english.preferences, &updates, true);
    EXPECT_EQ(window.size(), MainWindow::defaultSize);
    const QImage image = saveScreenshot(window, "main-window-empty", dark);
    EXPECT_EQ(image.size(), QSize(1120, 760));
    EXPECT_EQ(window.layoutShown().content, MainContent::batchEmpty);
    EXPECT_TRUE(window.updateButton()->isVisible());
    window.updateButton()->click();
    EXPECT_EQ(updates.checks, 1);
    ASSERT_EQ(window.presetOptions().size(), 1u);
    EXPECT_TRUE(window.presetOptions().front().selected);

    window.setWatchMode(true);
    saveScreenshot(window, "main-window-watch", dark);
    EXPECT_EQ(window.layoutShown().content, MainContent::watchEmpty);
}

TEST_P(MainWindowScreens, RestoredJobsWithTheResumeBanner) {
    const bool dark = GetParam();
    useTheme(dark);
    EnglishTexts english;
    auto jobs = sampleJobs();
    std::vector<app::ImageJob> kept;
    for (auto& job : jobs)
        if (app::QueueJournal::isJournalled(job.status) && !job.preset.outputs.empty()) kept.push_back(job);
    app::QueueJournal::write(english.folder / "data" / app::QueueJournal::fileName, kept);
    app::AppModel model(english.folder / "data", app::DesktopServices::linuxDesktop());
    MainWindow window(model, english.preferences, nullptr, true);
    saveScreenshot(window, "main-window-restored", dark);
    EXPECT_EQ(window.layoutShown().content, MainContent::jobList);
    EXPECT_TRUE(window.layoutShown().resumeBanner);
    EXPECT_FALSE(window.updateButton()->isVisible());
    EXPECT_EQ(window.jobList()->rows().size(), kept.size());
}

TEST_P(MainWindowScreens, JobListWithARowInEveryStatus) {
    const bool dark = GetParam();
    useTheme(dark);
    EnglishTexts english;
    QWidget page;
    page.setAutoFillBackground(true);
    auto* padded = new QVBoxLayout(&page);
    padded->setContentsMargins(48, 30, 48, 0);
    auto* list = new JobListView(english.preferences, {}, &page);
    padded->addWidget(list);
    const auto jobs = sampleJobs();
    list->show(jobs, {.busy = true, .completed = 2, .savedBytes = 1'867'500}, true);
    page.resize(1120, 1100);
    saveScreenshot(page, "job-list", dark);
    EXPECT_EQ(list->rows().size(), jobs.size());
    EXPECT_EQ(list->dividerCount(), static_cast<int>(jobs.size()) - 1);
    EXPECT_FALSE(list->addButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Appearances, MainWindowScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace mirelo::ui

namespace mirelo::ui {
namespace {

// The spring passes its target on the way, and so do the opacities eased with it.
TEST(EmptyDropAnimationFrames, AHoverPaintsWithoutColourWarnings) {
    static std::atomic<int> warnings = 0;
    useTheme(false);
    QWidget window;
    auto* picture = new EmptyDropAnimation(false, &window);
    window.show();
    settle(100);
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.contains("setAlphaF")) ++warnings;
    });
    for (bool targeted : {true, false, true}) {
        picture->setTargeted(targeted);
        // Each frame of the spring is painted as the window would paint it.
        for (int frame = 0; frame < 40; ++frame) {
            picture->repaint();
            settle(16);
        }
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings.load(), 0);
}

}  // namespace
}  // namespace mirelo::ui
