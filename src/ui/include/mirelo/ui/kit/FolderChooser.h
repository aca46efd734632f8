// The folder chooser every window opens: a directory-only file dialog, window-modal on the window given.
#pragma once

#include <functional>

#include <QString>

class QFileDialog;
class QWidget;

namespace mirelo::ui {

// Opens the chooser and returns it; `chosen` receives the folder when the user picks one, and nothing
// happens when the chooser is cancelled. The chooser deletes itself when it closes.
QFileDialog* openFolderChooser(QWidget& over, std::function<void(const QString& folder)> chosen);

// Puts `prompt` inside the chooser, above everything else, where a long text is not cut as a title is. The
// chooser becomes Qt's own, since a desktop's dialog takes no text of ours.
void showPrompt(QFileDialog& chooser, const QString& prompt);

}  // namespace mirelo::ui
