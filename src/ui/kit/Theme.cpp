// The adaptive colours, the palette built from them, and finding the theme a widget is drawn in.
#include "mirelo/ui/kit/Theme.h"

#include <algorithm>

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

namespace mirelo::ui {
namespace {

QColor fromRGB(std::uint32_t value) {
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                           static_cast<int>(value & 0xFF));
}

}  // namespace

QColor AdaptiveColor::resolve(bool darkAppearance) const { return fromRGB(darkAppearance ? dark : light); }

QColor Theme::accent() { return QColor::fromRgbF(0.02f, 0.52f, 1.0f); }

// Eased opacities overshoot (the empty state's spring passes its target), and an alpha outside 0–1 is refused
// with a warning, so the result is clamped.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QColor Theme::color(const AdaptiveColor& color, double opacity) const {
    return withOpacity(color.resolve(dark_), opacity);
}

Theme Theme::of(const QPalette& palette) {
    // The palette's window colour carries the appearance: our dark backdrop is dark, every light one is not.
    return Theme(palette.color(QPalette::Window).lightnessF() < 0.5);
}

Theme Theme::of(const QWidget& widget) { return of(widget.palette()); }

QPalette Theme::palette() const {
    QPalette p;
    const QColor text = color(primary);
    const QColor muted = color(secondary);
    p.setColor(QPalette::Window, color(background));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, color(field));
    p.setColor(QPalette::AlternateBase, color(card));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, color(card));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, color(card));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::Light, color(card));
    p.setColor(QPalette::Midlight, color(selected));
    p.setColor(QPalette::Mid, color(border));
    p.setColor(QPalette::Dark, color(border));
    p.setColor(QPalette::Shadow, dark_ ? QColor(0, 0, 0) : QColor(0x9A, 0x9A, 0xA0));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withOpacity(text, 0.4));
    return p;
}

void Theme::apply(QApplication& application) const {
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    application.setPalette(palette());
}

}  // namespace mirelo::ui
