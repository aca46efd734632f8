// Images (several at once) and folders chosen through the desktop's file dialog.
#include "mirelo/shell/FileDialogPicker.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace mirelo::shell {

// Opens the desktop's file dialogs without blocking and hands the result to a callback once the
// user is done. Each dialog deletes itself on close, and hangs on the main window only while that
// is visible, since a hidden parent could not show it.
QWidget* FileDialogPicker::parent() const { return window_ && window_->isVisible() ? window_.data() : nullptr; }

void FileDialogPicker::chooseImages(std::function<void(std::vector<std::filesystem::path>)> chosen) {
    auto* dialog = new QFileDialog(parent(), QString::fromStdString(preferences_.text("choose_image")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    // The dialog is also the connection's context, so the callback is released with it. Cancelling
    // emits no accepted signal, so the caller hears nothing.
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, chosen = std::move(chosen)] {
        std::vector<std::filesystem::path> paths;
        for (const QString& file : dialog->selectedFiles()) paths.emplace_back(file.toStdString());
        if (!paths.empty()) chosen(std::move(paths));
    });
    ui::keepOnScreen(*dialog);
    dialog->open();
}

void FileDialogPicker::chooseFolder(const std::string& prompt,
                                    std::function<void(std::optional<std::filesystem::path>)> answer) {
    auto* dialog = new QFileDialog(parent(), QString::fromStdString(prompt));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Unlike accepted, finished also fires on cancel, so the caller gets an answer either way: the
    // first selected folder, or nullopt when cancelled or nothing is selected.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            answer(std::filesystem::path(files.front().toStdString()));
        else
            answer(std::nullopt);
    });
    ui::keepOnScreen(*dialog);
    dialog->open();
}

}  // namespace mirelo::shell
