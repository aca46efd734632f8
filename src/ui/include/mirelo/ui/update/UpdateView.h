// The update window's content: icon, title and version line, message or release notes, status with
// progress, and the phase's buttons. Rebuilt from the model at every change.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "mirelo/ui/update/UpdateWindowModel.h"

class QTextBrowser;
class QVBoxLayout;
class QHBoxLayout;

namespace mirelo::ui {

class PillButton;
class TextLabel;
class ProgressLine;
class NotesFrame;

class UpdateView : public QWidget {
public:
    UpdateView(UpdateWindowModel& model, std::weak_ptr<const app::AppPreferences> preferences, QWidget* parent = nullptr);

    // Reads the model and the texts again.
    void refresh();
    // The button Return presses, and the one Escape presses; null when the phase has none.
    PillButton* defaultButton() const { return defaultButton_; }
    PillButton* cancelButton() const { return cancelButton_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString text(const char* key) const;
    void rebuildButtons();
    PillButton* addButton(const char* key, bool prominent, std::function<void()> action);
    void setNotes(const QString& notes);

    UpdateWindowModel& model_;
    std::weak_ptr<const app::AppPreferences> preferences_;
    TextLabel* title_;
    TextLabel* versionLine_;
    QWidget* messagePart_;
    TextLabel* message_;
    TextLabel* detail_;
    NotesFrame* notesFrame_;
    QTextBrowser* notes_;
    TextLabel* manualInstall_;
    QWidget* statusPart_;
    TextLabel* status_;
    TextLabel* percent_;
    ProgressLine* progress_;
    QWidget* spacer_;
    QHBoxLayout* buttonRow_;
    PillButton* defaultButton_ = nullptr;
    PillButton* cancelButton_ = nullptr;
    QString shownNotes_;
    QString buttonShape_;  // what the row was last made for
};

// The "remind later" and ready "cancel" answer: skip at the ready stage, else dismiss.
UpdateAnswer laterAnswer(UpdatePhase phase);
// The status line's text key for a phase, or null.
const char* statusKey(UpdatePhase phase);

}  // namespace mirelo::ui
