// What the desktop says about light or dark and about motion, read from the freedesktop settings portal.
#pragma once

#include <cstdint>
#include <optional>

#include <QPalette>

#include "mirelo/app/AppPreferences.h"

namespace mirelo::ui {

enum class ColorScheme { noPreference, preferDark, preferLight };

// The portal's "color-scheme" number: 0 no preference, 1 dark, 2 light; anything else is no answer.
std::optional<ColorScheme> colorSchemeFromPortal(std::uint32_t value);

struct DesktopAppearance {
    std::optional<ColorScheme> colorScheme;
    // The portal's "reduced-motion" (1 asks for less motion) and GNOME's "enable-animations".
    std::optional<std::uint32_t> reducedMotion;
    std::optional<bool> enableAnimations;

    // Asks the session's portal, briefly; a desktop without one (a bare X server) answers nothing.
    static DesktopAppearance read();

    // Motion is reduced only when the desktop says so.
    bool reduceMotion() const;
};

// Whether the theme is dark: the preference, else the portal's scheme, else the lightness of the palette
// the desktop gave the application before our theme replaced it.
bool resolvesDark(app::AppearanceMode mode, const DesktopAppearance& desktop, const QPalette& desktopPalette);

}  // namespace mirelo::ui
