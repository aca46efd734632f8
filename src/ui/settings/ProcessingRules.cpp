// The processing page's rules over the preferences store.
#include "mirelo/ui/settings/ProcessingRules.h"

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/settings/MatteColor.h"

namespace mirelo::ui::settings {

// Decides what the processing page's quick window rows show and writes its choices to the
// preferences. The row states form a chain: the status item permits the switch, the switch permits
// auto-close, and auto-close permits the delay. The setters store values without refreshing a
// window, which is left to the caller.
QuickWindowRows quickWindowRows(bool showStatusItem, bool quickWindowEnabled, bool autoClose) {
    QuickWindowRows rows;
    rows.switchOn = showStatusItem && quickWindowEnabled;
    rows.switchEnabled = showStatusItem;
    rows.autoCloseEnabled = showStatusItem && quickWindowEnabled;
    rows.delayEnabled = rows.autoCloseEnabled && autoClose;
    rows.subtitleKey = showStatusItem ? "quick_window_trigger_note" : "quick_window_requires_status";
    return rows;
}

// Returns a value only when a repair is needed: -5 and 0 give 1, while 1 and above give nothing.
// There is no upper limit.
std::optional<std::int64_t> repairedCloseDelay(std::int64_t value) {
    if (value <= 0) return 1;
    return std::nullopt;
}

namespace {
// Copies the options, lets `change` edit the copy and stores it whole, so a setter for one field
// keeps the others as they were.
template <typename Change>
void changeOptions(app::AppPreferences& preferences, Change change) {
    ProcessingOptions options = preferences.processingOptions();
    change(options);
    preferences.setProcessingOptions(std::move(options));
}
}  // namespace

void setCollision(app::AppPreferences& p, CollisionPolicy v) {
    changeOptions(p, [&](ProcessingOptions& o) { o.collision = v; });
}
void setKeepMetadata(app::AppPreferences& p, bool v) {
    changeOptions(p, [&](ProcessingOptions& o) { o.keepMetadata = v; });
}
void setAllowUpscale(app::AppPreferences& p, bool v) {
    changeOptions(p, [&](ProcessingOptions& o) { o.allowUpscale = v; });
}
void setResizeFit(app::AppPreferences& p, ResizeFit v) {
    changeOptions(p, [&](ProcessingOptions& o) { o.resizeFit = v; });
}
void setMatte(app::AppPreferences& p, double red, double green, double blue) {
    changeOptions(p, [&](ProcessingOptions& o) { o.matteHex = matteHex(red, green, blue); });
}
void setCloseDelay(app::AppPreferences& p, std::int64_t value) {
    p.setQuickWindowCloseDelay(value);
    if (auto repaired = repairedCloseDelay(value)) p.setQuickWindowCloseDelay(*repaired);
}

}  // namespace mirelo::ui::settings
