// Telling every open window that the text language changed.
#include "mirelo/ui/kit/LanguageChange.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace mirelo::ui {

void announceLanguageChange() {
    // Qt takes ownership of a posted event; a widget passes LanguageChange on to its children.
    for (QWidget* window : QApplication::topLevelWidgets())
        QCoreApplication::postEvent(window, new QEvent(QEvent::LanguageChange));
}

}  // namespace mirelo::ui
