// The tray menu, light and dark, and its actions run by triggering them.
#include <gtest/gtest.h>

#include <QMenu>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/tray/TrayIcon.h"

namespace mirelo::ui {
namespace {

// Stands in for the application behind the menu: the test writes state directly, and a toggle is
// only recorded in calls, so clipboardEnabled stays as set even after the entry is triggered.
class StillTray : public TrayModel {
public:
    TrayModelState state;
    std::vector<std::string> calls;
    TrayModelState trayState() const override { return state; }
    void toggleClipboard() override { calls.push_back("toggle"); }
};

// The parameter is true for the dark theme and false for the light one.
class TrayMenuScreens : public ::testing::TestWithParam<bool> {};

TEST_P(TrayMenuScreens, MenuWithAClipboardProblem) {
    const bool dark = GetParam();
    testing::useTheme(dark);
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences(platform::UserDefaults(folder / "defaults.json"));
    // Pins the language to English, since the expected entries below spell out labels such as
    // "Open Mirelo" literally.
    preferences.setPreferredLanguages([] { return std::vector<std::string>{"en-US"}; });
    StillTray model;
    model.state.clipboardEnabled = true;
    model.state.clipboardIssue = "clipboard_permission";
    // The counts 3 and 4 come back as the " · 3/4" suffix of the expected result entry.
    model.state.clipboardResult = app::ClipboardResult{3, 4, "clipboard_copied"};
    std::vector<std::string> opened;
    TrayActions actions{[&] { opened.push_back("main"); }, [&] { opened.push_back("settings"); },
                        [&] { opened.push_back("quit"); }};
    QMenu menu;
    TrayIcon::fill(menu, makeTrayMenuPlan(model.state, [&](std::string_view key) { return preferences.text(key); }),
                   actions, &model);
    testing::saveScreenshot(menu, "tray-menu", dark);

    // Exactly these entries, in this order: no submenu and nothing beyond the windows, the clipboard and quit.
    QStringList entries;
    QStringList disabled;
    // Triggers each enabled entry in menu order, so opened ends as main, settings, quit, while the
    // clipboard entry lands in model.calls instead.
    for (QAction* action : menu.actions()) {
        EXPECT_EQ(action->menu(), nullptr) << action->text().toStdString();
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // A separator is listed as "-" but must go no further, or it could be triggered or counted
        // among the disabled entries.
        if (action->isSeparator()) continue;
        if (action->isEnabled())
            action->trigger();
        else
            disabled << action->text();
    }
    // The issue and result texts are looked up by the keys set in the state, so rewording those
    // translations does not break the test.
    const QString issue = QString::fromStdString(preferences.text("clipboard_permission"));
    const QString result = QString::fromStdString(preferences.text("clipboard_copied")) + " · 3/4";
    EXPECT_EQ(entries, (QStringList{"Open Mirelo", "Settings", "-", "Clipboard Compression", issue, result, "-",
                                    "Quit Mirelo"}));
    // Both status lines are there to be read, not clicked.
    EXPECT_EQ(disabled, (QStringList{issue, result}));
    EXPECT_EQ(opened, (std::vector<std::string>{"main", "settings", "quit"}));
    EXPECT_EQ(model.calls, std::vector<std::string>{"toggle"});

    // Without a model only the windows and quit remain.
    QMenu bare;
    // With no state the clipboard group goes together with its separator, leaving a single "-"
    // before quit.
    TrayIcon::fill(bare, makeTrayMenuPlan(std::nullopt, [&](std::string_view key) { return preferences.text(key); }),
                   actions, nullptr);
    QStringList bareEntries;
    for (QAction* action : bare.actions()) bareEntries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(bareEntries, (QStringList{"Open Mirelo", "Settings", "-", "Quit Mirelo"}));
}

INSTANTIATE_TEST_SUITE_P(Appearances, TrayMenuScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace mirelo::ui
