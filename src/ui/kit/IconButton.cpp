// The icon button's tile and outline, and the info button with its popover of explanatory paragraphs.
#include "mirelo/ui/kit/IconButton.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "Shapes.h"

namespace mirelo::ui {
namespace {

// Height of the arrow, and also the extra margin kept free for it on the side of the panel where
// it sits.
constexpr int arrowHeight = 8;
constexpr int arrowHalfWidth = 9;
constexpr double popoverRadius = 10;

// Leaves the label's text unset, so the button shows only its symbol.
ButtonLabel symbolLabel(std::string icon, int fontSize) {
    ButtonLabel label;
    label.icon = std::move(icon);
    label.font = kitFont(fontSize, QFont::Medium);
    return label;
}

// A symbol drawn in the secondary colour beside the heading.
class SymbolView : public QWidget {
public:
    SymbolView(std::string icon, int size, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Icons::installed().paint(painter, icon_, rect(), Theme::of(*this).color(Theme::primary));
    }

private:
    std::string icon_;
};

}  // namespace

IconButton::IconButton(std::string icon, const QString& help, QWidget* parent)
    : HoverButton(symbolLabel(std::move(icon), 14), {Theme::card}, {Theme::selected}, 10, parent) {
    // The button shows no text, so the help string serves both as tooltip and as the name read by
    // assistive tools.
    setFixedSize(32, 32);
    setToolTip(help);
    setAccessibleName(help);
}

void IconButton::paintOverlay(QPainter& painter, const Theme& theme, const QRectF& box) const {
    outlineRounded(painter, box, 10, theme.color(Theme::border, 0.6));
}

// The null character marks where the title ends, so "ab" with "c" differs from "a" with "bc". A
// missing title and an empty one give the same identity.
QString InfoPopoverItem::identity() const { return title.value_or(QString()) + QChar(u'\0') + detail; }

// No item or one item gives 310, two or more give 360.
int infoPopoverWidth(std::size_t itemCount) { return itemCount < 2 ? 310 : 360; }

// The popover window: a rounded panel whose arrow points up at the button.
class InfoPopover : public QWidget {
public:
    // Builds the content for the starting side, below the button, with the arrow's room in the top
    // margin. setSide corrects this when the popover has to open elsewhere.
    InfoPopover(const QString& title, const std::string& icon, const std::vector<InfoPopoverItem>& items, QWidget* owner)
        : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_DeleteOnClose);
        // Clicking the button again only closes the popover; it must not reopen it at once.
        setAttribute(Qt::WA_NoMouseReplay);
        // A popup is a window of its own and does not inherit its parent's palette, so the owner's
        // is copied.
        setPalette(owner->palette());
        const int width = infoPopoverWidth(items.size());
        setFixedWidth(width);

        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(16, 16 + arrowHeight, 16, 16);
        stack->setSpacing(12);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(6);
        heading->addWidget(new SymbolView(icon, symbolSize(13), this));
        heading->addWidget(new TextLabel(title, kitFont(13, QFont::DemiBold), Theme::primary, this), 1);
        stack->addLayout(heading);
        for (const auto& item : items) {
            auto* block = new QVBoxLayout;
            block->setSpacing(3);
            if (item.title)
                block->addWidget(new TextLabel(*item.title, kitFont(12, QFont::DemiBold), Theme::primary, this));
            auto* detail = new TextLabel(item.detail, kitFont(12), Theme::secondary, this);
            detail->setWordWrap(true);
            block->addWidget(detail);
            stack->addLayout(block);
        }
        // The wrapped paragraphs need more height the narrower they are, so the height can only be
        // worked out once the width is fixed and all the items are in the layout.
        setFixedHeight(stack->totalHeightForWidth(width));
        shape();
    }

    // Called when the popover closes, so that the button can forget its pointer before the popover
    // deletes itself.
    std::function<void()> onClose;

    // The arrow points at the button from whichever side the popover opened on; beside it, there is none.
    void setSide(PopupSide side) {
        // Must be read before side_ changes: the height loses the old arrow's room and gains the
        // new one's. A popover 200 high below the button becomes 192 beside it and stays 200 above
        // it.
        const int arrowRoom = side_ == PopupSide::beside ? 0 : arrowHeight;
        side_ = side;
        layout()->setContentsMargins(16, 16 + (side == PopupSide::below ? arrowHeight : 0), 16,
                                     16 + (side == PopupSide::above ? arrowHeight : 0));
        setFixedHeight(height() - arrowRoom + (side == PopupSide::beside ? 0 : arrowHeight));
        // The mask is cut from the current side and size, so it has to follow both changes.
        shape();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        // The fill takes the whole box while the line is drawn half a pixel further in, which
        // keeps the one pixel border from being cut off at the window's edge.
        painter.fillPath(outline(QRectF(rect())), theme.color(Theme::card));
        painter.setPen(QPen(theme.color(Theme::border), 1.0));
        painter.drawPath(outline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }

    void closeEvent(QCloseEvent* event) override {
        if (onClose) onClose();
        QWidget::closeEvent(event);
    }

    // A popup can be hidden without being closed. Closing it here makes sure that onClose runs and
    // the popover is deleted in that case too.
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        close();
    }

private:
    QPainterPath outline(const QRectF& box) const {
        QPainterPath panel;
        if (side_ == PopupSide::beside) {
            panel.addRoundedRect(box, popoverRadius, popoverRadius);
            return panel;
        }
        const bool below = side_ == PopupSide::below;
        panel.addRoundedRect(box.adjusted(0, below ? arrowHeight : 0, 0, below ? 0 : -arrowHeight), popoverRadius,
                             popoverRadius);
        QPainterPath arrow;
        const double centre = box.center().x();
        // The arrow's base lies one pixel inside the panel so that the two shapes overlap and
        // unite without a line between them. In a box 100 high opening below, the panel starts at
        // 8, the base is at 9 and the tip at 0.
        const double base = below ? box.top() + arrowHeight + 1 : box.bottom() - arrowHeight - 1;
        arrow.moveTo(centre - arrowHalfWidth, base);
        arrow.lineTo(centre, below ? box.top() : box.bottom());
        arrow.lineTo(centre + arrowHalfWidth, base);
        arrow.closeSubpath();
        return panel.united(arrow);
    }

    PopupSide side_ = PopupSide::below;

    // Without a compositor a window cannot be see-through, so the panel's shape is cut out of it.
    void shape() { setMask(QRegion(outline(QRectF(0, 0, width(), height())).toFillPolygon().toPolygon())); }
};

// Only keeps the texts; the popover is built anew each time it is opened.
InfoPopoverButton::InfoPopoverButton(const QString& title, std::string icon, std::vector<InfoPopoverItem> items,
                                     QWidget* parent)
    : HoverButton(symbolLabel("info.circle", 13), clear(), {Theme::selected}, 12, parent), title_(title),
      icon_(std::move(icon)), items_(std::move(items)) {
    setFixedSize(24, 24);
    setLabelColor(Theme::secondary);
    setAccessibleName(title_);
    connect(this, &QAbstractButton::clicked, this, [this] { setShowing(!showing()); });
}

InfoPopoverButton::~InfoPopoverButton() {
    // The popover is a child of the button and is destroyed by the base class, after this class's
    // members are gone. Its callback must not write to popover_ by then.
    if (popover_) popover_->onClose = nullptr;
}

bool InfoPopoverButton::showing() const { return popover_ != nullptr; }

QWidget* InfoPopoverButton::popover() const { return popover_; }

// Asking for the current state does nothing. Closing does not clear popover_ here; that is left to
// onClose, so every way of closing ends in the same state.
void InfoPopoverButton::setShowing(bool showing) {
    if (showing == this->showing()) return;
    if (!showing) {
        popover_->close();
        return;
    }
    popover_ = new InfoPopover(title_, icon_, items_, this);
    popover_->onClose = [this] { popover_ = nullptr; };
    // Opens below the button, the arrow on the middle of its bottom edge; above it where the screen ends.
    const PopupSide side = placePopup(*popover_, *this, PopupAlignment::centred, 0);
    if (side != PopupSide::below) {
        popover_->setSide(side);
        placePopup(*popover_, *this, PopupAlignment::centred, 0);
    }
    popover_->show();
}

}  // namespace mirelo::ui
