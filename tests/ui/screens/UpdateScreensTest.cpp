// The update window in every phase, light and dark, from a model set by the test.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QProgressBar>
#include <QKeyEvent>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/update/UpdateView.h"

namespace mirelo::ui {
namespace {

using testing::saveScreenshot;
using testing::useTheme;

// Renders the update view from a model whose answers are plain fields, so a test can put it in a
// phase without an updater. A pose fills a fresh StillModel, the view is built over it, and the
// same fields then decide which buttons must exist. What the view answers comes back through
// respond() and gathers in `answers`, which is how the key presses are checked. Fields have to be
// set before the view is built, because assigning them notifies no one. The remaining tests look
// at the later answer, the indicator's accessibility and the real window's place on the screen.
class StillModel : public UpdateWindowModel {
public:
    UpdatePhase shownPhase = UpdatePhase::idle;
    std::string version;
    std::string key;
    std::string detail;
    // Empty means that the amount is unknown, which is not the same as 0.0: "downloading" sets
    // 0.426, while "downloading-unknown" leaves it empty.
    std::optional<double> amount;
    std::string notes;
    std::string page;
    bool cancellable = false;
    bool retryable = false;
    std::vector<UpdateAnswer> answers;

    UpdatePhase phase() const override { return shownPhase; }
    std::string newVersion() const override { return version; }
    std::string currentVersion() const override { return "1.0.0"; }
    std::string messageKey() const override { return key; }
    std::string errorDetail() const override { return detail; }
    std::optional<double> progress() const override { return amount; }
    std::string releaseNotes() const override { return notes; }
    std::string informationURL() const override { return page; }
    bool hasCancellation() const override { return cancellable; }
    bool hasRetryTermination() const override { return retryable; }
    // Only records the answer and leaves the phase alone, so one pose can take Escape and Return
    // one after the other.
    void respond(UpdateAnswer answer) override { answers.push_back(answer); }
    void dismissUpdateInstallation() override {}
    void cancel() override {}
    void acknowledge() override {}
    void retryTermination() override {}
    bool windowShouldClose() override { return true; }
};

constexpr const char* sampleNotes =
    "**Mirelo 1.2.0** makes PNG output up to 18% smaller and adds *JPEG XL* presets.\n\n"
    "- Faster AVIF encoding on many cores\n- Watched folders resume after sleep\n- Fixes for HEIC metadata\n\n"
    "Read more at https://mirelo.app/releases/1.2.0";

struct Pose {
    const char* name;
    // Sets just the fields that differ from StillModel's defaults, so it must be given a fresh
    // model; on a used one, the fields of an earlier pose would remain.
    std::function<void(StillModel&)> set;
};

const std::vector<Pose>& poses() {
    static const std::vector<Pose> all = {
        {"checking", [](StillModel& m) { m.shownPhase = UpdatePhase::checking; m.cancellable = true; }},
        {"available", [](StillModel& m) { m.shownPhase = UpdatePhase::available; m.version = "1.2.0"; m.notes = sampleNotes; }},
        {"available-no-notes", [](StillModel& m) { m.shownPhase = UpdatePhase::available; m.version = "1.2.0"; }},
        {"available-elsewhere", [](StillModel& m) {
             // Differs from "available" only in the information page. It still counts as an offer,
             // so the same buttons and key answers are expected.
             m.shownPhase = UpdatePhase::available; m.version = "1.2.0"; m.notes = sampleNotes;
             m.page = "https://mirelo.app/download"; }},
        {"downloading", [](StillModel& m) {
             m.shownPhase = UpdatePhase::downloading; m.version = "1.2.0"; m.notes = sampleNotes; m.amount = 0.426;
             m.cancellable = true; }},
        {"downloading-unknown", [](StillModel& m) {
             m.shownPhase = UpdatePhase::downloading; m.version = "1.2.0"; m.notes = sampleNotes; m.cancellable = true; }},
        {"extracting", [](StillModel& m) { m.shownPhase = UpdatePhase::extracting; m.version = "1.2.0"; m.notes = sampleNotes; }},
        {"ready", [](StillModel& m) { m.shownPhase = UpdatePhase::ready; m.version = "1.2.0"; m.notes = sampleNotes; m.amount = 1.0; }},
        {"installing", [](StillModel& m) { m.shownPhase = UpdatePhase::installing; m.version = "1.2.0"; m.notes = sampleNotes; m.retryable = true; }},
        {"message-failed", [](StillModel& m) {
             m.shownPhase = UpdatePhase::message; m.version = "1.2.0"; m.key = "update_failed";
             m.detail = "The update's signature is not valid."; }},
        {"message-up-to-date", [](StillModel& m) { m.shownPhase = UpdatePhase::message; m.key = "up_to_date"; }},
    };
    return all;
}

class UpdateScreens : public ::testing::TestWithParam<bool> {};

TEST_P(UpdateScreens, EveryPhase) {
    const bool dark = GetParam();
    useTheme(dark);
    mirelo::testing::TempDir folder;
    auto preferences = std::make_shared<app::AppPreferences>(platform::UserDefaults(folder / "defaults.json"));
    // Fixes the language, so that the texts in the pictures do not follow the machine's locale.
    preferences->setPreferredLanguages([] { return std::vector<std::string>{"en-US"}; });
    for (const auto& pose : poses()) {
        // Declared before the view and therefore destroyed after it, since the view is built on a
        // reference to the model.
        StillModel model;
        pose.set(model);
        UpdateView view(model, preferences);
        const QImage image = saveScreenshot(view, std::string("update-") + pose.name, dark);
        EXPECT_EQ(image.size(), QSize(680, 490)) << pose.name;
        // The two phases that put a question to the user. "checking" is not one of them: it gets
        // no default button, and a cancel button only because its pose sets `cancellable`.
        const bool offers = model.shownPhase == UpdatePhase::available || model.shownPhase == UpdatePhase::ready;
        EXPECT_EQ(view.defaultButton() != nullptr, offers || model.shownPhase == UpdatePhase::message) << pose.name;
        EXPECT_EQ(view.cancelButton() != nullptr, offers || model.cancellable) << pose.name;
        if (offers) {
            // Escape answers "later" (skip when ready), Return installs.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent() delivers at once and straight to the view, so the keys arrive without an
            // active window or focus, and the events may live on the stack.
            QCoreApplication::sendEvent(&view, &escape);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &enter);
            testing::settle(20);
            const auto later = model.shownPhase == UpdatePhase::ready ? UpdateAnswer::skip : UpdateAnswer::dismiss;
            // Compares the whole list in order: "ready" must give skip then install, "available"
            // dismiss then install. A key that answered twice would fail as well.
            EXPECT_EQ(model.answers, (std::vector{later, UpdateAnswer::install})) << pose.name;
        }
    }
}

// Without the naming function, the two runs would be called 0 and 1 instead of light and dark.
INSTANTIATE_TEST_SUITE_P(Appearances, UpdateScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

TEST(UpdateScreensButtons, LaterAnswersSkipWhenReadyAndDismissOtherwise) {
    EXPECT_EQ(laterAnswer(UpdatePhase::ready), UpdateAnswer::skip);
    EXPECT_EQ(laterAnswer(UpdatePhase::available), UpdateAnswer::dismiss);
}

TEST(UpdateScreens, TheIndicatorIsAProgressBarToScreenReadersBusyWhileTheAmountIsUnknown) {
    mirelo::testing::TempDir folder;
    auto preferences = std::make_shared<app::AppPreferences>(platform::UserDefaults(folder / "defaults.json"));
    StillModel model;
    // `amount` stays empty in this phase, so the indicator has no value to show.
    model.shownPhase = UpdatePhase::checking;
    UpdateView view(model, preferences);
    auto* bar = view.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::ProgressBar);
    // Checked only for being present: this test fixes no language, so the wording may vary.
    EXPECT_FALSE(element->text(QAccessible::Name).isEmpty());
    // A range of 0 to 0 is what screen readers take for busy.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
}

}  // namespace
}  // namespace mirelo::ui

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace mirelo::ui {
namespace {

TEST(UpdateScreenFit, TheUpdateWindowOpensInsideTheScreen) {
    useTheme(false);
    mirelo::testing::TempDir folder;
    auto preferences = std::make_shared<app::AppPreferences>(platform::UserDefaults(folder / "defaults.json"));
    StillModel model;
    model.shownPhase = UpdatePhase::available;
    model.version = "1.2.0";
    model.notes = sampleNotes;
    const auto window = makeUpdateWindow(model, preferences);
    window->present();
    testing::settle(60);
    // The widget is searched for among the top-level ones: it must be visible and hold an
    // UpdateView, which passes over hidden windows and those of other kinds.
    QWidget* shown = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->findChild<UpdateView*>()) shown = top;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(680, 490));
    // frameGeometry() includes the title bar and borders, which size() leaves out, and
    // availableGeometry() excludes panels and docks. The window must therefore fit with its frame.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(shown->frameGeometry()));
    window->hide();
}

}  // namespace
}  // namespace mirelo::ui
