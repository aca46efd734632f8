// Binds the tray icon to the preference that shows it and to the model parts its menu reads.
#include "mirelo/shell/TrayController.h"

#include <QTimer>

namespace mirelo::shell {

TrayController::TrayController(app::AppModel& model, ui::AppModelBinding& binding,
                               const app::AppPreferences& preferences, ui::TrayActions actions, QObject* parent)
    : QObject(parent), binding_(binding), actions_(std::move(actions)), preferences_(preferences) {
    makeIcon();
    const app::ClipboardState& clipboard = model.clipboardState();
    connect(&clipboard, &app::ClipboardState::clipboardIssueChanged, this, [this] { scheduleMenuUpdate(); });
    connect(&clipboard, &app::ClipboardState::clipboardResultChanged, this, [this] { scheduleMenuUpdate(); });
    // The clipboard rule, the presets and the chosen preset all live in the preset document.
    connect(&model.presetState(), &app::PresetState::documentChanged, this, [this] { scheduleMenuUpdate(); });
    preferencesChanged();
    watchForTray();
}

TrayController::~TrayController() = default;

void TrayController::makeIcon() {
    icon_ = std::make_unique<ui::TrayIcon>(actions_, &binding_,
                                           [this](std::string_view key) { return preferences_.text(key); });
}

void TrayController::watchForTray() {
    if (icon_->available()) return;
    auto* timer = new QTimer(this);
    timer->setInterval(trayRecheckMilliseconds);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (stopped_) {
            timer->deleteLater();
            return;
        }
        if (!ui::TrayIcon::trayAvailable()) return;
        timer->deleteLater();
        makeIcon();
        preferencesChanged();
    });
    timer->start();
}

void TrayController::preferencesChanged() {
    if (stopped_) return;
    shown_ = icon_->available() && preferences_.showStatusItem();
    icon_->setVisible(shown_);
    scheduleMenuUpdate();
}

void TrayController::stop() {
    stopped_ = true;
    shown_ = false;
    icon_->setVisible(false);
}

bool TrayController::shown() const { return shown_; }

std::optional<ui::DropRect> TrayController::anchor(platform::GlobalInput* input) const {
    if (!shown_) return std::nullopt;
    return icon_->anchor(input);
}

void TrayController::scheduleMenuUpdate() {
    // Several parts change together (a commit publishes the document and the clipboard state): one rebuild,
    // after the values are in.
    if (updateQueued_ || stopped_) return;
    updateQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        updateQueued_ = false;
        if (!stopped_) icon_->updateMenu();
    });
}

}  // namespace mirelo::shell
