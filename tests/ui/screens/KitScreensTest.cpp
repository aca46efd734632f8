// The kit gallery, its menu and popover, in light and dark, and the kit's behaviour under a real X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QPainter>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>

#include "Screens.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/DesktopAppearance.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/Segments.h"
#include "mirelo/ui/kit/SettingRow.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {
namespace {

using testing::saveScreenshot;
using testing::settle;
using testing::useTheme;

// Lays the whole kit out on one gallery page, saves pictures of the page, its menu and its popover
// in both appearances, and then checks sizes, clicks, callbacks, symbols and theme changes on
// small widgets. gallery builds the page from the helpers above it and hands back the picker and
// the info button, which the test opens once the page has been pictured. A theme is applied to the
// whole application and outlasts the test that set it, so the theme tests end by going back to
// light.
ButtonLabel text(const char* words, const char* icon = "") {
    return {.text = QString::fromUtf8(words), .icon = icon, .font = kitFont(13, QFont::Medium)};
}

TextLabel* heading(const char* words, QWidget* parent) {
    // The headings contain long dashes, so the bytes have to be read as UTF-8.
    return new TextLabel(QString::fromUtf8(words), kitFont(11, QFont::DemiBold), Theme::secondary, parent);
}

// A row of widgets with the kit's usual gap.
QWidget* line(std::initializer_list<QWidget*> widgets, QWidget* parent, int spacing = 12) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // Adding a widget to the row moves it under the holder, whatever parent it was made with.
    for (auto* w : widgets) row->addWidget(w, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the widgets stay packed at the left at their own
    // sizes.
    row->addStretch(1);
    return holder;
}

// The preset-picker style label the main window will give its menu: a text and the up-down chevron.
class PickerLabel : public QWidget {
public:
    explicit PickerLabel(QWidget* parent) : QWidget(parent) { setFixedHeight(34); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at each paint rather than stored, so the label follows a change of appearance the
        // next time it is drawn.
        const Theme theme = Theme::of(*this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::selected, 0.35));
        // A radius of 17 is half the fixed height of 34, which makes both ends half circles.
        painter.drawRoundedRect(QRectF(rect()), 17, 17);
        painter.setPen(theme.color(Theme::primary));
        painter.setFont(kitFont(13, QFont::Medium));
        // The text stops 30 short of the right edge to leave room for the chevron. At a width of
        // 420 it runs from 12 to 390, while the symbol ends at 408.
        painter.drawText(rect().adjusted(12, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Preset - Default \u00B7 WEBP \u00B7 Balanced"));
        const int symbol = symbolSize(11);
        // Dividing by 2.0 keeps a half pixel when the space left over is odd, so the symbol stays
        // exactly centred.
        Icons::installed().paint(painter, "chevron.up.chevron.down",
                                 QRectF(width() - 12 - symbol, (height() - symbol) / 2.0, symbol, symbol),
                                 theme.color(Theme::primary));
    }
};

// Two groups, with one entry of the first marked as chosen. The actions do nothing, so the menu
// can be opened for a picture without side effects.
PopupMenuGroups presetGroups() {
    return {{{QStringLiteral("Preset - Default \u00B7 WEBP \u00B7 Balanced"), true, [] {}},
             {QStringLiteral("Preset - Web \u00B7 3 outputs \u00B7 Compact"), false, [] {}},
             {QStringLiteral("Preset - Archive \u00B7 PNG \u00B7 Lossless"), false, [] {}}},
            {{QStringLiteral("Manage presets…"), false, [] {}}}};
}

std::vector<InfoPopoverItem> popoverItems() {
    // The title of an item is optional: the second one has a text alone.
    return {{QStringLiteral("Balanced"), QStringLiteral("Keeps detail that most people notice and drops the rest; a good "
                                                        "default for photos shared on the web.")},
            {std::nullopt, QStringLiteral("Every level can be changed later in the preset editor.")}};
}

// The page owns every widget on it. The two pointers refer to its children, so they are good as
// long as the page lives, also after the struct has been moved.
struct Gallery {
    std::unique_ptr<QWidget> page;
    PopupMenuControl* picker = nullptr;
    InfoPopoverButton* info = nullptr;
};

// Every style and control of the kit on one page.
Gallery gallery() {
    Gallery result;
    result.page = std::make_unique<QWidget>();
    auto& page = result.page;
    page->setAutoFillBackground(true);
    page->setFixedWidth(980);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(32, 28, 32, 32);
    column->setSpacing(14);
    // A plain pointer to the page, used as the parent of the widgets below; ownership stays with
    // `result`.
    QWidget* p = page.get();

    column->addWidget(heading("PILL BUTTONS — plain, hovered, pressed-look, disabled; prominent, hovered, disabled", p));
    auto* plainHover = new PillButton(text("Manage Presets", "slider.horizontal.3"), false, p);
    // The hovered look is set by a call, so the picture does not depend on where the pointer
    // happens to be.
    plainHover->setHovering(true, false);
    auto* plainPressed = new PillButton(text("Resume"), false, p);
    plainPressed->setPressedLook(true);
    auto* plainOff = new PillButton(text("Clear List"), false, p);
    plainOff->setEnabled(false);
    auto* prominentHover = new PillButton(text("Choose Images", "plus"), true, p);
    prominentHover->setHovering(true, false);
    auto* prominentOff = new PillButton(text("Choose Images", "plus"), true, p);
    prominentOff->setEnabled(false);
    column->addWidget(line({new PillButton(text("Add Images", "plus"), false, p), plainHover, plainPressed, plainOff}, p));
    column->addWidget(line({new PillButton(text("Choose Images", "plus"), true, p), prominentHover, prominentOff}, p));
    ButtonLabel tall = text("Choose Image", "plus");
    // `tall` is a copy of its own, so the padding and height set here do not reach the other
    // buttons with the same words.
    tall.horizontalPadding = 5;
    tall.minimumHeight = 40;
    column->addWidget(line({new PillButton(tall, true, p)}, p));

    column->addWidget(heading("ICON, INFO AND TEXT BUTTONS", p));
    auto* iconHover = new IconButton("arrow.clockwise", QStringLiteral("Retry"), p);
    iconHover->setHovering(true, false);
    auto* iconOff = new IconButton("xmark", QStringLiteral("Remove"), p);
    iconOff->setEnabled(false);
    auto* info = new InfoPopoverButton(QStringLiteral("Quality levels"), "slider.horizontal.3", popoverItems(), p);
    auto* infoHover = new InfoPopoverButton(QStringLiteral("Quality levels"), "slider.horizontal.3", popoverItems(), p);
    infoHover->setHovering(true, false);
    auto* textHover = new TextHoverButton(text("Open the guide"), p);
    textHover->setHovering(true, false);
    auto* settings = new HoverButton(ButtonLabel{.text = {}, .icon = "slider.horizontal.3", .font = kitFont(14)}, {Theme::card},
                                     {Theme::selected}, 17, p);
    settings->setFixedSize(34, 34);
    column->addWidget(line({new IconButton("folder", QStringLiteral("Show in Folder"), p), iconHover, iconOff,
                            new IconButton("xmark", QStringLiteral("Remove"), p), info, infoHover, settings,
                            new TextHoverButton(text("Open the guide"), p), textHover},
                           p));

    column->addWidget(heading("SEGMENTS — pill form (220 wide, 13 semibold), rounded form, hovered, none selected", p));
    // Shared, because the two functions below are kept by the segments and still run after gallery
    // has returned. A plain local would be gone by then.
    auto batch = std::make_shared<bool>(false);
    auto* pill = new Segments({QStringLiteral("Batch"), QStringLiteral("Watch")},
                              bindSegments<bool>({false, true}, [batch] { return *batch; }, [batch](bool v) { *batch = v; }),
                              false, p);
    pill->setFont(kitFont(13, QFont::DemiBold));
    pill->setFixedWidth(220);
    // Value 1 selects the middle segment, "Ask". The third one is set to hovered further down, so
    // the picture has a selected and a hovered segment side by side.
    auto mode = std::make_shared<int>(1);
    auto* rounded = new Segments({QStringLiteral("Beside source"), QStringLiteral("Ask"), QStringLiteral("Fixed folder")},
                                 bindSegments<int>({0, 1, 2}, [mode] { return *mode; }, [mode](int v) { *mode = v; }),
                                 true, p);
    rounded->setFont(kitFont(12));
    rounded->setFixedWidth(330);
    rounded->segment(2)->setHovering(true, false);
    // The bound value is 0 and the options stand for 1 and 2, so no segment matches and none is
    // selected.
    auto* none = new Segments({QStringLiteral("One"), QStringLiteral("Two")},
                              bindSegments<int>({1, 2}, [] { return 0; }, [](int) {}), true, p);
    none->setFont(kitFont(12));
    none->setFixedWidth(160);
    column->addWidget(line({pill, rounded, none}, p, 20));

    column->addWidget(heading("FIELDS — plain, hovered, hover highlight off", p));
    auto field = [p](const char* words, bool highlight, bool hovered) {
        auto* edit = new QLineEdit(QString::fromUtf8(words));
        edit->setFrame(false);
        edit->setFont(kitFont(13));
        edit->setTextMargins(8, 0, 8, 0);
        QPalette palette = edit->palette();
        // A clear base colour lets the frame around the field show through instead of a box
        // painted by the field itself.
        palette.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
        auto* frame = new FieldFrame(edit, highlight, p);
        frame->setFixedSize(200, 32);
        frame->setHovering(hovered, false);
        return frame;
    };
    // The last field is hovered with its highlight off, to show that such a frame keeps its plain
    // look.
    column->addWidget(line({field("_small", true, false), field("_small", true, true), field("mirelo", false, true)}, p));

    column->addWidget(heading("MENU LABEL AND CARD WITH SETTING ROWS", p));
    auto* picker = new PopupMenuControl(new PickerLabel(p), presetGroups(), {}, p);
    // The menu test relies on this width: the menu may not be narrower than 420.
    picker->setFixedWidth(420);
    column->addWidget(picker);

    auto* rows = new QWidget(p);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    // No gap between the rows: the space around the text comes from each row's own height.
    rowsLayout->setSpacing(0);
    rowsLayout->addWidget(new SettingRow(QStringLiteral("Play a sound when a batch finishes"), std::nullopt,
                                         new PillButton(text("Test"), false), rows));
    // The segments here always read 1 and ignore writes, so "On" stays selected in the picture.
    rowsLayout->addWidget(new SettingRow(
        QStringLiteral("Open the output folder"),
        QStringLiteral("When a batch you dropped or chose finishes, its output folder opens in the file manager."),
        new Segments({QStringLiteral("Off"), QStringLiteral("On")},
                     bindSegments<int>({0, 1}, [] { return 1; }, [](int) {}), true),
        rows));
    rowsLayout->addWidget(new SettingRow(
        QStringLiteral("Run at most this many jobs at once"),
        QStringLiteral("Automatic runs two. More jobs finish a large batch sooner but use more memory while they run; "
                       "PDFs always run one at a time, whatever is set here, because each can need a lot of memory."),
        new InfoPopoverButton(QStringLiteral("Concurrency"), "slider.horizontal.3", popoverItems()), rows));
    auto* card = new Card(rows, p);
    // Narrow enough that the long subtitle of the last row has to wrap.
    card->setFixedWidth(640);
    column->addWidget(card);
    result.picker = picker;
    result.info = info;
    return result;
}

class KitScreens : public ::testing::TestWithParam<bool> {};

TEST_P(KitScreens, GalleryMenuAndPopover) {
    const bool dark = GetParam();
    // Set before the page is made, so that everything on it starts in the right appearance.
    useTheme(dark);
    auto shown = gallery();
    const QImage image = saveScreenshot(*shown.page, "kit-gallery", dark);
    EXPECT_EQ(image.width(), 980);
    // The page's backdrop is the theme's background.
    EXPECT_EQ(image.pixelColor(2, 2), Theme::background.resolve(dark));

    auto* picker = shown.picker;
    // Builds the menu without running it. popup returns at once, while a click would enter the
    // menu's own loop and hold the test there.
    auto menu = picker->buildMenu();
    menu->popup(picker->menuOrigin());
    settle(100);
    // The menu is at least as wide as the control it belongs to.
    EXPECT_GE(menu->width(), 420);
    // The menu opens 4 below the control, lined up with its left edge: a control 34 high puts the
    // menu's top at 38.
    EXPECT_EQ(menu->pos(), picker->mapToGlobal(QPoint(0, picker->height() + 4)));
    saveScreenshot(*menu, "kit-menu", dark);
    // An open popup takes the mouse and keyboard, so it goes before the popover is opened.
    menu->close();

    auto* info = shown.info;
    info->setShowing(true);
    // The popover is used through this pointer below, so the test stops here if none was made.
    ASSERT_NE(info->popover(), nullptr);
    EXPECT_EQ(info->popover()->width(), 360);
    saveScreenshot(*info->popover(), "kit-popover", dark);
    info->setShowing(false);
    // Lets the event loop finish the closing before the state is read.
    settle(20);
    EXPECT_FALSE(info->showing());
}

INSTANTIATE_TEST_SUITE_P(Appearances, KitScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

TEST(KitWidgets, SizesFollowTheirLabelsAndRules) {
    useTheme(false);
    PillButton pill(text("Go"), false);
    EXPECT_EQ(pill.sizeHint().height(), 34);
    // The pill adds 34 to the width of its label whatever the words are, so a label 20 wide gives
    // a pill of 54.
    EXPECT_EQ(pill.sizeHint().width(), pill.label().sizeHint().width() + 34);
    ButtonLabel tall = text("Go");
    // A minimum height above the usual 34 decides the height of the whole button.
    tall.minimumHeight = 52;
    EXPECT_EQ(PillButton(tall, true).sizeHint().height(), 52);

    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* shortRow = new SettingRow(QStringLiteral("Title"), std::nullopt, nullptr);
    // A subtitle that is present but empty is not the same as none: this row gets the height of a
    // row with a subtitle, 74, while the one above stays at 52.
    auto* emptySubtitle = new SettingRow(QStringLiteral("Title"), QString(), nullptr);
    // Thirty repeats cannot fit on one line at a width of 400, so the row has to grow beyond 74.
    auto* longRow = new SettingRow(QStringLiteral("Title"), QString(QStringLiteral("A subtitle that wraps. ")).repeated(30), nullptr);
    layout->addWidget(shortRow);
    layout->addWidget(emptySubtitle);
    layout->addWidget(longRow);
    holder.setFixedWidth(400);
    holder.show();
    // The heights checked below are those the layout gives, and it has to run first.
    settle();
    EXPECT_EQ(shortRow->height(), 52);
    EXPECT_EQ(emptySubtitle->height(), 74);
    EXPECT_GT(longRow->height(), 74);

    // With no options there is no segment to take a height from, yet the control keeps its 38. The
    // binding is empty as well, so it must not be needed here.
    Segments empty({}, {}, true);
    empty.setFixedWidth(100);
    empty.show();
    settle();
    EXPECT_EQ(empty.height(), 38);
    EXPECT_EQ(empty.count(), 0u);
}

TEST(KitWidgets, SegmentClickWritesItsValue) {
    useTheme(false);
    // 5 stands for neither option, so both segments start unchecked. The click then has to write
    // the second option's value, 2, not its index, 1.
    int value = 5;
    Segments segments({QStringLiteral("A"), QStringLiteral("B")},
                      bindSegments<int>({1, 2}, [&] { return value; }, [&](int v) { value = v; }), false);
    segments.setFixedWidth(220);
    segments.show();
    settle();
    EXPECT_FALSE(segments.segment(0)->isChecked() || segments.segment(1)->isChecked());
    QTest::mouseClick(segments.segment(1), Qt::LeftButton);
    EXPECT_EQ(value, 2);
    // The segment is checked because the bound value now matches it, which shows that the control
    // reads the value again after writing it.
    EXPECT_TRUE(segments.segment(1)->isChecked());
    // The segments share the width equally.
    EXPECT_EQ(segments.segment(0)->width(), segments.segment(1)->width());
}

TEST(KitWidgets, MenuReportsTrackingAndRunsTheChosenOptionOnly) {
    useTheme(false);
    // Tracking reports and chosen options go into one list, so their order can be checked and not
    // just their number.
    std::vector<std::string> events;
    PopupMenuGroups groups{{{QStringLiteral("First"), false, [&] { events.push_back("first"); }},
                            {QStringLiteral("Second"), true, [&] { events.push_back("second"); }}}};
    PopupMenuControl control(new PickerLabel(nullptr), groups,
                             [&](bool tracking) { events.push_back(tracking ? "open" : "closed"); });
    control.setFixedWidth(300);
    control.show();
    settle();
    // The menu runs its own loop; choose its second item from inside it, then close without choosing.
    QTimer::singleShot(200, [&] {
        // Runs inside the menu's loop. The timer is set before the click because the click does
        // not return until the menu has closed.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failure here leaves this function alone, not the whole test.
        ASSERT_NE(menu, nullptr);
        EXPECT_GE(menu->width(), 300);
        // Triggering an action from code does not close the menu, so the close has to follow.
        menu->actions().at(1)->trigger();
        menu->close();
    });
    QTest::mouseClick(&control, Qt::LeftButton);
    QTimer::singleShot(200, [&] {
        if (auto* menu = QApplication::activePopupWidget()) menu->close();
    });
    QTest::mouseClick(&control, Qt::LeftButton);
    // The option runs between "open" and "closed", the second opening reports its pair without any
    // option, and "first" never appears.
    EXPECT_EQ(events, (std::vector<std::string>{"open", "second", "closed", "open", "closed"}));
}

TEST(KitWidgets, EverySymbolTheViewsNameIsDrawn) {
    for (const char* name : {"info.circle", "photo", "photo.on.rectangle.angled", "circle.fill", "checkmark",
                             "exclamationmark.circle", "folder", "arrow.clockwise", "xmark", "plus",
                             "slider.horizontal.3", "chevron.up.chevron.down"}) {
        // Stops at the first name without a drawing, since the picture below could not be judged.
        ASSERT_TRUE(Icons::installed().has(name)) << name;
        // Asked for in pure red, so the checks below can tell whether the drawing takes the colour
        // it is given or keeps one of its own.
        const QImage image = Icons::installed().pixmap(name, 32, QColor(255, 0, 0)).toImage();
        int covered = 0;
        // Counts just the pixels that are more than half opaque. Fainter ones at the edges lose
        // colour accuracy to rounding and would fail the colour checks for no good reason.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 128) {
                    ++covered;
                    EXPECT_GT(image.pixelColor(x, y).red(), 240) << name;
                    EXPECT_LT(image.pixelColor(x, y).green(), 16) << name;
                }
        // At 32 by 32 there are 1,024 pixels, so more than 20 is a low bar that an empty picture
        // still fails.
        EXPECT_GT(covered, 20) << name;
    }
    EXPECT_FALSE(Icons::installed().has("no.such.symbol"));
    // Names are looked up among the symbols and do not work as paths: one that climbs out to
    // another folder finds nothing.
    EXPECT_FALSE(Icons::installed().has("../texts/en"));
}

}  // namespace
}  // namespace mirelo::ui

namespace mirelo::ui {
namespace {

TEST(KitTheme, SystemAppearanceIsLightOnABareServerAndTheThemeBringsFusionAndItsPalette) {
    // No portal answers here, and the desktop's own palette is light.
    const DesktopAppearance desktop = DesktopAppearance::read();
    // No colour scheme was reported, which differs from a report of light: the system mode then
    // decides from the palette passed in below.
    EXPECT_FALSE(desktop.colorScheme);
    EXPECT_FALSE(desktop.reduceMotion());
    EXPECT_FALSE(resolvesDark(app::AppearanceMode::system, desktop, QApplication::style()->standardPalette()));

    QWidget page;
    auto* subtitle = new TextLabel(QStringLiteral("subtitle"), kitFont(12), Theme::secondary, &page);
    page.show();
    testing::settle(20);
    // Light is expected without a theme being set here, so the application has to be light when
    // this test begins.
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), Theme::secondary.resolve(false));

    Theme(true).apply(*qApp);
    // The change reaches the shown label through the event loop, so its palette is read after a
    // short wait.
    testing::settle(20);
    // A shown label recolours when the appearance changes, without being made again.
    EXPECT_EQ(subtitle->palette().color(QPalette::WindowText), Theme::secondary.resolve(true));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::background.resolve(true));
    // Made after the change and given no theme of its own, it has to take the dark one from the
    // application.
    QWidget widget;
    EXPECT_TRUE(Theme::of(widget).dark());
    Theme(false).apply(*qApp);
    testing::settle(20);
    // The same widget answers differently now, so Theme::of looks at the current state each time.
    EXPECT_FALSE(Theme::of(widget).dark());
}

}  // namespace
}  // namespace mirelo::ui

#include "mirelo/ui/kit/AppearanceFollower.h"

namespace mirelo::ui {
namespace {

TEST(KitTheme, FollowerAppliesThePreferenceAndForSystemTheDesktopsChanges) {
    // A known start, so that the dark results below can only come from the follower.
    Theme(false).apply(*qApp);
    AppearanceFollower follower(*qApp);
    std::vector<bool> motion;
    follower.setReduceMotionChanged([&](bool reduce) { motion.push_back(reduce); });

    // The mode is set before any desktop change is sent, and with nothing reported yet the result
    // is light.
    follower.setMode(app::AppearanceMode::system);
    EXPECT_FALSE(follower.dark());
    // The desktop setting is an unsigned integer: 1 turns the follower dark, and 0 further down
    // turns it light again.
    const QVariant dark = QVariant::fromValue(1u);
    follower.settingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), dark);
    EXPECT_TRUE(follower.dark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::background.resolve(true));
    // The preference wins over the desktop.
    follower.setMode(app::AppearanceMode::light);
    EXPECT_FALSE(follower.dark());
    follower.setMode(app::AppearanceMode::system);
    // Dark again without a new message from the desktop: the follower remembered the last value
    // while the preference was in charge.
    EXPECT_TRUE(follower.dark());
    follower.settingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                            QVariant::fromValue(0u));
    EXPECT_FALSE(follower.dark());

    // Two settings lead to the same answer. Animations switched off give the first report, true.
    // The reduced-motion value 1 that follows changes nothing, so it is not reported. The value 0
    // then gives false, although animations are still off, so reduced-motion wins over the
    // animation setting.
    follower.settingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
    follower.settingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"),
                            QVariant::fromValue(1u));
    follower.settingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"),
                            QVariant::fromValue(0u));
    // A setting the follower does not know is ignored and adds no report.
    follower.settingChanged(QStringLiteral("org.example"), QStringLiteral("other"), true);
    // Four messages lead to two reports, as the callback runs on a change and not on each message.
    EXPECT_EQ(motion, (std::vector<bool>{true, false}));
    EXPECT_FALSE(follower.reduceMotion());
    Theme(false).apply(*qApp);
}

}  // namespace
}  // namespace mirelo::ui
