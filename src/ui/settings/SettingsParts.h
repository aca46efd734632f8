// The blocks every settings page is built from: sections, choices, switches, buttons and texts.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <QString>
#include <QWidget>

#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/settings/SettingsChoices.h"

class QVBoxLayout;

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui {
class PillButton;
class TextLabel;
}  // namespace mirelo::ui

namespace mirelo::ui::settings {

class SettingsWindow;

QString text(const app::AppPreferences& preferences, std::string_view key);

// A page's top widget and its column of blocks with `spacing` between them.
QWidget* newPage(QVBoxLayout*& column, int spacing = 26);
// What every control runs after writing a preference: tell all windows, then redraw this one.
std::function<void()> afterWrite(SettingsWindow& window);
TextLookup lookupOf(const app::AppPreferences& preferences);

// A 12-point secondary heading above a card whose rows are separated by dividers.
QWidget* section(const QString& title, const std::vector<QWidget*>& rows);
QWidget* divider();
TextLabel* note(const QString& text, int pixelSize = 12);

// A small accent switch; `changed` gets every flip by the user.
QWidget* switchControl(const QString& accessibleName, bool on, std::function<void(bool)> changed, bool enabled = true);
PillButton* pillButton(const QString& title, std::function<void()> pressed, bool prominent = false);

// The current value's title beside a round chevron; pressing it opens a menu of the options, each
// checked when it holds the current value.
QWidget* choiceControl(const QString& label, const QString& selected, std::vector<std::pair<QString, bool>> options,
                       std::function<void(std::size_t)> chosen);

template <typename Value>
QWidget* settingsChoice(const QString& label, const std::vector<ChoiceOption<Value>>& options, const Value& current,
                        std::function<void(Value)> write) {
    std::vector<std::pair<QString, bool>> entries;
    for (const auto& option : options)
        entries.emplace_back(QString::fromStdString(option.title), option.value == current);
    return choiceControl(label, QString::fromStdString(selectedTitle(options, current)), std::move(entries),
                         [options, write](std::size_t index) {
                             if (index < options.size()) write(options[index].value);
                         });
}

// The pages, each built afresh from the stored values.
QWidget* generalPage(SettingsWindow& window);
QWidget* processingPage(SettingsWindow& window);
QWidget* clipboardSection(SettingsWindow& window);
QWidget* aiToolsPage(SettingsWindow& window);
QWidget* aboutPage(SettingsWindow& window);

}  // namespace mirelo::ui::settings
