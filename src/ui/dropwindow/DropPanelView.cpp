// Paints the drop panel from its content and places its three kinds of buttons.
#include "mirelo/ui/dropwindow/DropPanelView.h"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/SpokenText.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {
namespace {

// Draws the panel by hand from one content value and lays real child widgets over the picture for
// the buttons, the preset control and the spoken texts. setContent is the way in: it stores the
// content, refreshes the menu and the spinner, places the children and asks for a repaint.
// Painting and placing share the constants below but work out their positions separately, so a
// change to one must be matched in the other. Clicks go out through the actions given at
// construction.
constexpr int padding = 16;
constexpr int spacing = 12;
constexpr int titleHeight = 22;
constexpr int zoneTop = padding + titleHeight + spacing;
constexpr int zoneHeight = 112;
// The layout adds up from the top: the zone starts at 16 + 22 + 12 = 50, and the job part at 50 +
// 112 + 12 = 174.
constexpr int jobTop = zoneTop + zoneHeight + spacing;
constexpr int presetHeight = 34;
// Counted from the bottom edge, so the preset control and the divider stay put whatever the job
// part holds.
constexpr int presetTop = DropPanelView::panelHeight - padding - presetHeight;
constexpr int dividerY = presetTop - spacing;
constexpr int rowHeight = 34;
constexpr int statusHeight = 14;
// Status line, gap, progress bar, gap: 174 + 14 + 8 + 4 + 8 = 208. paintEvent reaches the same
// place by adding up its own steps.
constexpr int rowsTop = jobTop + statusHeight + 8 + 4 + 8;
constexpr int nameHeight = 14;
constexpr int revealWidth = 22;

// The preset control's label: the capsule, the text and the chevron, brighter while hovered.
class PresetLabel : public QWidget {
public:
    explicit PresetLabel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }
    void setText(const QString& text) {
        text_ = text;
        setToolTip(text);
        setAccessibleName(text);
        update();
    }

protected:
    void enterEvent(QEnterEvent*) override {
        hovering_ = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        hovering_ = false;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        const QRectF box = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::selected, hovering_ ? 0.7 : 0.35));
        // A radius of half the height gives the box fully round ends.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const int chevron = 10;
        QFont font = kitFont(12, QFont::Medium);
        // Takes away 24 for both sides together, 8 for the gap and 10 for the chevron: a box 300
        // wide leaves 258 for the text.
        const double textWidth = box.width() - 24 - 8 - chevron;
        // Shrinks to 85% of its size before it is cut.
        QFontMetricsF metrics(font);
        if (metrics.horizontalAdvance(text_) > textWidth) {
            // 12 * 0.85 is 10.2, cut to 10, which is also the lower limit. The metrics must be
            // taken again after this, or the text would be cut by the width of the larger font.
            font.setPixelSize(std::max(10, static_cast<int>(12 * 0.85)));
            metrics = QFontMetricsF(font);
        }
        const QString shown = metrics.elidedText(text_, Qt::ElideRight, textWidth);
        const double width = metrics.horizontalAdvance(shown) + 8 + chevron;
        // Text, gap and chevron are centred as one group, so the chevron follows the end of a
        // short text.
        const double left = box.left() + (box.width() - width) / 2;
        painter.setFont(font);
        painter.setPen(theme.color(Theme::primary));
        painter.drawText(QRectF(left, box.top(), width - 8 - chevron, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         shown);
        Icons::installed().paint(painter, "chevron.up.chevron.down",
                                 QRectF(left + width - chevron, box.center().y() - chevron / 2.0, chevron, chevron),
                                 theme.color(Theme::secondary));
    }

private:
    QString text_;
    bool hovering_ = false;
};

// Has no text and a clear background in both states. The parent given here is passed on to the
// button.
HoverButton* symbolButton(const char* icon, int symbolSize, QWidget* parent) {
    ButtonLabel label{QString(), icon, kitFont(11), symbolSize, 0, 0};
    return new HoverButton(label, HoverButton::clear(), HoverButton::clear(), 4, parent);
}

// Small enough to sit in the status line beside the count.
ButtonLabel scanCancelLabel(const QString& text) { return {text, "", kitFont(11, QFont::Medium), 0, 7, 18}; }

}  // namespace

DropPanelView::DropPanelView(DropPanelActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setFixedSize(panelWidth, panelHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    closeButton_ = symbolButton("xmark", 12, this);
    closeButton_->setFixedSize(22, 22);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.close) actions_.close();
    });
    cancelScanButton_ = new HoverButton(scanCancelLabel({}), {Theme::selected, 0.6}, {Theme::selected, 1.0}, 5, this);
    cancelScanButton_->hide();
    connect(cancelScanButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.cancelScan) actions_.cancelScan();
    });
    // There is a fixed set of buttons, hidden until a row with a target needs one.
    for (std::size_t i = 0; i < revealButtons_.size(); ++i) {
        revealButtons_[i] = symbolButton("folder", 13, this);
        revealButtons_[i]->setFixedSize(22, 22);
        revealButtons_[i]->hide();
        connect(revealButtons_[i], &QAbstractButton::clicked, this, [this, i] {
            // The handler keeps only the index and looks the row up at the click, because the rows
            // are replaced with each new content.
            if (i < content_.rows.size() && content_.rows[i].revealTarget && actions_.reveal) {
                actions_.reveal(*content_.rows[i].revealTarget);
            }
        });
    }
    // The panel's texts are painted, not held by labels. These children carry the same words with
    // their places, filled in by placeChildren.
    spokenTitle_ = new SpokenText(this);
    for (auto& text : spokenZone_) text = new SpokenText(this);
    spokenProgress_ = new SpokenProgress(this);
    for (auto& text : spokenRows_) text = new SpokenText(this);
    spokenMessage_ = new SpokenText(this);
    auto* label = new PresetLabel(nullptr);
    presetLabel_ = label;
    // Starts with no menu groups; setContent fills them in. The callback reports the menu's
    // opening and closing, which the controller needs to hold back the idle close.
    presetControl_ = new PopupMenuControl(label, {}, actions_.presetMenuChanged, this);
    presetControl_->setGeometry(padding, presetTop, panelWidth - 2 * padding, presetHeight);
    label->setGeometry(0, 0, panelWidth - 2 * padding, presetHeight);
    spinnerTimer_ = new QTimer(this);
    spinnerTimer_->setInterval(80);
    connect(spinnerTimer_, &QTimer::timeout, this, [this] {
        // 30 degrees every 80 ms makes twelve steps and just under one second for a full turn.
        spinnerAngle_ = (spinnerAngle_ + 30) % 360;
        update();
    });
    // The content is still empty here; this gives the children their places before the first
    // setContent.
    placeChildren();
}

void DropPanelView::setRounded(bool rounded) {
    rounded_ = rounded;
    update();
}

void DropPanelView::setContent(DropPanelContent content) {
    content_ = std::move(content);
    // The cast holds because presetLabel_ is set only in the constructor, to a PresetLabel.
    static_cast<PresetLabel*>(presetLabel_)->setText(QString::fromStdString(content_.presetLabel));
    presetControl_->setAccessibleName(QString::fromStdString(content_.presetLabel));
    // Asked for again with each content, so the mark on the current preset and the names in the
    // menu keep up with the model.
    if (actions_.presetGroups) presetControl_->setGroups(actions_.presetGroups());
    // Acts only on a change. Starting a running QTimer begins its interval anew, so frequent
    // content updates could otherwise hold the spinner still.
    if (content_.spinner != spinnerTimer_->isActive()) {
        content_.spinner ? spinnerTimer_->start() : spinnerTimer_->stop();
    }
    placeChildren();
    update();
}

void DropPanelView::placeChildren() {
    const auto q = [](const std::string& text) { return QString::fromStdString(text); };
    const int inner = panelWidth - 2 * padding;
    spokenTitle_->say(QStringLiteral("Mirelo"), QRect(padding, padding, inner - 30, titleHeight));
    spokenZone_[0]->say(q(content_.title), QRect(padding, zoneTop + zoneHeight / 2, inner, 20));
    spokenZone_[1]->say(q(content_.note), QRect(padding, zoneTop + zoneHeight / 2 + 24, inner, 16));
    // Without a value the label is spoken alone, with no trailing space.
    const QString status = content_.statusValue.empty() ? q(content_.statusLabel)
                                                        : q(content_.statusLabel) + " " + q(content_.statusValue);
    spokenZone_[2]->say(status, QRect(padding, jobTop, inner, 14));
    if (content_.progress) {
        spokenProgress_->say(q(content_.statusLabel), content_.finished, content_.total,
                             QRect(padding, jobTop + 14 + 8, inner, 4));
    } else {
        spokenProgress_->hide();
    }
    // The same 208 as rowsTop, written out again; both have to change together.
    const int firstRow = jobTop + 14 + 8 + 4 + 8;
    for (std::size_t i = 0; i < spokenRows_.size(); ++i) {
        // The spoken texts go in pairs: 0 and 1 are name and detail of the first row, 2 and 3
        // those of the second. A row starts 42 below the one before it, and its detail 17 below
        // its name.
        const std::size_t row = i / 2;
        const bool shown = content_.progress && row < content_.rows.size();
        const int top = firstRow + static_cast<int>(row) * (rowHeight + 8) + (i % 2 ? rowHeight / 2 : 0);
        // Places without a row are given an empty text, so nothing from an earlier content stays
        // behind.
        spokenRows_[i]->say(shown ? q(i % 2 ? content_.rows[row].detail : content_.rows[row].name) : QString(),
                            QRect(padding, top, inner - 26, rowHeight / 2));
    }
    spokenMessage_->say(content_.message ? q(*content_.message) : QString(),
                        QRect(padding, dividerY - 40, inner, 36));

    closeButton_->move(panelWidth - padding - 22, padding);
    closeButton_->setToolTip(QString::fromStdString(content_.closeHelp));
    closeButton_->setAccessibleName(QString::fromStdString(content_.closeHelp));
    cancelScanButton_->setVisible(content_.scanCancel.has_value());
    if (content_.scanCancel) {
        const QString stop = QString::fromStdString(*content_.scanCancel);
        // The accessible name doubles as the record of the last label, so the button is relabelled
        // only when the wording changes.
        if (cancelScanButton_->accessibleName() != stop) {
            cancelScanButton_->setLabel(scanCancelLabel(stop));
            cancelScanButton_->setAccessibleName(stop);
        }
        // Comes after the label, because the size hint depends on it. The resulting width is used
        // to align the button here and, in paintEvent, to keep the count clear of it.
        cancelScanButton_->resize(cancelScanButton_->sizeHint());
        cancelScanButton_->move(panelWidth - padding - cancelScanButton_->width(),
                                jobTop + (statusHeight - cancelScanButton_->height()) / 2);
    }
    for (std::size_t i = 0; i < revealButtons_.size(); ++i) {
        const bool shown = i < content_.rows.size() && content_.rows[i].revealTarget.has_value();
        revealButtons_[i]->setVisible(shown);
        if (!shown) continue;
        // 6 above and 6 below centre the button of 22 in the row of 34.
        revealButtons_[i]->move(panelWidth - padding - 22, rowsTop + static_cast<int>(i) * (rowHeight + 8) + 6);
        const QString help = QString::fromStdString(content_.revealHelp);
        revealButtons_[i]->setToolTip(help);
        // The file name is added so that the buttons of two rows can be told apart when only their
        // names are heard.
        revealButtons_[i]->setAccessibleName(help + " " + QString::fromStdString(content_.rows[i].name));
    }
}

// One source for the width of a row's text and for its hover area, so the tooltip answers where
// the name is drawn.
QRect DropPanelView::nameBox(std::size_t index) const {
    // An empty rectangle contains no point, so an index without a row never matches a hover.
    if (index >= content_.rows.size()) return {};
    // A reveal button takes 26 from the text, its own 22 and a gap of 4. Rows without one use the
    // full width.
    const int width = panelWidth - 2 * padding - (content_.rows[index].revealTarget ? revealWidth + 4 : 0);
    // The area is at least 14 high and grows with the font when the font's line is taller.
    const int height = static_cast<int>(QFontMetricsF(kitFont(11)).height());
    return {padding, rowsTop + static_cast<int>(index) * (rowHeight + 8), width, std::max(height, nameHeight)};
}

bool DropPanelView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (std::size_t i = 0; i < content_.rows.size(); ++i) {
            if (!nameBox(i).contains(help->pos())) continue;
            // The name is cut in the middle to fit; the whole path is a hover away.
            QToolTip::showText(help->globalPos(), QString::fromStdString(content_.rows[i].path), this, nameBox(i));
            return true;
        }
        // The pointer is on no name: a tip still open from one is taken down. Returning true ends
        // the handling here, without QWidget's own.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void DropPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(*this);
    const double radius = rounded_ ? 18 : 0;
    // Moved in by half the pen's width of 0.5, so the outline lies wholly inside the widget and is
    // not cut at its edge.
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(theme.color(Theme::border, 0.45), 0.5));
    painter.setBrush(theme.color(Theme::background));
    painter.drawRoundedRect(frame, radius, radius);

    const double inner = panelWidth - 2 * padding;
    painter.setPen(theme.color(Theme::primary));
    painter.setFont(kitFont(13, QFont::DemiBold));
    // Leaves out 30 on the right, enough for the close button of 22 and a gap.
    painter.drawText(QRectF(padding, padding, inner - 30, titleHeight), Qt::AlignVCenter | Qt::AlignLeft, "Mirelo");

    // The drop zone: only a picture, the whole panel takes the drop.
    const QRectF zone(padding + 0.5, zoneTop + 0.5, inner - 1, zoneHeight - 1);
    painter.setPen(QPen(content_.targeted ? Theme::accent() : theme.color(Theme::border), 1));
    painter.setBrush(content_.targeted ? [] {
        QColor tint = Theme::accent();
        tint.setAlphaF(0.12);
        return tint;
    }()
                                       : theme.color(Theme::field));
    painter.drawRoundedRect(zone, 12, 12);
    const QFont titleFont = kitFont(14, QFont::DemiBold);
    const QFont noteFont = kitFont(11);
    const double titleLine = QFontMetricsF(titleFont).height();
    const double noteLine = QFontMetricsF(noteFont).height();
    // Icon, title and note are centred as one block. With line heights of 18 and 14 the stack is
    // 26 + 8 + 18 + 8 + 14 = 74, so it starts (112 - 74) / 2 = 19 below the zone's top.
    const double stack = 26 + 8 + titleLine + 8 + noteLine;
    double y = zoneTop + (zoneHeight - stack) / 2;
    Icons::installed().paint(painter, content_.icon, QRectF(padding + inner / 2 - 13, y, 26, 26), Theme::accent());
    y += 26 + 8;
    painter.setPen(theme.color(Theme::primary));
    painter.setFont(titleFont);
    painter.drawText(QRectF(padding, y, inner, titleLine), Qt::AlignCenter, QString::fromStdString(content_.title));
    y += titleLine + 8;
    painter.setPen(theme.color(Theme::secondary));
    painter.setFont(noteFont);
    painter.drawText(QRectF(padding, y, inner, noteLine), Qt::AlignCenter, QString::fromStdString(content_.note));

    // The status line.
    const QFont small = kitFont(11);
    const QFontMetricsF smallMetrics(small);
    painter.setFont(small);
    painter.setPen(theme.color(Theme::secondary));
    const QRectF statusRow(padding, jobTop, inner, statusHeight);
    painter.drawText(statusRow, Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(content_.statusLabel));
    // While scanning, the stop button ends the line and the count stands before it.
    const QRectF valueRow = content_.scanCancel ? statusRow.adjusted(0, 0, -(cancelScanButton_->width() + 6), 0) : statusRow;
    const QString value = QString::fromStdString(content_.statusValue);
    painter.drawText(valueRow, Qt::AlignVCenter | Qt::AlignRight, value);
    if (content_.spinner) {
        // Measured back from the end of the value, so the spinner stands 6 before the text and
        // moves as the text grows.
        const double right = valueRow.right() - smallMetrics.horizontalAdvance(value) - 6;
        const QRectF spin(right - 10, statusRow.center().y() - 5, 10, 10);
        painter.setPen(QPen(theme.color(Theme::secondary), 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, and counter-clockwise. The minus makes
        // the spinner turn clockwise, and a span of 270 degrees leaves a quarter open to make the
        // turning visible.
        painter.drawArc(spin, -spinnerAngle_ * 16, 270 * 16);
    }
    // A QRectF ends at top plus height, here 174 + 14 = 188, so the bar starts at 196. The 4 + 8
    // added after it brings the first row to 208.
    y = statusRow.bottom() + 8;
    if (content_.progress) {
        const QRectF track(padding, y, inner, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(Theme::selected));
        painter.drawRoundedRect(track, 2, 2);
        // A total of 0 gives an empty bar instead of a division by zero. Three of four finished
        // fill 0.75 of the track.
        const double amount = content_.total > 0 ? static_cast<double>(content_.finished) / content_.total : 0;
        if (amount > 0) {
            painter.setBrush(Theme::accent());
            painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * amount, 4), 2, 2);
        }
        y += 4 + 8;
        for (std::size_t i = 0; i < content_.rows.size(); ++i) {
            const DropPanelRow& row = content_.rows[i];
            const double textWidth = nameBox(i).width();
            painter.setFont(small);
            painter.setPen(theme.color(Theme::primary));
            const double line = smallMetrics.height();
            // The name is cut in the middle, so the file's extension stays readable; the detail
            // below is cut at its end.
            painter.drawText(QRectF(padding, y, textWidth, line), Qt::AlignVCenter | Qt::AlignLeft,
                             smallMetrics.elidedText(QString::fromStdString(row.name), Qt::ElideMiddle, textWidth));
            painter.setPen(theme.color(Theme::secondary));
            painter.drawText(QRectF(padding, y + line + 3, textWidth, line), Qt::AlignVCenter | Qt::AlignLeft,
                             smallMetrics.elidedText(QString::fromStdString(row.detail), Qt::ElideRight, textWidth));
            // The same step of 42 that nameBox and the reveal buttons use.
            y += rowHeight + 8;
        }
    }
    if (content_.message) {
        painter.setFont(small);
        painter.setPen(theme.color(Theme::danger));
        // The message takes what is left between the last thing drawn and 4 above the divider.
        // With the rows reaching further than that, the height is held at 0 instead of going
        // negative.
        const QRectF box(padding, y, inner, std::max(0.0, dividerY - 4 - y));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QString::fromStdString(*content_.message));
    }

    painter.setPen(QPen(theme.color(Theme::border), 1));
    painter.drawLine(QPointF(padding, dividerY + 0.5), QPointF(panelWidth - padding, dividerY + 0.5));
}

}  // namespace mirelo::ui
