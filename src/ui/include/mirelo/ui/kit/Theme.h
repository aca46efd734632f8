// The kit's colour set: nine colours that follow light or dark, the fixed accent, and the palette they make.
#pragma once

#include <cstdint>

#include <QColor>
#include <QPalette>

class QApplication;
class QWidget;

namespace mirelo::ui {

// One colour per appearance, resolved against whatever it is drawn in.
struct AdaptiveColor {
    std::uint32_t dark = 0;
    std::uint32_t light = 0;

    QColor resolve(bool darkAppearance) const;
    bool operator==(const AdaptiveColor&) const = default;
};

// 0xRRGGBB values, the dark one first; every colour is fully opaque.
constexpr AdaptiveColor adaptiveColor(std::uint32_t dark, std::uint32_t light) { return {dark, light}; }

class Theme {
public:
    static constexpr AdaptiveColor adaptive(std::uint32_t dark, std::uint32_t light) { return adaptiveColor(dark, light); }

    static constexpr AdaptiveColor background = adaptiveColor(0x1C1C1E, 0xF8F8FA);
    static constexpr AdaptiveColor settings = adaptiveColor(0x232325, 0xFAFAFC);
    static constexpr AdaptiveColor sidebar = adaptiveColor(0x272729, 0xEFEFF2);
    static constexpr AdaptiveColor card = adaptiveColor(0x29292C, 0xFFFFFF);
    static constexpr AdaptiveColor field = adaptiveColor(0x202022, 0xF2F2F5);
    static constexpr AdaptiveColor selected = adaptiveColor(0x3A3A3C, 0xDDDEE3);
    static constexpr AdaptiveColor border = adaptiveColor(0x39393C, 0xDEDFE4);
    static constexpr AdaptiveColor success = adaptiveColor(0x68DCC3, 0x087B65);
    static constexpr AdaptiveColor secondary = adaptiveColor(0xA4A4AD, 0x62626C);
    // The desktop's primary text colour in each appearance.
    static constexpr AdaptiveColor primary = adaptiveColor(0xF2F2F4, 0x1D1D1F);
    // The desktop's red for error lines.
    static constexpr AdaptiveColor danger = adaptiveColor(0xFF6961, 0xD70015);

    // One fixed sRGB colour in both appearances.
    static QColor accent();

    explicit Theme(bool dark) : dark_(dark) {}

    // The theme a widget is drawn in: the one whose palette it carries.
    static Theme of(const QWidget& widget);
    static Theme of(const QPalette& palette);

    bool dark() const { return dark_; }
    QColor color(const AdaptiveColor& color) const { return color.resolve(dark_); }
    QColor color(const AdaptiveColor& color, double opacity) const;

    QPalette palette() const;
    // Fusion with this theme's palette, for the whole application.
    void apply(QApplication& application) const;

private:
    bool dark_;
};

// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

}  // namespace mirelo::ui
