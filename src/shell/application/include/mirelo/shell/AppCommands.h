// The application's commands as actions with application-wide shortcuts, shared by the main and settings windows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QObject>

class QAction;
class QWidget;

namespace mirelo::shell {

struct CommandHandlers {
    std::function<void()> openSettings;
    std::function<void()> chooseImages;
    std::function<void()> openMain;
    std::function<void()> quit;
};

class AppCommands : public QObject {
public:
    AppCommands(CommandHandlers handlers, std::function<std::string(std::string_view)> text, QObject* parent = nullptr);

    // Adds every command to `window`; there is no menu bar, so the window's actions carry the shortcuts.
    void attach(QWidget& window);
    // Titles follow the language preference.
    void retitle();

    QAction* settings() const { return settings_; }
    QAction* chooseImages() const { return chooseImages_; }
    QAction* openMain() const { return openMain_; }
    QAction* quit() const { return quit_; }

private:
    QAction* make(const char* key, const QKeySequence& shortcut, std::function<void()> handler);

    std::function<std::string(std::string_view)> text_;
    QAction* settings_;
    QAction* chooseImages_;
    QAction* openMain_;
    QAction* quit_;
};

}  // namespace mirelo::shell
