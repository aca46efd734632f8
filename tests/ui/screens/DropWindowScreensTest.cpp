// The drop panel in each state, light and dark, drawn from content made the way the running panel makes it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QToolTip>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/dropwindow/DropPanelView.h"

namespace mirelo::ui {
namespace {

// Turns hand-made job lists into panel content with makeDropPanelContent, gives that to
// DropPanelView, and checks the view by picture, by click and hover, and through the accessibility
// interface. job makes one entry and poses gathers five sets of inputs. Tests also pick poses by
// position, so the order of that list matters. Each test sets the language to en-US over
// preferences in a temporary folder, because the expected words depend on it.
app::ImageJob job(const char* name, app::ImageJob::Status status, std::int64_t in = 0, std::int64_t out = 0) {
    app::ImageJob made;
    made.source = std::filesystem::path("/home/ana/Pictures/Holiday") / name;
    made.status = status;
    made.inputBytes = in;
    // A size of 0 means no output yet: the job then has an empty results list, as waiting,
    // processing and failed jobs do below.
    if (out > 0) {
        OutputResult result;
        result.status = OutputResult::Status::completed;
        result.output = ProcessedOutput{};
        // The output sits in a "compressed" folder beside the source, so Holiday/beach.jpg becomes
        // Holiday/compressed/beach.jpg.
        result.output->url = made.source.parent_path() / "compressed" / name;
        result.output->bytes = out;
        made.results.push_back(result);
    }
    return made;
}

struct Pose {
    // Becomes part of the screenshot's file name and of the failure message, so it has to differ
    // between poses.
    const char* name;
    DropPanelInputs inputs;
};

std::vector<Pose> poses() {
    using Status = app::ImageJob::Status;
    const std::string label = "Preset - Default · JPEG 80% · 2048 px";
    Pose empty{"empty", {}};
    empty.inputs.presetLabel = label;
    Pose targeted{"targeted", {}};
    targeted.inputs.targeted = true;
    targeted.inputs.presetLabel = label;
    Pose processing{"processing", {}};
    processing.inputs.processing = true;
    // Two jobs are completed, one is running and one waits, so this pose covers three statuses at
    // once. beach.jpg shrinks from 4,200,000 to 1,100,000 bytes, about 74% less.
    processing.inputs.jobs = {job("beach.jpg", Status::completed, 4'200'000, 1'100'000),
                              job("harbour at dusk with a very long name.heic", Status::completed, 3'600'000, 900'000),
                              job("market.png", Status::processing, 2'500'000),
                              job("sunset.png", Status::waiting, 1'800'000)};
    processing.inputs.presetLabel = label;
    Pose done{"done", {}};
    done.inputs.jobs = {job("beach.jpg", Status::completed, 4'200'000, 1'100'000),
                        job("market.png", Status::failed, 2'500'000),
                        job("sunset.png", Status::completed, 1'800'000, 420'000)};
    // Index 1 is market.png, the failed job. Reordering the list above would put the error on a
    // completed one.
    done.inputs.jobs[1].error = "unsupported_input_format";
    done.inputs.presetLabel = label;
    Pose scanning{"scanning", {}};
    // The count alone makes this the scanning pose; `processing` keeps its default.
    scanning.inputs.folderScanCount = 1'284;
    scanning.inputs.jobs = {job("beach.jpg", Status::completed, 4'200'000, 1'100'000)};
    scanning.inputs.presetLabel = label;
    // Tests take the processing pose as index 2 and the scanning pose as the last one, so a new
    // pose has to go in without moving either.
    return {empty, targeted, processing, done, scanning};
}

class DropWindowScreens : public ::testing::TestWithParam<bool> {};

TEST_P(DropWindowScreens, EveryState) {
    const bool dark = GetParam();
    testing::useTheme(dark);
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences(platform::UserDefaults(folder / "defaults.json"));
    preferences.setPreferredLanguages([] { return std::vector<std::string>{"en-US"}; });
    const RowTexts texts = RowTexts::from(preferences);
    for (const Pose& pose : poses()) {
        // A new view for each pose keeps one state from leaking into the next picture.
        DropPanelView view({});
        view.setContent(makeDropPanelContent(pose.inputs, texts));
        const QImage image = testing::saveScreenshot(view, std::string("drop-panel-") + pose.name, dark);
        // The panel keeps one size whatever it holds, from the empty pose to the one with four
        // jobs.
        EXPECT_EQ(image.size(), QSize(340, 380)) << pose.name;
    }
}

// A running folder scan can be stopped from the panel, and each job's name shows its full path on hover.
TEST(DropWindowScreens, TheScanStopsFromThePanelAndNamesShowTheirPath) {
    testing::useTheme(false);
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences(platform::UserDefaults(folder / "defaults.json"));
    preferences.setPreferredLanguages([] { return std::vector<std::string>{"en-US"}; });
    int stops = 0;
    DropPanelActions actions;
    actions.cancelScan = [&] { ++stops; };
    DropPanelView view(actions);
    // Copied, because the vector that poses returns is gone at the end of this statement.
    const Pose scanning = poses().back();
    view.setContent(makeDropPanelContent(scanning.inputs, RowTexts::from(preferences)));
    // isVisible is true just for widgets whose window is shown, and the geometry read below needs
    // a finished layout.
    view.show();
    testing::settle();
    QAbstractButton* stop = nullptr;
    for (auto* button : view.findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Stop") stop = button;
    // The button is used through this pointer from here on, so the test stops if none was found.
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(QString::fromStdString(preferences.text("folder_scan_cancel")), "Stop");
    // It ends the status line, inside the panel, and is not covered by anything.
    EXPECT_LE(stop->geometry().right(), DropPanelView::panelWidth - 16);
    stop->click();
    EXPECT_EQ(stops, 1);

    // Without a scan there is no stop button.
    view.setContent(makeDropPanelContent(poses()[2].inputs, RowTexts::from(preferences)));
    // The pointer found before the content changed is used again, so the view has to hide its
    // button rather than delete it.
    EXPECT_FALSE(stop->isVisible());

    // A hover on a job's name gives its whole path.
    const QRect name = view.nameBox(0);
    ASSERT_TRUE(name.isValid());
    // Sending the help event straight to the view skips the usual hover delay. It takes the
    // position twice, in the view's and in the screen's coordinates.
    QHelpEvent help(QEvent::ToolTip, name.center(), view.mapToGlobal(name.center()));
    QApplication::sendEvent(&view, &help);
    EXPECT_TRUE(mirelo::testing::waitFor([] { return QToolTip::isVisible(); }));
    // Row 0 is market.png although beach.jpg comes first in the jobs: the rows put the running job
    // ahead of the finished ones.
    EXPECT_EQ(QToolTip::text().toStdString(), "/home/ana/Pictures/Holiday/market.png");
    // The tooltip belongs to the application, not to the view, and would otherwise stay up after
    // this test.
    QToolTip::hideText();
}

// The function names each run by its value, so the tests end in "light" and "dark" instead of 0
// and 1.
INSTANTIATE_TEST_SUITE_P(Appearances, DropWindowScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

TEST(DropWindowScreens, ScreenReadersReadThePaintedTextsAndFinishedOfTotal) {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences(platform::UserDefaults(folder / "defaults.json"));
    preferences.setPreferredLanguages([] { return std::vector<std::string>{"en-US"}; });
    // Kept as a local because the checks below compare the spoken texts with the same content the
    // view received.
    const DropPanelContent content = makeDropPanelContent(poses()[2].inputs, RowTexts::from(preferences));
    DropPanelView view({});
    view.setContent(content);
    QStringList spoken;
    // The view is never shown here, so isVisible would be false for every label. isVisibleTo asks
    // whether a label would show if the view did, which leaves out labels hidden for this pose.
    for (auto* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view)) spoken << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    for (const std::string& painted : {std::string("Mirelo"), content.title, content.note, content.rows.at(0).name,
                                       content.rows.at(0).detail})
        EXPECT_TRUE(spoken.contains(QString::fromStdString(painted))) << painted;
    auto* progress = view.findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(progress);
    EXPECT_EQ(element->role(), QAccessible::ProgressBar);
    // The spoken name has to end in the counts: 2 finished of 4 would read "2 / 4".
    EXPECT_TRUE(element->text(QAccessible::Name)
                    .endsWith(QString::number(content.finished) + " / " + QString::number(content.total)))
        << element->text(QAccessible::Name).toStdString();
    ASSERT_NE(element->valueInterface(), nullptr);
    // The bar's value and maximum are the job counts themselves, not a percentage.
    EXPECT_EQ(element->valueInterface()->currentValue().toInt(), content.finished);
    EXPECT_EQ(element->valueInterface()->maximumValue().toInt(), content.total);
}

}  // namespace
}  // namespace mirelo::ui
