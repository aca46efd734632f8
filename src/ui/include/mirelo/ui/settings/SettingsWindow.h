// The settings window: a sidebar of four pages beside the selected page's title and scrolling content.
#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "mirelo/ui/settings/CodexCard.h"
#include "mirelo/ui/settings/SettingsHost.h"

class QScrollArea;
class QVBoxLayout;

namespace mirelo::ui::settings {

// The view state the pages share; it lives as long as the window.
struct SettingsState {
    bool launchAtLogin = false;
    bool notificationsDenied = false;
    CodexCard codex;
};

class SettingsWindow : public QWidget {
public:
    static constexpr QSize defaultSize{880, 650};
    static constexpr QSize smallestSize{800, 618};

    // The one window for `host`: created on first use, then shown on `page` and raised; never a second.
    static SettingsWindow& show(SettingsHost& host, std::optional<app::SettingsPage> page = std::nullopt);
    // The window when one exists.
    static SettingsWindow* existing();
    using QWidget::show;

    explicit SettingsWindow(SettingsHost& host, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Rebuilds the texts and rows from the stored values; every open window gets this on a preference change.
    void refresh();
    // Reads the login item and the notification service again, as on activation.
    void refreshPermissions();
    // Shows the "notice" alert with an already looked-up text.
    void showMessage(const std::string& text);
    SettingsState& state() { return state_; }
    SettingsHost& host() { return host_; }
    // Reads the Codex status off the main thread while the AI tools page shows.
    void refreshCodexStatus();
    void connectCodex();

protected:
    bool event(QEvent* event) override;

private:
    void build();
    QWidget* buildSidebar();
    QWidget* buildPage();

    SettingsHost& host_;
    SettingsState state_;
    QWidget* sidebar_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool refreshQueued_ = false;
};

}  // namespace mirelo::ui::settings
