// What the processing page decides from the preferences: the quick window's binding, enabling and the delay repair.
#pragma once

#include <cstdint>
#include <optional>

#include "mirelo/core/Preset.h"

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui::settings {

struct QuickWindowRows {
    bool switchOn = false;       // off whenever the status item is hidden
    bool switchEnabled = false;  // the status item is shown
    bool autoCloseEnabled = false;
    bool delayEnabled = false;
    const char* subtitleKey = "";
};
QuickWindowRows quickWindowRows(bool showStatusItem, bool quickWindowEnabled, bool autoClose);

// The value a delay of `value` is repaired to: 1 for 0 and below, nothing otherwise (no upper limit).
std::optional<std::int64_t> repairedCloseDelay(std::int64_t value);

// The writes of the page's controls, each replacing the whole options value where it is one of its fields.
void setCollision(app::AppPreferences& preferences, CollisionPolicy value);
void setKeepMetadata(app::AppPreferences& preferences, bool value);
void setAllowUpscale(app::AppPreferences& preferences, bool value);
void setResizeFit(app::AppPreferences& preferences, ResizeFit value);
// Stores the colour as six hex digits (clamped components in 0–1 scale).
void setMatte(app::AppPreferences& preferences, double red, double green, double blue);
// Stores the delay and repairs it at once, as the field does while shown.
void setCloseDelay(app::AppPreferences& preferences, std::int64_t value);

}  // namespace mirelo::ui::settings
