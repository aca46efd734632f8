// The main window's rows: the header, the folder-scan strip, the resume banner, the empty states and the preset bar.
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/EasedAmount.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/LanguageChange.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/Segments.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/main/EmptyDropAnimation.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/main/UpdateVersionSource.h"

namespace mirelo::ui {
namespace {

// Builds the window's rows and pages and the small painted widgets they are made of. Each build
// function returns a finished row or page for the constructor to place, and leaves in member
// fields the widgets that refresh, refreshPresets and refreshUpdate change later, so these
// functions have to run before the first refresh. Labels are created empty and get their words
// from a language follower or from those refreshes. Clicks call the model or one of the window's
// hooks, which may be unset and are tested first. The painted widgets look up the theme while
// painting, so they hold no colours that could go stale.
QString qt(const std::string& text) { return QString::fromStdString(text); }

// The update button: a green dot, 8 of space and the version, in a faint capsule with a green outline.
class UpdateButton : public HoverButton {
public:
    explicit UpdateButton(QWidget* parent)
        : HoverButton({.font = kitFont(12), .minimumHeight = 34}, {Theme::success, 0.06}, {Theme::success, 0.14}, 17,
                      parent) {}
    QSize sizeHint() const override {
        const int textWidth = QFontMetrics(kitFont(12)).horizontalAdvance(text());
        // Space 20, dot 5, gap 8, text, space 20: a version 40 wide gives 93. These numbers have
        // to agree with the ones in paintOverlay, or the drawn row no longer fits the button.
        return {20 + 5 + 8 + textWidth + 20, 34};
    }

protected:
    // The label is empty: the dot and the version are drawn here, so they sit as one centred row.
    void paintOverlay(QPainter& painter, const Theme& theme, const QRectF& box) const override {
        paintOutlinedCapsule(painter, box, Qt::transparent, theme.color(Theme::success, 0.25));
        const QFont font = kitFont(12);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
        // Half the row's width is taken back from the centre: in a box 93 wide with text 40 wide,
        // 46.5 - 26.5 puts the dot at 20, the side space of the size hint.
        const double left = box.center().x() - (5 + 8 + textWidth) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::success));
        painter.drawEllipse(QRectF(left, box.center().y() - 2.5, 5, 5));
        painter.setPen(theme.color(Theme::success));
        painter.setFont(font);
        // 13 is the dot's 5 plus the gap of 8. The extra 1 leaves a little room beyond the
        // measured width.
        painter.drawText(QRectF(left + 13, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
};

// The settings button: a round tile with the sliders symbol and a circular outline.
class RoundSymbolButton : public HoverButton {
public:
    RoundSymbolButton(std::string icon, QWidget* parent)
        : HoverButton({.icon = std::move(icon), .font = kitFont(13), .minimumHeight = 34}, {Theme::card, 1.0},
                      {Theme::selected, 1.0}, 17, parent) {
        // Equal sides with a radius of 17 turn the rounded tile into a circle.
        setFixedSize(34, 34);
    }

protected:
    void paintOverlay(QPainter& painter, const Theme& theme, const QRectF& box) const override {
        painter.setPen(QPen(theme.color(Theme::border), 1));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half a unit so the outline, 1 wide, lies wholly inside the box; on the edge
        // itself, its outer half would be cut off.
        painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The preset picker's label: the current preset's title and the up-down chevron on a capsule that
// brightens while the pointer is over it.
class PresetLabel : public QWidget {
public:
    // Margins, fixed height and least width belong to the label, since the picker it is put into
    // takes it as its face.
    explicit PresetLabel(QWidget* parent) : QWidget(parent), hover_(*this, 120) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        title_ = new TextLabel({}, kitFont(13, QFont::Medium), Theme::primary, this);
        row->addWidget(title_, 1);
        setFixedHeight(34);
        setMinimumWidth(120);
    }
    // Handed out so the window can set the text itself when the preset changes.
    TextLabel* title() const { return title_; }
    // The control it sits in receives the pointer; the label only listens.
    void follow(QWidget* control) { hover_.followHover(*control); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        painter.setPen(Qt::NoPen);
        // The hover amount moves the opacity: 0 gives 0.35, 0.5 gives 0.525 and 1 gives 0.70.
        painter.setBrush(theme.color(Theme::selected, 0.35 + 0.35 * hover_.value()));
        const QRectF box = rect();
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const int size = symbolSize(11);
        // The chevron ends 12 from the right edge, matching the row's margin. Dividing by 2.0
        // keeps the half for odd sizes: 11 gives 5.5 rather than 5.
        Icons::installed().paint(painter, "chevron.up.chevron.down",
                                 QRectF(box.right() - 12 - size, box.center().y() - size / 2.0, size, size),
                                 theme.color(Theme::primary));
    }

private:
    EasedAmount hover_;
    TextLabel* title_;
};

// The preset bar's capsule: card fill and outline.
class CapsuleBar : public QWidget {
public:
    explicit CapsuleBar(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        paintOutlinedCapsule(painter, rect(), theme.color(Theme::card), theme.color(Theme::border));
    }
};

// A line in the border colour, drawn in whichever theme the bar is in.
class BorderLine : public QWidget {
public:
    explicit BorderLine(QWidget* parent) : QWidget(parent) {}

protected:
    // Fills its whole rectangle, so the line is as thick as the size its owner fixes.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::of(*this).color(Theme::border)); }
};

// A strip filled with a faint colour across the window.
class TintedStrip : public QWidget {
public:
    explicit TintedStrip(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::of(*this).color(Theme::selected, 0.3));
    }
};

// The watch mode's folder tile: a faint rounded card with the folder symbol.
class FolderTile : public QWidget {
public:
    explicit FolderTile(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        paintOutlinedPanel(painter, rect(), 18, theme.color(Theme::card, 0.5), theme.color(Theme::border, 0.55));
        // 32 is the middle of the 64 tile, so the symbol of 30 runs from 17 to 47 both ways. It
        // relies on the fixed size set in the constructor.
        Icons::installed().paint(painter, "folder", QRectF(32 - 15, 32 - 15, 30, 30), theme.color(Theme::secondary));
    }
};

QProgressBar* spinner(QWidget* parent, int width) {
    auto* bar = new QProgressBar(parent);
    // Equal ends of 0 put a Qt progress bar into its busy state, which shows activity without a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 6);
    return bar;
}

// An empty state's column, lifted a little above the middle, with its icon on top.
QVBoxLayout* emptyColumn(QWidget* page, QWidget* icon, int iconSpace, int lift) {
    auto* column = new QVBoxLayout(page);
    // The content is centred in what the margin leaves, so a bottom margin of twice the lift
    // raises it by the lift: 18 gives a margin of 36 and moves the middle up 18.
    column->setContentsMargins(0, 0, 0, lift * 2);
    column->setSpacing(0);
    // This is the upper of two stretches; addEmptyAction adds the lower one. Without both, the
    // column would not be centred.
    column->addStretch(1);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(iconSpace);
    return column;
}

// An empty state's title and its description, which wraps at 600 across.
void addEmptyTexts(QVBoxLayout* column, QWidget* page, const app::AppPreferences& preferences, const char* titleKey,
                   const char* descriptionKey) {
    // Created empty: followText supplies the words from the key, here and for the description.
    auto* title = new TextLabel({}, kitFont(23, QFont::DemiBold), Theme::primary, page);
    followText(*title, preferences, titleKey);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* text = new TextLabel({}, kitFont(13), Theme::secondary, page);
    followText(*text, preferences, descriptionKey);
    text->setMaximumLines(0);
    text->setAlignment(Qt::AlignHCenter);
    text->setMaximumWidth(600);
    column->addWidget(text, 0, Qt::AlignHCenter);
}

// An empty state's prominent button with the spinner under it that shows while images are read in.
PillButton* addEmptyAction(QVBoxLayout* column, QWidget* page, const app::AppPreferences& preferences,
                           const char* key, QProgressBar*& progress) {
    // Has to be the last call on a column, because it ends with the lower stretch; widgets added
    // later would land beneath it.
    column->addSpacing(26);
    auto* button = new PillButton(
        {.text = {}, .icon = "plus", .font = kitFont(13), .horizontalPadding = 5 + 16, .minimumHeight = 40}, true, page);
    followText(*button, preferences, key);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    // Given back through the reference, so each page has its own spinner for refresh to show or
    // hide.
    progress = spinner(page, 60);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return button;
}

}  // namespace

// The switch and the buttons share one grid cell. That keeps the switch in the middle of the
// window however wide the update button grows, which a single row of widgets would not.
QWidget* MainWindow::buildHeader() {
    auto* header = new QWidget(this);
    header->setFixedHeight(80);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    // The values false and true pair by position with the two titles, batch and watch. Changing
    // one order without the other would make the segments select the wrong mode.
    modes_ = new Segments({{}, {}},
                          bindSegments<bool>(
                              {false, true}, [this] { return watch_; }, [this](bool watch) { setWatchMode(watch); }),
                          false, header);
    modes_->setFont(kitFont(13, QFont::DemiBold));
    modes_->setFixedWidth(220);
    // The titles are set again as a pair on a language change, in the same order as the bound
    // values.
    followLanguage(*modes_, [this] { modes_->setTitles({qt(preferences_.text("batch")), qt(preferences_.text("watch"))}); });
    grid->addWidget(modes_, 0, 0, Qt::AlignCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(28, 0, 28, 0);
    // The stretch pushes the buttons to the right, so the settings button keeps its place when the
    // update button is hidden.
    buttons->addStretch(1);
    update_ = new UpdateButton(header);
    followLanguage(*update_, [this] { update_->setToolTip(qt(preferences_.text("check_updates"))); });
    connect(update_, &QAbstractButton::clicked, this, [this] {
        // Without an update source refreshUpdate keeps the button hidden; the test also covers a
        // click triggered from code.
        if (updates_) updates_->check();
    });
    buttons->addWidget(update_);
    auto* settings = new RoundSymbolButton("slider.horizontal.3", header);
    followLanguage(*settings, [this, settings] {
        settings->setToolTip(qt(preferences_.text("settings")));
        settings->setAccessibleName(qt(preferences_.text("settings")));
    });
    connect(settings, &QAbstractButton::clicked, this, [this] {
        // The page is chosen before the hook runs, so the settings open on the general page rather
        // than on one left from earlier.
        model_.setSettingsPage(app::SettingsPage::general);
        if (openSettings) openSettings();
    });
    buttons->addWidget(settings);
    grid->addLayout(buttons, 0, 0);
    return header;
}

// Built once and then shown or hidden by refresh as scans start and end.
QWidget* MainWindow::buildFolderScanRow() {
    auto* strip = new QWidget(this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(48, 8, 48, 8);
    row->setSpacing(8);
    row->addWidget(spinner(strip, 40));
    // This label follows no key by itself, because its text needs the running count; refresh
    // writes it.
    folderScanText_ = new TextLabel({}, kitFont(11), Theme::secondary, strip);
    row->addWidget(folderScanText_);
    auto* cancel = new PillButton({.text = {}, .font = kitFont(11)}, false, strip);
    followText(*cancel, preferences_, "folder_scan_cancel");
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        // The click just asks for the scan to stop. The strip goes away when the model's count is
        // gone and refresh runs.
        if (cancelFolderScan) cancelFolderScan();
    });
    row->addWidget(cancel);
    row->addStretch(1);
    return strip;
}

QWidget* MainWindow::buildResumeBanner() {
    auto* strip = new TintedStrip(this);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(48, 10, 48, 10);
    auto* note = new TextLabel({}, kitFont(12), Theme::primary, strip);
    followText(*note, preferences_, "pending_resume_note");
    row->addWidget(note);
    row->addStretch(1);
    auto* resume = new PillButton({.text = {}, .font = kitFont(13)}, false, strip);
    followText(*resume, preferences_, "resume_pending");
    // The banner isn't hidden here; it stays until a refresh finds that the queue no longer waits
    // to be resumed.
    connect(resume, &QAbstractButton::clicked, this, [this] { model_.resumePending(); });
    row->addWidget(resume);
    return strip;
}

QWidget* MainWindow::buildBatchEmpty(bool reduceMotion) {
    auto* page = new QWidget(this);
    // Kept in a member because setDragOver passes the drag state to it, in watch mode too, when
    // this page is not on show.
    animation_ = new EmptyDropAnimation(reduceMotion, page);
    // The picture draws beyond its box; the title keeps its distance from the box, not the drawing.
    auto* column = emptyColumn(page, animation_, 12 - EmptyDropAnimation::overdraw, 18);
    addEmptyTexts(column, page, preferences_, "drop_title", "supported_formats");
    // emptyProgress_ is filled in by this call, so refresh has both the button and its spinner to
    // work with.
    chooseButton_ = addEmptyAction(column, page, preferences_, "choose_image", emptyProgress_);
    connect(chooseButton_, &QAbstractButton::clicked, this, [this] { model_.chooseImages(); });
    return page;
}

QWidget* MainWindow::buildWatchEmpty() {
    auto* page = new QWidget(this);
    // The lift of 25 becomes a bottom margin of 50, so this page sits a little higher than the
    // batch page with its 18.
    auto* column = emptyColumn(page, new FolderTile(page), 26, 25);
    addEmptyTexts(column, page, preferences_, "watch_title", "watch_description");
    addWatchButton_ = addEmptyAction(column, page, preferences_, "add_folder", watchEmptyProgress_);
    addWatchButton_->setObjectName(QStringLiteral("addWatch"));
    connect(addWatchButton_, &QAbstractButton::clicked, this, [this] {
        // No folder is given here, unlike a drop, which passes the one it brought.
        if (beginAddWatch) beginAddWatch(std::nullopt);
    });
    return page;
}

QWidget* MainWindow::buildPresetBar() {
    auto* holder = new QWidget(this);
    auto* around = new QHBoxLayout(holder);
    around->setContentsMargins(0, 22, 0, 32);
    auto* bar = new CapsuleBar(holder);
    // The bar keeps this width while the holder stretches with the window, so it stays a centred
    // capsule.
    bar->setFixedWidth(560);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(12);
    // The label comes first because the picker is built around it, and it can follow the pointer
    // only once that picker exists.
    auto* label = new PresetLabel(bar);
    presetLabel_ = label->title();
    // Starts without options; refreshPresets sets them from the document, along with the label's
    // text and the accessible name.
    presetPicker_ = new PopupMenuControl(label, {}, {}, bar);
    label->follow(presetPicker_);
    // The stretch gives the picker the width left by the divider and the button, so a longer
    // button text in another language narrows the picker, not the bar.
    row->addWidget(presetPicker_, 1);
    auto* divider = new BorderLine(bar);
    divider->setFixedSize(1, 24);
    row->addWidget(divider);
    auto* manage = new PillButton({.text = {}, .icon = "slider.horizontal.3", .font = kitFont(12)}, false, bar);
    followText(*manage, preferences_, "manage_presets");
    manage->setObjectName(QStringLiteral("managePresets"));
    // Sets the model's flag and opens nothing itself; the window opens the editor on
    // showPresetChanged, so other code that sets the flag gets the same sheet.
    connect(manage, &QAbstractButton::clicked, this, [this] { model_.setShowPreset(true); });
    row->addWidget(manage);
    around->addWidget(bar, 0, Qt::AlignHCenter);
    return holder;
}

}  // namespace mirelo::ui
