// Opening the directory-only chooser over a window.
#include "mirelo/ui/kit/FolderChooser.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

#include <algorithm>
#include <vector>

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace mirelo::ui {

// Returns at once, with the answer arriving later through the callback. The chooser deletes itself
// when closed, so the returned pointer must not be used after that.
QFileDialog* openFolderChooser(QWidget& over, std::function<void(const QString& folder)> chosen) {
    auto* chooser = new QFileDialog(&over);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setWindowModality(Qt::WindowModal);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setObjectName(QStringLiteral("folderChooser"));
    // The window is the connection's context, so the callback is not run once the window is
    // destroyed.
    QObject::connect(chooser, &QFileDialog::fileSelected, &over, [chosen = std::move(chosen)](const QString& folder) {
        if (!folder.isEmpty()) chosen(folder);
    });
    keepOnScreen(*chooser);
    chooser->open();
    return chooser;
}

void showPrompt(QFileDialog& chooser, const QString& prompt) {
    // The prompt is a widget in the dialog's layout, which needs Qt's own dialog and not the
    // platform's.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    auto* grid = qobject_cast<QGridLayout*>(chooser.layout());
    auto* label = new QLabel(prompt, &chooser);
    label->setObjectName(QStringLiteral("folderChooserPrompt"));
    label->setWordWrap(true);
    if (!grid) {
        chooser.layout()->addWidget(label);
        return;
    }
    // A grid cannot insert a row: every item moves one row down, and the prompt takes the first.
    struct Placed {
        QLayoutItem* item;
        int row, column, rows, columns;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed entry{};
        // The position has to be read before the item is taken. Each take moves the rest down by
        // one, so index 0 is the next item until the grid is empty.
        grid->getItemPosition(0, &entry.row, &entry.column, &entry.rows, &entry.columns);
        entry.item = grid->takeAt(0);
        placed.push_back(entry);
    }
    int columns = 1;
    for (const Placed& entry : placed) {
        grid->addItem(entry.item, entry.row + 1, entry.column, entry.rows, entry.columns);
        // Finds the grid's full width for the prompt to span: an item in column 1 that spans 2
        // columns gives 3.
        columns = std::max(columns, entry.column + entry.columns);
    }
    grid->addWidget(label, 0, 0, 1, columns);
}

}  // namespace mirelo::ui
