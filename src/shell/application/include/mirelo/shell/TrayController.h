// The tray icon while the "show in tray" preference is on, its menu kept in step with the model.
#pragma once

#include <memory>
#include <optional>

#include <QObject>

#include "mirelo/app/AppModel.h"
#include "mirelo/ui/dropwindow/AppModelBinding.h"
#include "mirelo/ui/tray/TrayIcon.h"

namespace mirelo::shell {

class TrayController : public QObject {
public:
    // How often a desktop without a tray is asked again: a program started at login may come before its panel.
    static constexpr int trayRecheckMilliseconds = 2000;

    TrayController(app::AppModel& model, ui::AppModelBinding& binding, const app::AppPreferences& preferences,
                   ui::TrayActions actions, QObject* parent = nullptr);
    ~TrayController() override;

    // Shows or hides the icon after the preference changed, and rebuilds the menu (the language may have changed).
    void preferencesChanged();
    // Removes the icon for good; the application is quitting.
    void stop();

    // An icon is on a tray: closing the last window then leaves the program running.
    bool shown() const;
    ui::TrayIcon* icon() const { return icon_.get(); }
    std::optional<ui::DropRect> anchor(platform::GlobalInput* input) const;

private:
    void makeIcon();
    void watchForTray();
    void scheduleMenuUpdate();

    ui::AppModelBinding& binding_;
    ui::TrayActions actions_;
    const app::AppPreferences& preferences_;
    std::unique_ptr<ui::TrayIcon> icon_;
    bool shown_ = false;
    bool updateQueued_ = false;
    bool stopped_ = false;
};

}  // namespace mirelo::shell
