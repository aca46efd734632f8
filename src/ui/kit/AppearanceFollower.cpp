// Applying the theme the preference and the desktop ask for, again whenever either changes.
#include "mirelo/ui/kit/AppearanceFollower.h"

#include <QApplication>

#include "PortalListener.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {

AppearanceFollower::AppearanceFollower(QApplication& application)
    : application_(application), desktopPalette_(QApplication::palette()), desktop_(DesktopAppearance::read()),
      listener_(std::make_unique<PortalListener>(
          [this](const QString& space, const QString& key, const QVariant& value) { settingChanged(space, key, value); })) {}

AppearanceFollower::~AppearanceFollower() = default;

void AppearanceFollower::setMode(app::AppearanceMode mode) {
    mode_ = mode;
    apply();
}

void AppearanceFollower::settingChanged(const QString& space, const QString& key, const QVariant& value) {
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (space == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme") && ok) {
        desktop_.colorScheme = colorSchemeFromPortal(number);
        apply();
        return;
    }
    const bool motionBefore = desktop_.reduceMotion();
    if (space == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("reduced-motion") && ok)
        desktop_.reducedMotion = number;
    else if (space == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations") &&
             value.userType() == QMetaType::Bool)
        desktop_.enableAnimations = value.toBool();
    else
        return;
    if (desktop_.reduceMotion() != motionBefore && reduceMotionChanged_) reduceMotionChanged_(desktop_.reduceMotion());
}

void AppearanceFollower::apply() {
    dark_ = resolvesDark(mode_, desktop_, desktopPalette_);
    // Every widget recolours at its next paint: the kit resolves its colours from the palette it is drawn in.
    Theme(dark_).apply(application_);
}

}  // namespace mirelo::ui
