// The tray icon and its menu: open, settings, clipboard compression with its problem and result, and quit.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QObject>

#include "mirelo/platform/GlobalInput.h"
#include "mirelo/ui/dropwindow/DragWindowController.h"
#include "mirelo/ui/tray/TrayMenuPlan.h"

class QMenu;
class QSystemTrayIcon;

namespace mirelo::ui {

// The model as the tray uses it; another part of the program binds it to the application model.
class TrayModel {
public:
    virtual ~TrayModel() = default;
    virtual TrayModelState trayState() const = 0;
    virtual void toggleClipboard() = 0;
};

struct TrayActions {
    std::function<void()> openMain;
    std::function<void()> openSettings;
    std::function<void()> quit;
};

class TrayIcon : public QObject {
public:
    // Without a tray on the desktop nothing is shown and `available()` is false.
    TrayIcon(TrayActions actions, TrayModel* model, std::function<std::string(std::string_view)> text,
             QObject* parent = nullptr);
    ~TrayIcon() override;

    static bool trayAvailable();
    // The icon as the tray shows it, `size` pixels square.
    static QImage picture(int size);
    bool available() const { return icon_ != nullptr; }
    void setVisible(bool visible);
    // Rebuilds the menu from the current state; call after a language, clipboard or preset change.
    void updateMenu();
    QMenu* menu() const { return menu_.get(); }
    // The icon's rectangle on screen, when it is shown and its centre lies on a screen. With `input`, the
    // X server says where an embedded icon is, since the toolkit does not follow the tray's reparenting.
    std::optional<DropRect> anchor(platform::GlobalInput* input = nullptr) const;

    // Fills `menu` from the plan; used for the tray and for pictures of the menu.
    static void fill(QMenu& menu, const TrayMenuPlan& plan, const TrayActions& actions, TrayModel* model);

private:
    TrayActions actions_;
    TrayModel* model_;
    std::function<std::string(std::string_view)> text_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace mirelo::ui
