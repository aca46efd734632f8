// Keeps the application's theme in step with the appearance preference and, for "system", with the desktop.
#pragma once

#include <functional>
#include <memory>

#include <QPalette>
#include <QString>
#include <QVariant>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/DesktopAppearance.h"

class QApplication;

namespace mirelo::ui {

class PortalListener;

class AppearanceFollower {
public:
    // Reads the desktop once and listens for its changes; applies nothing until `setMode`.
    explicit AppearanceFollower(QApplication& application);
    ~AppearanceFollower();
    AppearanceFollower(const AppearanceFollower&) = delete;
    AppearanceFollower& operator=(const AppearanceFollower&) = delete;

    // The preferences' appearance applier calls this; the theme follows at once.
    void setMode(app::AppearanceMode mode);
    bool dark() const { return dark_; }
    bool reduceMotion() const { return desktop_.reduceMotion(); }
    // Told whenever the desktop's motion setting changes.
    void setReduceMotionChanged(std::function<void(bool)> observer) { reduceMotionChanged_ = std::move(observer); }

    // One changed desktop setting, as the portal announces it.
    void settingChanged(const QString& space, const QString& key, const QVariant& value);

private:
    void apply();

    QApplication& application_;
    // The palette the desktop gave the application before our theme replaced it.
    QPalette desktopPalette_;
    DesktopAppearance desktop_;
    app::AppearanceMode mode_ = app::AppearanceMode::system;
    bool dark_ = false;
    std::function<void(bool)> reduceMotionChanged_;
    std::unique_ptr<PortalListener> listener_;
};

}  // namespace mirelo::ui
