// A file dragged by another program towards the tray icon: the drop window opens under it and takes the drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include "Screens.h"
#include "TempDir.h"
#include "TrayHost.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/dropwindow/AppModelBinding.h"
#include "mirelo/ui/dropwindow/DropPanelWindow.h"
#include "mirelo/ui/dropwindow/DropWindow.h"
#include "mirelo/ui/tray/TrayIcon.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;

// The shared bound is generous: under a fully parallel test run the tray host and the drag source can lag.
using testing::waitFor;

DropRect rectOf(const QRect& box) {
    return {static_cast<double>(box.x()), static_cast<double>(box.y()), static_cast<double>(box.width()),
            static_cast<double>(box.height())};
}

// The drag source helper as a child process, one command and one reply line at a time.
class DragSourceProcess {
public:
    explicit DragSourceProcess(const std::filesystem::path& file, QStringList options = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(MIRELO_DRAG_SOURCE, QStringList{QString::fromStdString(file.string())} + options);
    }
    ~DragSourceProcess() {
        process_.write("release\nquit\n");
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }
    bool started() { return process_.waitForStarted(10000); }

    // Sends a command and keeps the event loop running until the helper answers.
    std::string run(const std::string& command) {
        process_.write((command + "\n").c_str());
        if (!waitFor([&] { return process_.canReadLine(); }, 30000)) return "timeout";
        return process_.readLine().trimmed().toStdString();
    }

private:
    QProcess process_;
};

class DragToTray : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::trayToolsInstalled()) GTEST_SKIP() << "trayer and xdotool come with scripts/install-deps";
        preferences_->setLanguage(AppLanguage::english);
        ASSERT_TRUE(testing::startTray(tray_, trayAtTheBottom()));

        // Built as the application builds them: the binding, the tray icon, and the drop window anchored on it.
        icon_ = std::make_unique<TrayIcon>(TrayActions{}, &binding_,
                                           [this](std::string_view key) { return preferences_->text(key); });
        ASSERT_TRUE(icon_->available());
        icon_->setVisible(true);
        DropWindowHooks hooks;
        hooks.anchor = [this](platform::GlobalInput& input) { return icon_->anchor(&input); };
        drop_ = DropWindow::create(model_, binding_, std::move(hooks));
        ASSERT_NE(drop_, nullptr);
        input_ = platform::openX11GlobalInput();
        ASSERT_NE(input_, nullptr);
        const auto anchor = testing::settledAnchor(*icon_, *input_);
        ASSERT_TRUE(anchor);
        anchor_ = *anchor;

        source_ = folder_ / "drop me.png";
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        ASSERT_TRUE(image.save(QString::fromStdString(source_.string()), "PNG"));
    }

    virtual bool trayAtTheBottom() const { return false; }

    void TearDown() override {
        drop_.reset();
        icon_.reset();
        tray_.terminate();
        tray_.waitForFinished(3000);
    }

    DropPanelWindow* panel() const {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = dynamic_cast<DropPanelWindow*>(widget)) return found;
        }
        return nullptr;
    }
    bool panelShown() const { return panel() != nullptr && panel()->isVisible(); }

    // What the drop window saw, for a failure message.
    std::string seen() {
        const auto anchor = icon_->anchor(input_.get());
        const auto pointer = input_->pointer();
        std::string text = "pointer " + std::to_string(pointer.x) + "," + std::to_string(pointer.y) +
                           (pointer.primaryDown ? " down" : " up") + ", files offered " +
                           input_->draggedFileList().value_or("none") + ", icon ";
        text += anchor ? std::to_string(anchor->x) + "," + std::to_string(anchor->y) : std::string("none");
        return text + " (at the start " + std::to_string(anchor_.x) + "," + std::to_string(anchor_.y) + ")";
    }

    // Presses away from everything and drags the file into the hot zone straight below the icon.
    void dragIntoTheZone(DragSourceProcess& drag) {
        ASSERT_EQ(drag.run("press 700 700"), "ok");
        ASSERT_EQ(drag.run(zoneMove(30, 25)).substr(0, 2), "ok");
        ASSERT_TRUE(waitFor([&] { return panelShown(); })) << seen();
    }

    std::string intoThePanel(int steps) const {
        const DropRect box = panel()->frame();
        return "move " + std::to_string(static_cast<int>(box.midX())) + " " +
               std::to_string(static_cast<int>(box.midY())) + " " + std::to_string(steps);
    }

    // A point of the hot zone straight below the icon (above it for a tray at the bottom), where a drag
    // towards the icon passes.
    std::string zoneMove(int away, int steps) const {
        const int y =
            trayAtTheBottom() ? static_cast<int>(anchor_.top()) - away : static_cast<int>(anchor_.bottom()) + away;
        return "move " + std::to_string(static_cast<int>(anchor_.midX())) + " " + std::to_string(y) + " " +
               std::to_string(steps);
    }

    mirelo::testing::TempDir folder_;
    std::shared_ptr<app::AppPreferences> preferences_ =
        std::make_shared<app::AppPreferences>(platform::UserDefaults(folder_ / "defaults.json"));
    app::AppModel model_{folder_ / "data", app::DesktopServices::linuxDesktop()};
    AppModelBinding binding_{model_, preferences_, {}};
    QProcess tray_;
    std::unique_ptr<TrayIcon> icon_;
    std::unique_ptr<DropWindow> drop_;
    std::unique_ptr<platform::GlobalInput> input_;
    DropRect anchor_;
    std::filesystem::path source_;
};

// The same with the tray at the top, where the panel hangs below the icon, and at the bottom, where it opens above.
class DragToTrayAtEitherEdge : public DragToTray, public ::testing::WithParamInterface<bool> {
protected:
    bool trayAtTheBottom() const override { return GetParam(); }
};

TEST_P(DragToTrayAtEitherEdge, DropsOnThePanelByTheIconMakeJobsThatComplete) {
    DragSourceProcess drag(source_);
    ASSERT_TRUE(drag.started());
    ASSERT_NO_FATAL_FAILURE(dragIntoTheZone(drag));

    // Where the placement rules put it for this anchor, as the X server has it.
    const QScreen* screen = QGuiApplication::screenAt(QPoint(anchor_.midX(), anchor_.midY()));
    ASSERT_NE(screen, nullptr);
    const bool above = DragWindowController::opensAbove(anchor_, rectOf(screen->geometry()));
    EXPECT_EQ(above, trayAtTheBottom());
    const auto [x, y] = DragWindowController::placement(anchor_, rectOf(screen->availableGeometry()), panel()->width(),
                                                        panel()->height(), above);
    const auto frame = input_->windowFrame(panel()->winId());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->x, static_cast<int>(x));
    EXPECT_EQ(frame->y, static_cast<int>(y));
    EXPECT_EQ(frame->width, 340);
    EXPECT_EQ(frame->height, 380);

    // Into the panel: the panel tells the drag source it takes the drag, and shows it.
    EXPECT_EQ(drag.run(intoThePanel(10)), "ok " + std::to_string(panel()->winId()) + " 1");
    EXPECT_TRUE(waitFor([&] { return drop_->controller().targeted(); }));
    const std::string edge = trayAtTheBottom() ? "bottom" : "top";
    testing::saveScreenshot(*panel(), "drop-panel-live-targeted-" + edge, false);
    // The whole screen, to see the panel beside the tray.
    const auto shot = testing::screenshotFolder() / ("drop-window-on-screen-" + edge + ".png");
    panel()->screen()->grabWindow(0).save(QString::fromStdString(shot.string()));

    EXPECT_EQ(drag.run("drop"), "ok finished 1");
    ASSERT_TRUE(waitFor([&] { return !drop_->controller().jobIDs().empty(); }));
    EXPECT_TRUE(drop_->controller().retained());
    const auto& queue = model_.queueState();
    const auto ended = [&](std::size_t count) {
        return waitFor(
            [&] {
                const auto& jobs = queue.jobs();
                return jobs.size() == count && std::none_of(jobs.begin(), jobs.end(), [](const auto& job) {
                           return job.isWaitingOrProcessing();
                       });
            },
            30000);
    };
    ASSERT_TRUE(ended(1));
    const auto& job = queue.jobs().front();
    EXPECT_EQ(job.source, source_);
    EXPECT_EQ(job.status, Status::completed) << job.error.value_or("");
    ASSERT_FALSE(job.results.empty());
    ASSERT_TRUE(job.results.front().output);
    ASSERT_TRUE(job.results.front().output->url);
    EXPECT_TRUE(std::filesystem::exists(*job.results.front().output->url));
    EXPECT_TRUE(panelShown());
    testing::saveScreenshot(*panel(), "drop-panel-live-done-" + edge, false);

    // A second drag from the same source while the panel stays: it is not moved, and both batches count.
    const DropRect before = panel()->frame();
    ASSERT_EQ(drag.run("press 700 700"), "ok");
    ASSERT_EQ(drag.run(intoThePanel(25)), "ok " + std::to_string(panel()->winId()) + " 1") << seen();
    EXPECT_EQ(drag.run("drop"), "ok finished 1");
    ASSERT_TRUE(ended(2));
    EXPECT_EQ(panel()->frame(), before);
    std::set<Uuid> ids;
    for (const auto& each : queue.jobs()) ids.insert(each.id);
    EXPECT_EQ(drop_->controller().jobIDs(), ids);

    // Idle for the close delay once the work is done, the panel closes by itself; a short delay set now
    // counts from the change.
    preferences_->setQuickWindowCloseDelay(1);
    drop_->preferencesChanged();
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }));
    EXPECT_TRUE(drop_->controller().jobIDs().empty());
}

INSTANTIATE_TEST_SUITE_P(Edges, DragToTrayAtEitherEdge, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "bottom" : "top"; });

TEST_F(DragToTray, EscapeDuringTheDragHidesThePanelUntilTheNextPress) {
    DragSourceProcess drag(source_);
    ASSERT_TRUE(drag.started());
    ASSERT_NO_FATAL_FAILURE(dragIntoTheZone(drag));

    ASSERT_EQ(drag.run("escape"), "ok");
    ASSERT_TRUE(waitFor([&] { return !panelShown(); }));
    EXPECT_TRUE(drop_->controller().cancelled());
    // The button still down and the pointer in the zone: the panel stays away and refuses drops.
    ASSERT_EQ(drag.run(zoneMove(50, 10)).substr(0, 2), "ok");
    testing::settle(500);
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(drop_->controller().canReceive());
    ASSERT_EQ(drag.run("release"), "ok");
    testing::settle(300);
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(model_.queueState().jobs().empty());

    // The next drag is a new gesture: the panel comes back.
    ASSERT_NO_FATAL_FAILURE(dragIntoTheZone(drag));
    EXPECT_TRUE(drop_->controller().canReceive());
}

TEST_F(DragToTray, ADragOfOnlyFilesItCannotImportNeverShowsThePanel) {
    // The offered types cannot tell a text file from a picture; the list read while the drag is held can.
    const auto text = folder_ / "notes.txt";
    std::ofstream(text) << "not a picture\n";
    DragSourceProcess drag(text);
    ASSERT_TRUE(drag.started());
    ASSERT_EQ(drag.run("press 700 700"), "ok");
    ASSERT_EQ(drag.run(zoneMove(30, 25)).substr(0, 2), "ok");
    // The source has answered for its list, as it does for the drop window's own reading.
    ASSERT_TRUE(waitFor([&] {
        const auto list = input_->draggedFileList();
        return list && list->find("notes.txt") != std::string::npos;
    })) << seen();
    // Several poll periods with the pointer in the hot zone.
    ASSERT_EQ(drag.run(zoneMove(40, 10)).substr(0, 2), "ok");
    testing::settle(500);
    EXPECT_FALSE(panelShown()) << seen();
    ASSERT_EQ(drag.run("release"), "ok");
    EXPECT_TRUE(model_.queueState().jobs().empty());
}

TEST_F(DragToTray, ASourceThatNamesItsTypesOnlyInTheEnterMessageIsStillAFileDrag) {
    // Sources with three types or fewer (a file manager offering only text/uri-list) may leave out the
    // type list; their TARGETS answer tells the file drag apart.
    DragSourceProcess drag(source_, {"--inline-types"});
    ASSERT_TRUE(drag.started());
    ASSERT_NO_FATAL_FAILURE(dragIntoTheZone(drag));
    EXPECT_EQ(drag.run(intoThePanel(10)), "ok " + std::to_string(panel()->winId()) + " 1");
    EXPECT_EQ(drag.run("drop"), "ok finished 1");
    EXPECT_TRUE(waitFor([&] { return model_.queueState().jobs().size() == 1; }));
}

}  // namespace
}  // namespace mirelo::ui
