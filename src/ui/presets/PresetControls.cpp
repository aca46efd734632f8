// Painting and behaviour of the preset editor's own controls.
#include "mirelo/ui/presets/PresetControls.h"

#include <algorithm>

#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "kit/Shapes.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/FocusRing.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/presets/QualitySliderScale.h"

namespace mirelo::ui::presets {
namespace {

// Draws and wires the preset editor's small controls: a quality slider, a suffix field with a
// token menu, a switch, and a title with a chevron. The slider and the switch leave value, checked
// state and input to their Qt base classes and override the painting, which reads that state
// afresh at each paint. In the suffix field, typing and menu insertion both go through the shared
// cursor, which outlives a rebuilt field, before the new text reaches the changed callback. The
// title's width hints, font choice and painting share one reserve for the chevron, so they have to
// change together.
QRectF rectOf(const SliderRect& r) { return {r.x, r.y, r.width, r.height}; }

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ButtonLabel buttonText(const QString& text, const QFont& font, std::string icon) {
    ButtonLabel label;
    label.text = text;
    label.font = font;
    label.icon = std::move(icon);
    return label;
}

QualitySlider::QualitySlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), focus_(std::make_unique<FocusTracker>(*this)) {
    // The value moves in whole steps, and paintEvent hands it unchanged to SliderGeometry.
    setRange(static_cast<int>(sliderMinimum), static_cast<int>(sliderMaximum));
    setSingleStep(1);
    setPageStep(1);
    setTickInterval(1);
    setTickPosition(QSlider::TicksAbove);
    // With tracking on, valueChanged is emitted during a drag and not just on release.
    setTracking(true);
    setFixedHeight(28);
}

// A unique_ptr can only destroy a complete type, so the destructor is defined here, where
// FocusTracker is included.
QualitySlider::~QualitySlider() = default;

// Painted back to front: track, filled part, ticks, shadow, knob, outline, focus ring. Moving a
// step changes what covers what.
void QualitySlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::of(*this).dark();
    // Worked out from the current width and value at each paint, so there is no cached geometry to
    // keep up to date.
    const auto g = SliderGeometry::of(width(), value());
    const QColor track = dark ? QColor::fromRgbF(0.23f, 0.23f, 0.24f) : QColor::fromRgbF(0.89f, 0.89f, 0.91f);
    const QColor tick = dark ? QColor::fromRgbF(1, 1, 1, 0.24f) : QColor::fromRgbF(0, 0, 0, 0.2f);
    const QColor knob = dark ? QColor::fromRgbF(0.3f, 0.3f, 0.32f, 0.98f) : QColor::fromRgbF(1, 1, 1, 0.98f);

    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(rectOf(g.track), 3, 3);
    if (g.fraction > 0) {
        painter.save();
        // The full track shape is drawn again but clipped to the filled part, so the fill keeps
        // the track's rounded left end and needs no shape of its own when it is very short.
        painter.setClipRect(rectOf(g.filled));
        painter.setBrush(withOpacity(Theme::accent(), isEnabled() ? 1.0 : 0.45));
        painter.drawRoundedRect(rectOf(g.track), 3, 3);
        painter.restore();
    }
    painter.setBrush(tick);
    for (const auto& t : g.ticks) painter.drawRoundedRect(rectOf(t), 0.75, 0.75);

    // A soft shadow under the knob only: a few widening, fading layers, offset 1.5 downwards.
    const QRectF knobBox = rectOf(g.knob);
    // The layers grow from 0.6 to 3 pixels beyond the knob, each at an opacity of 0.028. Where all
    // five overlap they add up to about 0.13, and towards the edge fewer layers remain, which
    // gives the fade.
    for (int i = 5; i >= 1; --i) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.14f / 5.0f));
        const double grow = i * 0.6;
        painter.drawRoundedRect(knobBox.translated(0, 1.5).adjusted(-grow, -grow, grow, grow), 8 + grow, 8 + grow);
    }
    painter.setBrush(knob);
    painter.drawRoundedRect(knobBox, 8, 8);
    QColor separator = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // Works out to 0.21 on a dark theme and 0.18 on a light one.
    separator.setAlphaF(0.18f * (dark ? 0.35f : 0.3f) / 0.3f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(separator, 0.75));
    painter.drawRoundedRect(knobBox, 8, 8);
    if (focus_->showsRing()) {
        // The ring is cut to the widget's bounds, and its radius follows from the height that is
        // left after the cut.
        const QRectF around = knobBox.adjusted(-3, -3, 3, 3).intersected(QRectF(rect()));
        paintFocusRing(painter, around, around.height() / 2.0);
    }
}

// A null cursor is replaced by a fresh one, so cursor_ can be used without a check from here on.
// Passing the same cursor to the next field is what carries the caret across a rebuild.
SuffixInput::SuffixInput(const app::AppPreferences& preferences, const QString& text,
                         std::shared_ptr<SuffixCursor> cursor, Changed changed, QWidget* parent)
    : QWidget(parent), cursor_(cursor ? std::move(cursor) : std::make_shared<SuffixCursor>()), changed_(std::move(changed)) {
    setFixedSize(90, 38);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);

    field_ = new QLineEdit(text, this);
    field_->setFrame(false);
    field_->setFont(kitFont(12));
    field_->setPlaceholderText(qt(preferences.text("no_suffix")));
    field_->setAccessibleName(field_->placeholderText());
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    field_->setAutoFillBackground(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    row->addWidget(field_, 1);
    // A field rebuilt in place of an earlier one takes up its caret, so focus given back to it after the
    // rebuild carries on where the user was.
    if (const auto& kept = cursor_->selection()) {
        // The text may be shorter than when the range was stored. With 10 characters, a kept range
        // of 7 and 5 becomes 7 and 3, while 12 and 4 becomes a plain caret at 10.
        const int start = std::clamp(kept->location, 0, static_cast<int>(field_->text().size()));
        const int length = std::clamp(kept->length, 0, static_cast<int>(field_->text().size()) - start);
        if (length > 0)
            field_->setSelection(start, length);
        else
            field_->setCursorPosition(start);
    }
    // textEdited reports typing but not setText, so insertToken has to call changed_ itself. The
    // caret is recorded first, so it is already stored if the callback leads to a rebuild.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        recordSelection();
        if (changed_) changed_(typed);
    });
    connect(field_, &QLineEdit::editingFinished, this, [this] { recordSelection(); });
    connect(field_, &QLineEdit::cursorPositionChanged, this, [this] { recordSelection(); });
    connect(field_, &QLineEdit::selectionChanged, this, [this] { recordSelection(); });

    PopupMenuGroups groups(1);
    for (const SuffixToken& entry : suffixTokens()) {
        const QString title =
            qt(preferences.text("filename_variable_" + entry.name)) + QStringLiteral("  ") + entry.token;
        // The action runs long after this loop, so it holds its own copy of the token.
        const QString token = entry.token;
        groups[0].push_back({title, false, [this, token] { insertToken(token); }});
    }
    // An empty placeholder: the braces themselves are drawn by paintEvent, and mouse events pass
    // through to what lies beneath.
    auto* symbol = new QWidget(this);
    symbol->setFixedSize(22, 32);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    menu_ = new PopupMenuControl(
        symbol, std::move(groups),
        [this](bool tracking) {
            if (tracking) recordSelection();
        },
        this);
    const QString help = qt(preferences.text("insert_filename_variable"));
    menu_->setToolTip(help);
    menu_->setAccessibleName(help);
    menu_->setFixedSize(22, 32);
    menu_->setFocusRingRadius(6);
    row->addWidget(menu_);
}

// Stores a start and a length. A caret between the second and third characters becomes 2 and 0; a
// selection uses its start, because the cursor position can be at either end of it.
void SuffixInput::recordSelection() {
    // Only a field being edited has a caret worth keeping; afterwards the last one seen stays.
    if (!field_->hasFocus()) return;
    if (field_->hasSelectedText())
        cursor_->remember({field_->selectionStart(), static_cast<int>(field_->selectedText().size())});
    else
        cursor_->remember({field_->cursorPosition(), 0});
}

// Puts a token chosen from the menu into the text. The live range is filled in only while the
// field has focus; otherwise the cursor has just its remembered range to go by.
void SuffixInput::insertToken(const QString& token) {
    std::optional<TextRange> live;
    if (field_->hasFocus()) {
        live = field_->hasSelectedText()
                   ? TextRange{field_->selectionStart(), static_cast<int>(field_->selectedText().size())}
                   : TextRange{field_->cursorPosition(), 0};
    }
    // The cursor returns the whole new text, not just the inserted piece.
    const QString text = cursor_->insert(token, field_->text(), live);
    field_->setText(text);
    if (isVisible()) field_->setFocus(Qt::OtherFocusReason);
    if (cursor_->selection()) field_->setCursorPosition(cursor_->selection()->location);
    if (changed_) changed_(text);
}

void SuffixInput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(*this);
    fillRounded(painter, rect(), 9, theme.color(Theme::field));
    outlineRounded(painter, rect(), 9, theme.color(Theme::border));
    const int size = symbolSize(13);
    // The menu is a direct child, so its geometry is already in this widget's coordinates.
    const QRect box = menu_->geometry();
    Icons::installed().paint(
        painter, "curlybraces",
        QRectF(box.center().x() - size / 2.0 + 0.5, box.center().y() - size / 2.0 + 0.5, size, size),
        theme.color(Theme::secondary));
}

SmallSwitch::SmallSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), focus_(std::make_unique<FocusTracker>(*this)) {
    // Being checkable makes QAbstractButton flip the state on a click and emit toggled; only the
    // look is handled here.
    setCheckable(true);
    setAccessibleName(accessibleName);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // Clicks flip it without taking focus, as the kit's buttons do; Tab reaches it and Space flips it.
    setFocusPolicy(Qt::TabFocus);
}

SmallSwitch::~SmallSwitch() = default;

void SmallSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn before the opacity is lowered, so a disabled state does not fade the ring.
    if (focus_->showsRing()) paintFocusRing(painter, rect(), height() / 2.0);
    const Theme theme = Theme::of(*this);
    if (!isEnabled()) painter.setOpacity(0.45);
    // The inset leaves a margin around the switch body for the focus ring.
    const QRectF box = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::accent() : theme.color(Theme::selected));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // Leaves a gap of 2 on each side: a body 17 high gets a knob of 13, starting 2 from the left
    // edge when off and ending 2 from the right edge when on.
    const double knob = box.height() - 4;
    const double x = isChecked() ? box.right() - 2 - knob : box.left() + 2;
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, box.top() + 2, knob, knob));
}

namespace {

// The chevron sits centred in a column 30 wide at the right; the title may run into the column's empty left
// part, up to 2 pixels short of the symbol.
int chevronSize() { return symbolSize(10); }
// Half of the 30 wide column, half the chevron and the 2 pixel gap: a chevron of 10 reserves 15 +
// 5 + 2 = 22.
int titleReserve() { return 15 + chevronSize() / 2 + 2; }
// A cell's title is drawn a size smaller than the sheet's text, and one size smaller again where a wide font
// would otherwise cut it.
QFont cellFont() { return kitFont(12); }
QFont compactCellFont() { return kitFont(11); }
// The width a title needs whole, as the eliding measures it (fractional advances rounded up).
int wholeWidth(const QFont& font, const QString& title) {
    // An advance of 80.3 gives 82: rounded up to 81, plus one spare pixel against eliding at the
    // exact width.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(title))) + 1;
}

}  // namespace

FieldLabel::FieldLabel(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    // Lets clicks through to the control that this label is laid over.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(cellFont());
}

QSize FieldLabel::sizeHint() const {
    if (title_.isEmpty()) return {30, 38};
    return {wholeWidth(cellFont(), title_) + titleReserve(), 38};
}

// Lets a layout squeeze the label down to the chevron column; the title then turns smaller and is
// finally elided.
QSize FieldLabel::minimumSizeHint() const { return {30, 38}; }

// The narrowest width that still shows the whole title, using the smaller font.
int FieldLabel::compactWidth() const {
    if (title_.isEmpty()) return 30;
    return wholeWidth(compactCellFont(), title_) + titleReserve();
}

QFont FieldLabel::titleFont() const {
    // At exactly the hinted width both sides are equal, so the larger font is kept. With a reserve
    // of 22, a title needing 82 in a label 100 wide has only 78 and gets the smaller font.
    return wholeWidth(cellFont(), title_) <= width() - titleReserve() ? cellFont() : compactCellFont();
}

// Uses the same font and width as paintEvent, so the answer matches what is drawn.
bool FieldLabel::titleFits() const {
    const QFont font = titleFont();
    return QFontMetrics(font).elidedText(title_, Qt::ElideRight, width() - titleReserve()) == title_;
}

void FieldLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(*this);
    if (!title_.isEmpty()) {
        painter.setPen(theme.color(Theme::primary));
        const QFont font = titleFont();
        painter.setFont(font);
        const QRect textBox(0, 0, width() - titleReserve(), height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(title_, Qt::ElideRight, textBox.width()));
    }
    const int size = chevronSize();
    // Drawn for an empty title too, centred 15 pixels from the right edge.
    Icons::installed().paint(painter, "chevron.up.chevron.down",
                             QRectF(width() - 15 - size / 2.0, (height() - size) / 2.0, size, size),
                             theme.color(Theme::secondary));
}

}  // namespace mirelo::ui::presets
