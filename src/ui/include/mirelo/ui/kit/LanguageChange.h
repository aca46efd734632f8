// Telling every open window that the text language changed, so each shows its texts again.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui {

class PillButton;
class TextLabel;

// Posts a LanguageChange event to every top-level window; they arrive after the current event, so the
// control that changed the language has returned before any window rebuilds.
void announceLanguageChange();

// Runs `action` each time `widget` is told of a language change. The listener is the widget's child and
// ends with it.
void onLanguageChange(QWidget& widget, std::function<void()> action);
// Runs `retext` now and again each time `widget` is told of a language change, so a text set while the
// widget was built follows the language chosen later.
void followLanguage(QWidget& widget, std::function<void()> retext);
// Keeps a label's text, or a button's, on the text of `key` in the chosen language.
void followText(TextLabel& label, const app::AppPreferences& preferences, std::string key);
void followText(PillButton& button, const app::AppPreferences& preferences, std::string key);

}  // namespace mirelo::ui
