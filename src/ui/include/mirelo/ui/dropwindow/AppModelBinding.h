// The thin binding of the drop window and the tray to the application model and the preferences store.
#pragma once

#include <functional>
#include <memory>

#include "mirelo/ui/dropwindow/DragWindowController.h"
#include "mirelo/ui/dropwindow/DropPanelContent.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/tray/TrayIcon.h"

namespace mirelo::app {
class AppModel;
class AppPreferences;
}  // namespace mirelo::app

namespace mirelo::ui {

class AppModelBinding : public DropWindowModel, public TrayModel {
public:
    // `openSettings` runs when clipboard compression cannot be switched on for lack of an output folder.
    AppModelBinding(app::AppModel& model, std::shared_ptr<app::AppPreferences> preferences,
                    std::function<void()> openSettings);

    bool importing() const override;
    bool busy() const override;
    std::vector<DropJobState> jobStates() const override;
    bool currentPresetAsks() const override;
    bool showsPresetEditor() const override;
    bool hasMessage() const override;
    void importFiles(const std::vector<std::filesystem::path>& files, const Uuid& batch) override;

    TrayModelState trayState() const override;
    void toggleClipboard() override;

    DropSettings settings() const;
    // The panel's inputs for the jobs the controller collected.
    DropPanelInputs panelInputs(const DragWindowController& controller) const;
    PopupMenuGroups presetGroups(std::function<void()> markActivity) const;
    void reveal(const std::filesystem::path& output);
    void cancelFolderScan();
    // The lookups the panel's content is made with.
    RowTexts texts() const;
    std::string text(std::string_view key) const;
    std::string readableError(std::string_view message) const;

private:
    app::AppModel& model_;
    std::shared_ptr<app::AppPreferences> preferences_;
    std::function<void()> openSettings_;
};

}  // namespace mirelo::ui
