// Opening the directory-only chooser over a window.
#include "mirelo/ui/kit/FolderChooser.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

#include <QFileDialog>

namespace mirelo::ui {

QFileDialog* openFolderChooser(QWidget& over, std::function<void(const QString& folder)> chosen) {
    auto* chooser = new QFileDialog(&over);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setWindowModality(Qt::WindowModal);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setObjectName(QStringLiteral("folderChooser"));
    QObject::connect(chooser, &QFileDialog::fileSelected, &over, [chosen = std::move(chosen)](const QString& folder) {
        if (!folder.isEmpty()) chosen(folder);
    });
    keepOnScreen(*chooser);
    chooser->open();
    return chooser;
}

}  // namespace mirelo::ui
