// Telling every open window that the text language changed, so each shows its texts again.
#pragma once

namespace mirelo::ui {

// Posts a LanguageChange event to every top-level window; they arrive after the current event, so the
// control that changed the language has returned before any window rebuilds.
void announceLanguageChange();

}  // namespace mirelo::ui
