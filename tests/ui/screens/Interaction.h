// Driving widgets as a user would in the screen tests: menu choices, typing, clicks, and waiting on the loop.
#pragma once

#include <functional>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "Screens.h"
#include "mirelo/ui/kit/PopupMenuControl.h"

namespace mirelo::testing {

// Chooses the menu item with this title (else the first one that starts with it), as a click on it would.
inline void choose(ui::PopupMenuControl* control, const QString& title) {
    ASSERT_NE(control, nullptr);
    auto menu = control->buildMenu();
    const auto actions = menu->actions();
    QAction* chosen = nullptr;
    for (QAction* action : actions)
        if (action->text() == title) chosen = action;
    for (QAction* action : actions)
        if (!chosen && action->text().startsWith(title)) chosen = action;
    ASSERT_NE(chosen, nullptr) << "no item " << title.toStdString();
    chosen->trigger();
    settle(20);
}

inline void typeInto(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    settle(20);
}

inline void click(QWidget* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle(30);
}

}  // namespace mirelo::testing
