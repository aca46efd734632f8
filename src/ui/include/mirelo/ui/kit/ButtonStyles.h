// The kit's hover-aware buttons: capsule commands, buttons on a rounded tile, and bare text buttons.
#pragma once

#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QColor>

#include "mirelo/ui/kit/ButtonLabel.h"
#include "mirelo/ui/kit/EasedAmount.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {

class FocusTracker;

// Hover and press as two eased amounts from 0 to 1, and the opacity and scale they give; keyboard focus
// drawn as an accent ring over whatever the button paints.
class KitButton : public QAbstractButton {
public:
    explicit KitButton(QWidget* parent = nullptr);
    ~KitButton() override;

    // Pointer entry and exit call this; previews call it to show the hovered look.
    void setHovering(bool hovering, bool animated = true) { hover_.set(hovering, animated); }
    bool hovering() const { return hover_.target(); }
    double hoverAmount() const { return hover_.value(); }
    double pressAmount() const { return press_.value(); }
    // The pressed look without a press, for previews.
    void setPressedLook(bool pressed);
    // Whether the focus ring shows now: focused, and by the keyboard.
    bool showsFocusRing() const;

protected:
    // The button's own picture; the ring is drawn over it afterwards.
    virtual void paintButton(QPainter& painter) = 0;
    // The ring follows the button's shape: a capsule unless the button says otherwise.
    virtual double focusRingRadius() const { return height() / 2.0; }
    // A button filled with the accent gets a white line inside its ring.
    virtual bool filledWithAccent() const { return false; }
    void paintEvent(QPaintEvent* event) final;

    // Disabled buttons are drawn at 0.4; enabled ones dim to 0.7 while pressed.
    double drawOpacity(bool honoursDisabled = true) const;
    // Hover feedback shows only on enabled buttons, unless the style says otherwise.
    double shownHover(bool ignoresDisabled = false) const;
    // Antialiasing, the opacity rule and (unless `scales` is false) the press scale; gives the theme drawn in.
    Theme beginPaint(QPainter& painter, bool honoursDisabled = true, bool scales = true) const;
    // Shrinks the painter to 0.98 about the centre while pressed.
    void applyPressScale(QPainter& painter) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    EasedAmount hover_;
    EasedAmount press_;
    std::unique_ptr<FocusTracker> focus_;
};

// A capsule command: plain (card fill, bordered) or prominent (accent fill, white text).
class PillButton : public KitButton {
public:
    PillButton(ButtonLabel label, bool prominent, QWidget* parent = nullptr);

    void setLabel(ButtonLabel label);
    const ButtonLabel& label() const { return label_; }
    bool prominent() const { return prominent_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintButton(QPainter& painter) override;
    bool filledWithAccent() const override { return prominent_; }

private:
    ButtonLabel label_;
    bool prominent_;
};

// A fill in a rounded rectangle, changing on hover; the label is painted as given.
class HoverButton : public KitButton {
public:
    struct Fill {
        AdaptiveColor color;
        double opacity = 1.0;  // 0 is clear
    };
    static Fill clear() { return {Theme::card, 0.0}; }

    HoverButton(ButtonLabel label, Fill background, Fill hoverBackground, double cornerRadius,
                QWidget* parent = nullptr);

    // The label's colour; primary unless set.
    void setLabelColor(AdaptiveColor color, double opacity = 1.0);
    void setLabel(ButtonLabel label);
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter) override;
    double focusRingRadius() const override { return cornerRadius_; }
    // Drawn over the button inside the press scale; nothing by default.
    virtual void paintOverlay(QPainter& painter, const Theme& theme, const QRectF& box) const {}

private:
    ButtonLabel label_;
    Fill background_;
    Fill hoverBackground_;
    double cornerRadius_;
    AdaptiveColor labelColor_ = Theme::primary;
    double labelOpacity_ = 1.0;
};

// Bare text whose colour turns to the accent while hovered, with a little room around it for the focus ring.
class TextHoverButton : public KitButton {
public:
    explicit TextHoverButton(ButtonLabel label, QWidget* parent = nullptr);
    QSize sizeHint() const override { return label_.sizeHint() + QSize(8, 6); }

protected:
    void paintButton(QPainter& painter) override;
    double focusRingRadius() const override { return 6; }

private:
    ButtonLabel label_;
};

// A colour between `from` and `to`, `amount` of the way.
QColor mixed(const QColor& from, const QColor& to, double amount);

}  // namespace mirelo::ui
