// The watch editor: a window-modal sheet that edits one rule as a draft and saves it through the model.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QPointer>

#include "mirelo/ui/kit/DeferredCall.h"
#include "mirelo/ui/watch/WatchEditorState.h"

class QFileDialog;
class QVBoxLayout;

namespace mirelo::app {
class AppPreferences;
class PresetState;
}  // namespace mirelo::app

namespace mirelo::ui::watch {

class WatchActions;

class WatchEditorSheet : public QDialog {
public:
    // Opens the preset editor on a preset, over the given window; it returns the editor's dialog.
    using OpenPresetEditor = std::function<QDialog*(const Uuid& presetID, QWidget* over)>;

    WatchEditorSheet(WatchRule rule, const app::PresetState& presets, const app::AppPreferences& preferences,
                     WatchActions& actions, OpenPresetEditor openPresetEditor, QWidget* parent = nullptr);

    const WatchEditorState& state() const { return *state_; }
    const WatchEditorContent& content() const { return content_; }
    const Uuid& ruleID() const { return ruleID_; }

    // The buttons' actions.
    void chooseFolder(bool output);
    void save();
    // The folder chooser while it is open.
    QFileDialog* folderChooser() const;
    QDialog* presetEditor() const { return presetEditor_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildFolderSection(QWidget* parent);
    QWidget* buildPresetRow(QWidget* parent);
    QWidget* buildFixedNote(QWidget* parent);
    QWidget* buildOutputCard(QWidget* parent);
    QWidget* buildOptionsCard(QWidget* parent);
    QWidget* buildButtons(QWidget* parent);
    void openPresetEditor();

    const app::PresetState& presets_;
    const app::AppPreferences& preferences_;
    WatchActions& actions_;
    OpenPresetEditor openPresetEditor_;
    Uuid ruleID_;
    // Shared with a save's answer, which finds it gone once the sheet is.
    std::shared_ptr<WatchEditorState> state_;
    WatchEditorContent content_;
    DeferredCall rebuild_;
    QVBoxLayout* body_ = nullptr;
    QWidget* current_ = nullptr;
    QPointer<QFileDialog> chooser_;
    QPointer<QDialog> presetEditor_;
};

}  // namespace mirelo::ui::watch
