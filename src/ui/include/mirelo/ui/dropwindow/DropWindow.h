// The running drop window: the controller wired to X11 readings, Qt timers, the panel and the model.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "mirelo/platform/GlobalInput.h"
#include "mirelo/ui/dropwindow/AppModelBinding.h"
#include "mirelo/ui/dropwindow/DragWindowController.h"

namespace mirelo::app {
class AppModel;
}

namespace mirelo::ui {

class DropPanelWindow;

struct DropWindowHooks {
    std::function<void()> openMain;
    std::function<void()> activate;
    // The tray icon's rectangle, asked with the X11 readings so an embedded icon is found where it is.
    std::function<std::optional<DropRect>(platform::GlobalInput&)> anchor;
};

class DropWindow : public QObject {
public:
    // Null when the desktop offers no X11 display (a Wayland session without X11): the feature is off.
    static std::unique_ptr<DropWindow> create(app::AppModel& model, AppModelBinding& binding, DropWindowHooks hooks);

    DropWindow(app::AppModel& model, AppModelBinding& binding, DropWindowHooks hooks,
               std::unique_ptr<platform::GlobalInput> input);
    ~DropWindow() override;

    // The shell calls this after any preference changed; the controller sees it once the change is in.
    void preferencesChanged();
    DragWindowController& controller() { return *controller_; }

private:
    DropPanelHost* panel();
    void refreshPanel();

    app::AppModel& model_;
    AppModelBinding& binding_;
    DropWindowHooks hooks_;
    std::unique_ptr<platform::GlobalInput> input_;
    std::unique_ptr<DropScheduler> scheduler_;
    std::unique_ptr<DropPanelWindow> panel_;
    std::unique_ptr<DragWindowController> controller_;
};

}  // namespace mirelo::ui
