// The kit from the keyboard: the popup control as a combo box, and the focus ring every control draws
// while, and only while, the keyboard put the focus there.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "Screens.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/Segments.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/presets/PresetControls.h"

namespace mirelo::ui {
namespace {

using testing::saveScreenshot;
using testing::settle;
using testing::useTheme;
using testing::waitFor;

// Sends real key presses to kit controls and checks focus, menus, accessibility answers and the
// pixels of the focus ring. SizeChoice holds a selection and hands its control new groups after
// each choice, pressAndWatch opens a menu and closes it again, and accentEdge measures the ring.
// Qt reports a focus widget just while a window of the application is active, so the focus tests
// call activate first. It waits up to five seconds and returns false if the window never becomes
// active, which callers turn into a stop.
bool activate(QWidget& window) {
    window.show();
    window.activateWindow();
    return waitFor([&] { return window.isActiveWindow(); }, 5000);
}

// A choice of three sizes whose selection lives with the caller, as every choice of the windows does.
struct SizeChoice {
    // Index 1 is "Medium", the option the tests expect to be highlighted and read out at the
    // start.
    int chosen = 1;
    // Owns the button and the control below as its child widgets; the two pointers just refer to
    // them.
    QWidget window;
    PopupMenuControl* control = nullptr;
    QWidget* before = nullptr;

    SizeChoice() {
        auto* column = new QVBoxLayout(&window);
        // Made ahead of the control, because Qt's default tab order follows the order of creation.
        // One Tab from here then lands on the control.
        before = new PillButton({.text = "Before", .font = kitFont(13)}, false, &window);
        column->addWidget(before);
        // Starts without options. The call to refresh at the end of the constructor fills them in,
        // once `control` is set.
        control = new PopupMenuControl(new TextLabel("Size", kitFont(13)), {}, {}, &window);
        control->setAccessibleName("Size");
        column->addWidget(control);
        refresh();
    }
    void refresh() {
        PopupMenuGroups groups(1);
        for (int i = 0; i < 3; ++i)
            groups[0].push_back({QStringList{"Small", "Medium", "Large"}[i], i == chosen, [this, i] {
                                     // The new index has to be stored before refresh, which marks
                                     // the option equal to `chosen`. Without the refresh the
                                     // control would keep the old mark.
                                     chosen = i;
                                     refresh();
                                 }});
        control->setGroups(std::move(groups));
    }
};

// Presses `key` on the control and reports the menu it opened (closing it), or none.
struct OpenedMenu {
    // Both fields keep these defaults when the key opens no menu.
    bool opened = false;
    QString highlighted;
};
// An open menu runs its own event loop, so the key press may not return until the menu closes. A
// timer keeps firing inside that loop, so it can note what is highlighted and close the menu.
OpenedMenu pressAndWatch(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    OpenedMenu seen;
    QTimer watcher;
    watcher.setInterval(20);
    int ticks = 0;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The cast gives null both when no popup is open and when the popup is not a menu, and
        // that tick then does nothing.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen.opened = true;
            // Read before the close below, while the menu still has its active item.
            if (menu->activeAction()) seen.highlighted = menu->activeAction()->text();
            // The highlight comes a moment after the menu shows.
            if (menu->activeAction() || ++ticks > 25) menu->close();
        }
    });
    // Has to run before the key press, since nothing after that line is reached while the menu is
    // open.
    watcher.start();
    QTest::keyClick(control, key, modifiers);
    // The watcher still ticks during this wait, so a menu that shows late can be caught too.
    settle(30);
    return seen;
}

TEST(PopupMenuKeyboard, TabReachesItAndTheKeysOfAComboBoxOpenOrChoose) {
    SizeChoice choice;
    ASSERT_TRUE(activate(choice.window));
    choice.before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(choice.before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), choice.control);

    // Down opens the menu just together with Alt; on its own it steps through the options, as
    // checked further down.
    for (auto [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_Down, Qt::AltModifier}}) {
        const OpenedMenu menu = pressAndWatch(choice.control, key, modifiers);
        EXPECT_TRUE(menu.opened) << key;
        // Opened from the keyboard, the menu starts on the chosen option.
        EXPECT_EQ(menu.highlighted, "Medium") << key;
        EXPECT_EQ(QApplication::focusWidget(), choice.control) << key;
        // The menu was closed without a choice, so the selection has not moved.
        EXPECT_EQ(choice.chosen, 1);
    }

    // Closed, the arrows step through the options and stop at the ends.
    QTest::keyClick(choice.control, Qt::Key_Down);
    EXPECT_EQ(choice.chosen, 2);
    QTest::keyClick(choice.control, Qt::Key_Down);
    EXPECT_EQ(choice.chosen, 2);
    // Three presses from index 2 go to 1, then 0, and the last stays at 0 instead of wrapping
    // round to "Large".
    QTest::keyClick(choice.control, Qt::Key_Up);
    QTest::keyClick(choice.control, Qt::Key_Up);
    QTest::keyClick(choice.control, Qt::Key_Up);
    EXPECT_EQ(choice.chosen, 0);
    EXPECT_FALSE(pressAndWatch(choice.control, Qt::Key_Down).opened);
}

TEST(PopupMenuKeyboard, AMenuOfCommandsOpensButNoArrowRunsOne) {
    QWidget window;
    int runs = 0;
    // Neither entry is marked as chosen, unlike in SizeChoice, where one is. That is what makes
    // this a list of commands, and an arrow must not run a command.
    auto* control = new PopupMenuControl(new TextLabel("Insert", kitFont(13)),
                                         {{{"Index", false, [&] { ++runs; }}, {"Date", false, [&] { ++runs; }}}}, {},
                                         &window);
    ASSERT_TRUE(activate(window));
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Down);
    QTest::keyClick(control, Qt::Key_Up);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(pressAndWatch(control, Qt::Key_Space).opened);
    // Opening the menu and closing it again runs nothing either.
    EXPECT_EQ(runs, 0);
}

TEST(PopupMenuKeyboard, ScreenReadersSeeAComboBoxWithItsNameAndChosenValue) {
    SizeChoice choice;
    // The same interface is asked again after the selection changes, so its answers have to follow
    // the control and not a copy taken here.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(choice.control);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::ComboBox);
    EXPECT_EQ(element->text(QAccessible::Name), "Size");
    EXPECT_EQ(element->text(QAccessible::Value), "Medium");
    EXPECT_TRUE(element->state().focusable);
    EXPECT_TRUE(element->state().hasPopup);
    // Changes the selection from the caller's side, with no key or click, and refresh passes it on
    // to the control.
    choice.chosen = 2;
    choice.refresh();
    EXPECT_EQ(element->text(QAccessible::Value), "Large");
    ASSERT_NE(element->actionInterface(), nullptr);
    EXPECT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

// The accent's share of a control's outermost pixel ring.
double accentEdge(const QImage& image) {
    // Samples two rows, the second pixel row from the top and from the bottom, across the full
    // width. The left and right sides are not looked at.
    const QColor accent = Theme::accent();
    int near = 0;
    int all = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y : {1, image.height() - 2}) {
            const QColor c = image.pixelColor(x, y);
            ++all;
            // A pixel counts when each channel is less than 40 away from the accent, so slightly
            // blended edge pixels still match.
            if (std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40 &&
                std::abs(c.blue() - accent.blue()) < 40)
                ++near;
        }
    // For an image 100 pixels wide there are 200 samples; 120 matches give 0.6, which passes the
    // 0.5 limit used for a visible ring.
    return static_cast<double>(near) / all;
}

TEST(FocusRing, ShowsAfterTabAndNotAfterAClick) {
    useTheme(false);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new PillButton({.text = "First", .font = kitFont(13)}, false, &window);
    auto* second = new PillButton({.text = "Second", .font = kitFont(13)}, false, &window);
    auto* toggle = new presets::SmallSwitch("Switch", &window);
    column->addWidget(first);
    column->addWidget(second);
    column->addWidget(toggle);
    ASSERT_TRUE(activate(window));
    // Gives the focus with the reason a click would give, so the button has the focus but must not
    // draw the ring.
    first->setFocus(Qt::MouseFocusReason);
    settle(30);
    EXPECT_FALSE(first->showsFocusRing());
    // The limit is not zero, and it lies well below the 0.5 asked of a ring, so a few stray
    // matches do not decide the result.
    EXPECT_LT(accentEdge(first->grab().toImage()), 0.2);

    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), second);
    settle(30);
    EXPECT_TRUE(second->showsFocusRing());
    EXPECT_GT(accentEdge(second->grab().toImage()), 0.5);
    // The ring goes away with the focus, so two controls never show one here.
    EXPECT_FALSE(first->showsFocusRing());

    // A click on a kit control acts without taking the focus, so no ring appears on it.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_NE(QApplication::focusWidget(), toggle);
    // The click left the focus on the second button, so one Tab from there reaches the switch.
    QTest::keyClick(second, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    QTest::keyClick(toggle, Qt::Key_Space);
    // Space turns off what the click turned on, and the focus stays where it is.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), toggle);
}

// Each control at rest beside the same control focused from the keyboard, in both appearances.
TEST(FocusRing, Screenshots) {
    for (bool dark : {false, true}) {
        useTheme(dark);
        QWidget sheet;
        auto* column = new QVBoxLayout(&sheet);
        column->setSpacing(12);
        // An empty widget that can take the focus. Giving it the focus puts every control in the
        // sheet at rest.
        auto* rest = new QWidget(&sheet);
        rest->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(rest);
        auto* segments = new Segments({"Batch", "Watch"}, bindSegments<int>({0, 1}, [] { return 0; }, [](int) {}), false);
        segments->setFixedWidth(220);
        auto* on = new presets::SmallSwitch("On");
        on->setChecked(true);
        auto* slider = new presets::QualitySlider;
        slider->setFixedWidth(220);
        slider->setValue(3);
        auto* choice = new PopupMenuControl(new TextLabel("   Medium   ", kitFont(13)), {{{"Medium", true, [] {}}}});
        // Each pair is the control to draw and the part that takes the focus; null means the
        // control itself. For the segments the focus goes to segment 1, which is not the selected
        // one, since their value is fixed at 0.
        const std::vector<std::pair<QWidget*, QWidget*>> shown{
            {new PillButton({.text = "Plain", .font = kitFont(13)}, false), nullptr},
            {new PillButton({.text = "Prominent", .font = kitFont(13)}, true), nullptr},
            {new IconButton("plus", "Add"), nullptr},
            {on, nullptr},
            {new presets::SmallSwitch("Off"), nullptr},
            {segments, segments->segment(1)},
            {choice, nullptr},
            {new TextHoverButton({.text = "Link", .font = kitFont(12)}), nullptr},
            {slider, nullptr}};
        // Adding a control to the layout makes it a child of the sheet, which then owns it. They
        // were made without a parent.
        for (const auto& [control, part] : shown) column->addWidget(control, 0, Qt::AlignLeft);
        ASSERT_TRUE(activate(sheet));
        settle(60);

        const int cell = 240;
        const int rowHeight = 50;
        // Two columns of 240 and nine rows of 50 give a canvas of 480 by 450.
        QImage canvas(2 * cell, static_cast<int>(shown.size()) * rowHeight, QImage::Format_ARGB32);
        canvas.fill(Theme(dark).color(Theme::settings));
        QPainter painter(&canvas);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QWidget* control = shown[i].first;
            QWidget* target = shown[i].second ? shown[i].second : control;
            // Takes the focus from the previous control first, so the left picture shows this one
            // without a ring.
            rest->setFocus(Qt::TabFocusReason);
            settle(20);
            const QImage before = control->grab().toImage();
            // The reason matters: the ring is drawn for focus that came from the keyboard.
            target->setFocus(Qt::TabFocusReason);
            settle(20);
            const QImage after = control->grab().toImage();
            // Centres the control in its row. One that is 34 high in row 2 starts at 2 * 50 + (50
            // - 34) / 2 = 108.
            const int y = static_cast<int>(i) * rowHeight + (rowHeight - before.height()) / 2;
            painter.drawImage(10, y, before);
            painter.drawImage(cell + 10, y, after);
        }
        // Painting ends before the canvas is read for saving.
        painter.end();
        canvas.save(QString::fromStdString(
            (testing::screenshotFolder() / (std::string("focus-ring") + (dark ? "-dark.png" : "-light.png"))).string()));
    }
    // The theme holds for the whole application, so the last pass would leave it dark for later
    // tests.
    useTheme(false);
}

}  // namespace
}  // namespace mirelo::ui
