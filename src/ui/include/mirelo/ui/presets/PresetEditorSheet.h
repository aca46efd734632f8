// The preset editor sheet: a window-modal dialog over a parent window that edits drafts of every preset.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>

#include "mirelo/core/Uuid.h"
#include "mirelo/ui/presets/FileNamePreview.h"
#include "mirelo/ui/presets/PresetEditorState.h"
#include "mirelo/ui/presets/SuffixTokens.h"

#include <QMessageBox>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui {
class PillButton;
}

namespace mirelo::ui::presets {

class PresetStore;

class PresetEditorSheet : public QDialog {
public:
    // Starts on `initialPresetID` when the document holds it, else on the selected preset.
    PresetEditorSheet(PresetStore& store, const app::AppPreferences& preferences,
                      std::optional<Uuid> initialPresetID = std::nullopt, QWidget* parent = nullptr);

    const PresetEditorState& state() const { return state_; }
    // The Close button's action: asks first when there are unsaved changes.
    void closeEditor();
    // The Save button's action.
    void saveAll();
    // The folder chooser's answer for a preset; the open dialog calls this when it closes.
    void folderChosen(const Uuid& presetID, const QString& folder);
    // The confirmation shown while closing with changes, or none.
    QMessageBox* discardConfirmation() const { return discard_; }
    QDialog* deleteSheet() const { return deleteSheet_; }
    QScrollArea* form() const { return form_; }

    void reject() override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text(const char* key) const;
    QString text(const std::string& key) const;
    // Rebuilds every part from the state after the current event, so a control is never deleted in its own
    // signal; typing refreshes only what shows the typed value elsewhere.
    void scheduleRebuild();
    void rebuild();
    void refreshLive();
    void revealPreview();
    int formHeightFor(int contentHeight);

    QWidget* buildStrip();
    QWidget* buildHeader();
    QWidget* buildQualityCard();
    QWidget* buildSaveCard();
    QWidget* buildOutputsCard();
    QWidget* buildOutputRow(std::size_t position);
    QWidget* buildSizeCell(std::size_t position);
    QWidget* buildPreview(const FilenamePreview& preview);
    QWidget* cardHeader(const char* icon, const char* key);
    QString summary() const;
    QString exampleSubfolderPath() const;
    QString qualityLevelText() const;
    void chooseFolder();
    void openDeleteSheet();
    void openSchemes(QWidget* anchor);

    PresetStore& store_;
    const app::AppPreferences& preferences_;
    std::optional<Uuid> initialPresetID_;
    PresetEditorState state_;
    std::map<Uuid, FilenamePreview> previews_;
    bool rebuildPending_ = false;
    // How far the preset strip was scrolled, kept across rebuilds.
    int stripScrolled_ = 0;

    QWidget* focusSink_;
    QVBoxLayout* stripHolder_;
    QVBoxLayout* headerHolder_;
    QLabel* nameError_;
    QScrollArea* form_;
    QLabel* validation_;
    PillButton* closeButton_;
    PillButton* saveButton_;
    // Refreshed while typing.
    QPointer<QLabel> summary_;
    QPointer<QLabel> example_;
    QPointer<QLabel> qualityLevel_;
    std::map<Uuid, QPointer<QVBoxLayout>> previewHolders_;
    std::map<Uuid, std::shared_ptr<SuffixCursor>> suffixCursors_;
    QPointer<QMessageBox> discard_;
    QPointer<QDialog> deleteSheet_;
};

}  // namespace mirelo::ui::presets
