// The tray menu's plan: which lines it holds, and how the clipboard line and result read.
#include <gtest/gtest.h>

#include "mirelo/ui/tray/TrayMenuPlan.h"

namespace mirelo::ui {
namespace {

// Builds the tray menu's plan from a small state value and compares its lines, with no tray or
// menu created. The text lookup is replaced by one that returns the key itself, so expected lines
// are keys. An absent state stands for a missing model, and the clipboard cases fill in a state
// field by field.
const auto echo = [](std::string_view key) { return std::string(key); };

TEST(TrayMenuPlanTest, WithoutAModelOnlyTheWindowsAndQuitRemain) {
    const TrayMenuPlan plan = makeTrayMenuPlan(std::nullopt, echo);
    EXPECT_FALSE(plan.hasModel);
    EXPECT_EQ(plan.openMain, "open_main");
    EXPECT_EQ(plan.settings, "settings");
    EXPECT_EQ(plan.quit, "quit");
}

TEST(TrayMenuPlanTest, ClipboardStateProblemAndResult) {
    struct Case {
        bool enabled;
        std::optional<std::string> issue;
        std::optional<app::ClipboardResult> result;
        bool checked;
        bool warning;
        std::optional<std::string> resultLine;
    };
    // The counts are added only when there is something to count: 3 and 4 give "3/4", while 0 and
    // 0 leave the message alone. The warning needs both the switch on and a problem.
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, false, false, std::nullopt},
        {true, std::nullopt, app::ClipboardResult{3, 4, "clipboard_copied"}, true, false, "clipboard_copied · 3/4"},
        {true, "clipboard_permission", app::ClipboardResult{0, 0, "clipboard_saved_only"}, true, true,
         "clipboard_saved_only"},
        // A problem while off shows its line but no warning on the switch.
        {false, "clipboard_storage_error", std::nullopt, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        TrayModelState state;
        state.clipboardEnabled = c.enabled;
        state.clipboardIssue = c.issue;
        state.clipboardResult = c.result;
        const TrayMenuPlan plan = makeTrayMenuPlan(state, echo);
        EXPECT_EQ(plan.clipboardChecked, c.checked);
        EXPECT_EQ(plan.clipboardWarning, c.warning);
        // The problem's line is expected whether the switch is on or off.
        EXPECT_EQ(plan.issueLine, c.issue);
        EXPECT_EQ(plan.resultLine, c.resultLine);
    }
}

}  // namespace
}  // namespace mirelo::ui
