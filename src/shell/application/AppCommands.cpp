// Settings (Ctrl+,), choose images (Ctrl+O), the main window (Ctrl+1) and quit (Ctrl+Q), live in every window.
#include "mirelo/shell/AppCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace mirelo::shell {

AppCommands::AppCommands(CommandHandlers handlers, std::function<std::string(std::string_view)> text, QObject* parent)
    : QObject(parent), text_(std::move(text)) {
    // Ctrl stands where the Command key would: Qt's ControlModifier is the Ctrl key on this desktop.
    settings_ = make("settings", QKeySequence(Qt::CTRL | Qt::Key_Comma), std::move(handlers.openSettings));
    chooseImages_ = make("choose_image", QKeySequence(Qt::CTRL | Qt::Key_O), std::move(handlers.chooseImages));
    openMain_ = make("open_main", QKeySequence(Qt::CTRL | Qt::Key_1), std::move(handlers.openMain));
    quit_ = make("quit", QKeySequence(Qt::CTRL | Qt::Key_Q), std::move(handlers.quit));
}

QAction* AppCommands::make(const char* key, const QKeySequence& shortcut, std::function<void()> handler) {
    auto* action = new QAction(QString::fromStdString(text_(key)), this);
    action->setObjectName(QString::fromLatin1(key));
    action->setShortcut(shortcut);
    // One action in both windows: an application shortcut is registered once, so the two never clash.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] {
        if (handler) handler();
    });
    return action;
}

void AppCommands::attach(QWidget& window) { window.addActions({settings_, chooseImages_, openMain_, quit_}); }

void AppCommands::retitle() {
    for (QAction* action : {settings_, chooseImages_, openMain_, quit_})
        action->setText(QString::fromStdString(text_(action->objectName().toStdString())));
}

}  // namespace mirelo::shell
