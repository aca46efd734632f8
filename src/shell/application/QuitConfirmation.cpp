// The quit decision's two steps, kept apart from the dialog so they are checked without a display.
#include "mirelo/shell/QuitConfirmation.h"

namespace mirelo::shell {

QuitStep quitStep(bool hasModel, bool busy) { return hasModel && busy ? QuitStep::ask : QuitStep::quitNow; }

QuitEffect quitEffect(QuitChoice choice) {
    switch (choice) {
        case QuitChoice::finishThenQuit: return {true, false};
        case QuitChoice::cancelThenQuit: return {true, true};
        case QuitChoice::stay: return {false, false};
    }
    return {};
}

}  // namespace mirelo::shell
