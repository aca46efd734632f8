// The general page: appearance and language, start at login and the tray icon, notifications and sound.
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "SettingsParts.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/LanguageChange.h"
#include "mirelo/ui/kit/SettingRow.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::ui::settings {

// Builds three sections whose controls start from the current values and write back as soon as
// they are changed. The preference handlers store the value and then run the shared action from
// afterWrite. Start at login goes through the host instead, and its result is read back into the
// window's state. Notifications also need permission, which is answered through a callback.
// Handlers refer to the window or the preferences, so both must outlive the page.
QWidget* generalPage(SettingsWindow& window) {
    SettingsHost& host = window.host();
    app::AppPreferences& prefs = host.preferences();
    const auto t = [&](std::string_view key) { return text(prefs, key); };
    const TextLookup lookup = lookupOf(prefs);
    // Copied into the handlers that write preferences, so those writes all finish in the same way.
    const auto changed = afterWrite(window);

    QVBoxLayout* column = nullptr;
    QWidget* page = newPage(column);

    column->addWidget(section(
        t("appearance_language"),
        {new SettingRow(t("appearance"), std::nullopt,
                        settingsChoice<std::string>(t("appearance"), appearanceOptions(lookup), prefs.appearance(),
                                                    [&prefs, changed](std::string value) {
                                                        prefs.setAppearance(std::move(value));
                                                        changed();
                                                    })),
         new SettingRow(t("language"), std::nullopt,
                        settingsChoice<AppLanguage>(t("language"), languageOptions(lookup), prefs.language(),
                                                    [&prefs, changed](AppLanguage value) {
                                                        prefs.setLanguage(value);
                                                        changed();
                                                        // Comes last, so that whoever reacts to the
                                                        // announcement already finds the new language in the
                                                        // preferences.
                                                        announceLanguageChange();
                                                    }))}));

    column->addWidget(
        section(t("launch_display"),
                {new SettingRow(t("login_launch"), std::nullopt,
                                switchControl(t("login_launch"), window.state().launchAtLogin,
                                              [&window](bool on) {
                                                  SettingsHost& h = window.host();
                                                  try {
                                                      // This may throw; the error is shown and the handler
                                                      // goes on, so the lines below run after success and
                                                      // failure alike.
                                                      h.setLaunchAtLogin(on);
                                                  } catch (const std::exception& error) {
                                                      window.showMessage(error.what());
                                                  }
                                                  // Takes the value from the host and not from the
                                                  // click, so after a failed change the switch returns
                                                  // to the setting that is really in force.
                                                  window.state().launchAtLogin = h.launchAtLogin();
                                                  window.refresh();
                                              })),
                 new SettingRow(t("status_icon"), t("quick_window_status_note"),
                                switchControl(t("status_icon"), prefs.showStatusItem(), [&prefs, changed](bool on) {
                                    prefs.setShowStatusItem(on);
                                    changed();
                                }))}));

    column->addWidget(
        section(t("notifications"),
                {new SettingRow(t("notify_complete"), std::nullopt,
                                switchControl(t("notify_complete"), prefs.notifyOnComplete(),
                                              [&window, &prefs, changed](bool on) {
                                                  // Stored before permission is asked for and not
                                                  // taken back on a refusal: the switch then stays on,
                                                  // and the refusal is reported separately.
                                                  prefs.setNotifyOnComplete(on);
                                                  changed();
                                                  // Switching off needs no permission, so nothing is
                                                  // asked and notificationsDenied keeps its last
                                                  // value.
                                                  if (!on) return;
                                                  // The answer may arrive after this handler has
                                                  // returned, so the callback refers to the window and
                                                  // to none of this page's widgets.
                                                  window.host().askNotifications([&window](bool granted) {
                                                      window.state().notificationsDenied = !granted;
                                                      if (!granted)
                                                          window.showMessage(
                                                              window.host().preferences().text("notification_denied"));
                                                      // The refresh comes after notificationsDenied is
                                                      // set, so that a redraw can show or drop the note at
                                                      // the foot of the page.
                                                      window.refresh();
                                                  });
                                              })),
                 new SettingRow(t("play_sound"), std::nullopt,
                                switchControl(t("play_sound"), prefs.playSound(), [&prefs, changed](bool on) {
                                    prefs.setPlaySound(on);
                                    changed();
                                }))}));

    // On this desktop there is no settings pane to open: a missing notification server is only reported.
    if (window.state().notificationsDenied) {
        // A refusal takes precedence: the host's own issue is asked for only when permission was
        // not denied, so at most one note appears.
        column->addWidget(note(t("notification_denied")));
    } else if (const auto issue = host.notificationIssue()) {
        column->addWidget(note(QString::fromStdString(*issue)));
    }
    return page;
}

}  // namespace mirelo::ui::settings
