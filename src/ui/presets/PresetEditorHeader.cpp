// The sheet's preset strip and header: one button per preset, the name or the name field, summary, delete.
#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "kit/Shapes.h"

#include <QPainter>

namespace mirelo::ui::presets {
namespace {

// Builds the top of the preset sheet from the editor state: a strip of preset buttons that scrolls
// sideways, and a header with the name or its edit field, a summary and the delete button. Clicks
// that select, add or rename change state_ first and then ask for a rebuild, so the builders only
// ever read the state and never patch earlier widgets. Typing a name is handled in place, which
// leaves the field and its focus alone. The strip's scroll offset is kept in stripScrolled_ so
// that it survives a rebuild.
constexpr const char* middleDot = " \u00B7 ";

// The name field group: a rounded field fill behind the line edit and its two buttons.
class NameFieldGroup : public QWidget {
public:
    explicit NameFieldGroup(QWidget* parent) : QWidget(parent) { setFixedSize(220, 34); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, rect(), 10, Theme::of(*this).color(Theme::field));
    }
};

// The preset strip's scroller: it has no scroll bar, so the wheel, in either direction, moves it sideways.
class StripScroller : public QScrollArea {
public:
    explicit StripScroller(QWidget* parent) : QScrollArea(parent) {
        // Ignoring the width hint keeps a long row of buttons from widening the sheet; it scrolls
        // instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        // Exact pixel deltas win over wheel angles, and a sideways delta wins over a vertical one.
        // Only angles are scaled: one usual wheel notch of 120 becomes 40 pixels.
        const int along = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                           : (angle.x() != 0 ? angle.x() : angle.y()) * 40 / 120;
        QScrollBar* bar = horizontalScrollBar();
        // With no movement or nothing to scroll, the event goes to the base class instead of being
        // swallowed here.
        if (along == 0 || bar->maximum() == 0) return QScrollArea::wheelEvent(event);
        // A positive delta lowers the value and so moves towards the first button; the bar itself
        // keeps the value within its range.
        bar->setValue(bar->value() - along);
        event->accept();
    }
};

}  // namespace

QString PresetEditorSheet::summary() const {
    const Preset& draft = state_.draft();
    // The detailed form below describes a single output, so no outputs or several use the general
    // summary.
    if (draft.outputs.size() != 1) return QString::fromStdString(preferences_.summary(draft));
    const OutputSpec& only = draft.outputs.front();
    // Lossless is shown only for PNG at the highest quality; any other combination shows the name
    // of its quality level.
    const std::string quality = state_.allPNG() && draft.quality == Quality::highest
                                    ? preferences_.text("lossless")
                                    : preferences_.text("quality_" + std::to_string(rawValue(draft.quality)));
    std::string format;
    if (only.format == OutputFormat::original) {
        format = preferences_.text("original_format");
    } else {
        format = std::string(rawValue(only.format));
        // toupper is undefined for negative values, which a plain char can hold, hence the cast
        // through unsigned char.
        for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return QString::fromStdString(quality + middleDot + preferences_.sizeName(only.resize) + middleDot + format);
}

QWidget* PresetEditorSheet::buildStrip() {
    // Created without a parent, so the caller has to take it over.
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* scroller = new StripScroller(strip);
    scroller->setObjectName(QStringLiteral("presetStrip"));
    // Not a stop of its own in the Tab order: the focus goes to the controls inside, which it scrolls to.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFixedHeight(36);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    auto* buttons = new QWidget;
    buttons->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 1, 0, 1);
    line->setSpacing(8);
    const QWidget* currentButton = nullptr;
    for (const Uuid& id : state_.order()) {
        const auto preset = state_.shownPreset(id);
        // An id in the order that has no draft gets no button.
        if (!preset) continue;
        const bool current = id == state_.draft().id;
        ButtonLabel label = buttonText(QString::fromStdString(state_.displayName(*preset)), kitFont(13, QFont::Medium),
                                       current ? "checkmark.circle" : "");
        label.horizontalPadding = 14;
        label.minimumHeight = 34;
        // The radius of 17 is half the height of 34, which makes the ends fully round. The current
        // preset differs by its fill, its hover strength and a check mark.
        auto* button = new HoverButton(label, {current ? Theme::selected : Theme::field, 1.0},
                                       {Theme::selected, current ? 0.75 : 0.6}, 17, buttons);
        button->setObjectName(QStringLiteral("preset-") + QString::fromStdString(id.string()));
        button->setFixedHeight(34);
        if (current) currentButton = button;
        // The id is captured by value because the loop's reference must not be relied on when the
        // click comes.
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            state_.switchDraft(id);
            scheduleRebuild();
        });
        line->addWidget(button);
    }
    // Keeps the buttons packed to the left when they do not fill the strip.
    line->addStretch(1);
    scroller->setWidget(buttons);
    scroller->setWidgetResizable(true);
    // The scroller makes its content paint a background; the strip shows the sheet's own.
    buttons->setAutoFillBackground(false);
    row->addWidget(scroller, 1);
    // The strip starts where it was and then moves only as far as the current preset needs to be seen. The
    // buttons' places come from their sizes, so the offset is known before the strip is laid out.
    constexpr int seenWidth = 620 - 44 - 10 - 32;
    int wanted = stripScrolled_;
    if (currentButton) {
        int left = 0;
        // Adds up the widths and gaps before the current button. After buttons of 100 and 120 with
        // gaps of 8, the third starts at 236. The stretch item has no widget, hence the null
        // check.
        for (int i = 0; i < line->count() && line->itemAt(i)->widget() != currentButton; ++i)
            if (QWidget* before = line->itemAt(i)->widget()) left += before->sizeHint().width() + line->spacing();
        const int right = left + currentButton->sizeHint().width();
        // For a button from 600 to 690 the offset must lie between 156 and 600: a kept 0 becomes
        // 156, a kept 700 becomes 600, and a kept 300 stays.
        wanted = std::clamp(wanted, std::max(0, right - seenWidth), left);
    }
    QScrollBar* bar = scroller->horizontalScrollBar();
    // Before layout the bar has no range and would cut the offset to zero, so it is applied when
    // the range becomes known.
    connect(bar, &QScrollBar::rangeChanged, scroller, [bar, wanted] { bar->setValue(wanted); });
    // Remembers later scrolling for the next build.
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { stripScrolled_ = value; });
    // Set directly as well, so the offset is right even if the bar never reports a change.
    stripScrolled_ = wanted;

    auto* add = new IconButton("plus", text("add_preset"), strip);
    add->setObjectName(QStringLiteral("addPreset"));
    connect(add, &QAbstractButton::clicked, this, [this] {
        state_.addPreset();
        scheduleRebuild();
    });
    row->addWidget(add);
    return strip;
}

QWidget* PresetEditorSheet::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // The base preset shows a plain label even while the state says a name is being edited, and it
    // gets no rename button.
    if (!state_.editingName() || state_.isBase()) {
        auto* name = new TextLabel(QString::fromStdString(state_.displayName(state_.draft())),
                                   kitFont(15, QFont::Medium), Theme::primary, header);
        name->setObjectName(QStringLiteral("presetName"));
        row->addWidget(name);
        if (!state_.isBase()) {
            auto* rename = new IconButton("pencil", text("rename"), header);
            rename->setObjectName(QStringLiteral("rename"));
            connect(rename, &QAbstractButton::clicked, this, [this] {
                state_.beginRename();
                scheduleRebuild();
            });
            row->addWidget(rename);
        }
    } else {
        auto* group = new NameFieldGroup(header);
        auto* line = new QHBoxLayout(group);
        line->setContentsMargins(10, 0, 10, 0);
        line->setSpacing(6);
        auto* field = new QLineEdit(QString::fromStdString(state_.nameInput()), group);
        field->setObjectName(QStringLiteral("nameField"));
        field->setFrame(false);
        field->setFont(kitFont(13, QFont::Medium));
        field->setPlaceholderText(text("preset_name"));
        field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        line->addWidget(field, 1);
        // Captures by reference, which holds because it is only called while this function runs.
        auto iconButton = [&](const char* icon, const char* key) {
            ButtonLabel label = buttonText({}, kitFont(18), icon);
            label.symbolPixelSize = 18;
            auto* button = new HoverButton(label, HoverButton::clear(), {Theme::selected, 0.55}, 8, group);
            button->setLabelColor(Theme::secondary);
            button->setToolTip(text(key));
            button->setAccessibleName(text(key));
            button->setFixedSize(26, 26);
            line->addWidget(button);
            return button;
        };
        auto* confirm = iconButton("checkmark.circle.fill", "confirm_rename");
        confirm->setObjectName(QStringLiteral("confirmRename"));
        auto* cancel = iconButton("xmark.circle.fill", "cancel_rename");
        // A name of nothing but spaces trims to empty and leaves the button disabled.
        auto updateConfirm = [this, confirm] { confirm->setEnabled(!trimmedWhitespace(state_.nameInput()).empty()); };
        updateConfirm();
        connect(field, &QLineEdit::textEdited, this, [this, field, updateConfirm](const QString& typed) {
            state_.setNameInput(typed.toStdString());
            // Read back because the state may keep something other than what was typed. The field
            // is rewritten only if the two differ, since setText moves the caret to the end; it
            // does not emit textEdited, so this handler is not entered again.
            const QString kept = QString::fromStdString(state_.nameInput());
            if (kept != typed) field->setText(kept);
            updateConfirm();
            refreshLive();
        });
        connect(confirm, &QAbstractButton::clicked, this, [this] {
            // The result is not needed: the rebuilt header shows the name or the field according
            // to the state.
            state_.confirmName();
            scheduleRebuild();
        });
        connect(cancel, &QAbstractButton::clicked, this, [this] {
            state_.cancelRename();
            scheduleRebuild();
        });
        row->addWidget(group);
        // Queued so that the focus is set after the header has been returned and can be placed in
        // the sheet. With the field as context, the call is dropped if the field is deleted first.
        QMetaObject::invokeMethod(
            field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
    row->addStretch(1);
    auto* summaryLabel = new TextLabel(summary(), kitFont(12), Theme::secondary, header);
    summaryLabel->setObjectName(QStringLiteral("summary"));
    // Points the member at the label of this build, replacing the one from the build before.
    summary_ = summaryLabel;
    row->addWidget(summaryLabel);
    // For the base preset the button stays in place but disabled, with a text that says why.
    auto* remove =
        new IconButton("minus.circle", text(state_.isBase() ? "base_cannot_delete" : "delete_preset"), header);
    remove->setObjectName(QStringLiteral("deletePreset"));
    remove->setEnabled(!state_.isBase());
    connect(remove, &QAbstractButton::clicked, this, [this] { openDeleteSheet(); });
    row->addWidget(remove);
    return header;
}

}  // namespace mirelo::ui::presets
