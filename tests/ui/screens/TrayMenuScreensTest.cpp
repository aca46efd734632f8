// The tray menu, light and dark, and its actions run by triggering them.
#include <gtest/gtest.h>

#include <QMenu>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/tray/TrayIcon.h"

namespace mirelo::ui {
namespace {

class StillTray : public TrayModel {
public:
    TrayModelState state;
    std::vector<std::string> calls;
    TrayModelState trayState() const override { return state; }
    void toggleClipboard() override { calls.push_back("toggle"); }
    void selectPreset(const Uuid& id) override { calls.push_back("select " + id.string()); }
};

class TrayMenuScreens : public ::testing::TestWithParam<bool> {};

TEST_P(TrayMenuScreens, MenuWithAClipboardProblem) {
    const bool dark = GetParam();
    testing::useTheme(dark);
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences(platform::UserDefaults(folder / "defaults.json"));
    preferences.setPreferredLanguages([] { return std::vector<std::string>{"en-US"}; });
    StillTray model;
    model.state.clipboardEnabled = true;
    model.state.clipboardIssue = "clipboard_permission";
    model.state.clipboardResult = app::ClipboardResult{3, 4, "clipboard_copied"};
    const Uuid web = Uuid::random();
    model.state.presets = {{"Default", Uuid{}, false}, {"Web", web, true}};
    std::vector<std::string> opened;
    TrayActions actions{[&] { opened.push_back("main"); }, [&] { opened.push_back("settings"); },
                        [&] { opened.push_back("watched"); }, [&] { opened.push_back("quit"); }};
    QMenu menu;
    TrayIcon::fill(menu, makeTrayMenuPlan(model.state, [&](std::string_view key) { return preferences.text(key); }),
                   actions, &model);
    testing::saveScreenshot(menu, "tray-menu", dark);

    QStringList titles;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        titles << action->text();
        if (action->isEnabled() && !action->menu()) action->trigger();
    }
    EXPECT_EQ(titles, (QStringList{"Open Mirelo", "Settings", "Presets", "Clipboard Compression",
                                   QString::fromStdString(preferences.text("clipboard_permission")),
                                   QString::fromStdString(preferences.text("clipboard_copied")) + " · 3/4",
                                   "Watched Folders", "Quit Mirelo"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"main", "settings", "watched", "quit"}));
    EXPECT_EQ(model.calls.front(), "toggle");
    QAction* presets = menu.actions()[3];
    ASSERT_NE(presets->menu(), nullptr);
    presets->menu()->actions()[1]->trigger();
    EXPECT_EQ(model.calls.back(), "select " + web.string());
    EXPECT_TRUE(presets->menu()->actions()[1]->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Appearances, TrayMenuScreens, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace mirelo::ui
