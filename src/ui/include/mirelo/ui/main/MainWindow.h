// The main window: header with the mode switch, the batch or watch content, and the preset bar; takes drops.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "mirelo/ui/main/MainPresenter.h"

class QMessageBox;
class QStackedWidget;
class QProgressBar;

namespace mirelo::app {
class AppModel;
class AppPreferences;
}  // namespace mirelo::app

namespace mirelo::ui {

class EmptyDropAnimation;
class HoverButton;
class JobListView;
namespace presets {
class ModelPresetStore;
}
class PillButton;
class PopupMenuControl;
class Segments;
class TextLabel;
class UpdateVersionSource;
namespace watch {
class ModelWatchActions;
class WatchEditorSheet;
class WatchListView;
}  // namespace watch

class MainWindow : public QWidget {
public:
    // `updates` may be absent (no update driver): the update button then never shows.
    MainWindow(app::AppModel& model, const app::AppPreferences& preferences, UpdateVersionSource* updates,
               bool reduceMotion, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Hooks the application fills; each does nothing while unset, but for beginAddWatch, which opens the
    // watch editor through the window's own rule actions unless replaced.
    std::function<void()> openSettings;
    std::function<void(const std::optional<std::filesystem::path>&)> beginAddWatch;
    std::function<void()> cancelFolderScan;

    bool watchMode() const { return watch_; }
    void setWatchMode(bool watch);
    const MainLayout& layoutShown() const { return layout_; }
    bool readingDrop() const { return readingDrop_; }

    // Takes a drop's URLs as the drop target does; false when the drop is refused.
    bool takeDrop(const QList<QUrl>& urls);

    JobListView* jobList() const { return jobList_; }
    PopupMenuControl* presetPicker() const { return presetPicker_; }
    const std::vector<PresetPick>& presetOptions() const { return picks_; }
    HoverButton* updateButton() const { return update_; }
    watch::WatchListView* watchList() const { return watchList_; }
    watch::WatchEditorSheet* watchEditor() const;
    // The rule actions the watch views use; their loop is the one the application may start.
    watch::ModelWatchActions& watchActions() { return *watchActions_; }

    static constexpr QSize defaultSize{1120, 760};

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFolderScanRow();
    QWidget* buildResumeBanner();
    QWidget* buildBatchEmpty(bool reduceMotion);
    QWidget* buildWatchEmpty();
    QWidget* buildPresetBar();
    void refresh();
    void refreshPresets();
    void refreshUpdate();
    void setDragOver(bool over);
    void finishDrop(std::vector<std::filesystem::path> paths, bool watch, const Preset& preset,
                    const ProcessingOptions& options);
    void openPresetEditor();
    void showNotice();
    void presentWatchEditor();

    app::AppModel& model_;
    const app::AppPreferences& preferences_;
    UpdateVersionSource* updates_;
    std::unique_ptr<presets::ModelPresetStore> presetStore_;
    std::unique_ptr<watch::ModelWatchActions> watchActions_;
    bool watch_ = false;
    bool dragOver_ = false;
    bool readingDrop_ = false;
    MainLayout layout_;
    std::vector<PresetPick> picks_;

    Segments* modes_ = nullptr;
    HoverButton* update_ = nullptr;
    QWidget* folderScanRow_ = nullptr;
    TextLabel* folderScanText_ = nullptr;
    QWidget* resumeBanner_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* batchEmpty_ = nullptr;
    EmptyDropAnimation* animation_ = nullptr;
    PillButton* chooseButton_ = nullptr;
    QProgressBar* emptyProgress_ = nullptr;
    QWidget* jobListPage_ = nullptr;
    JobListView* jobList_ = nullptr;
    QWidget* watchEmpty_ = nullptr;
    PillButton* addWatchButton_ = nullptr;
    QProgressBar* watchEmptyProgress_ = nullptr;
    watch::WatchListView* watchList_ = nullptr;
    QPointer<watch::WatchEditorSheet> watchSheet_;
    QPointer<QMessageBox> notice_;
    QWidget* presetBar_ = nullptr;
    PopupMenuControl* presetPicker_ = nullptr;
    TextLabel* presetLabel_ = nullptr;
};

}  // namespace mirelo::ui
