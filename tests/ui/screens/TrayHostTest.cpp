// The tray icon in a real XEmbed tray (trayer): it appears, gives the drop window an anchor, and its clicks act.
#include <gtest/gtest.h>

#include <QMenu>
#include <QProcess>

#include "Screens.h"
#include "TrayHost.h"
#include "mirelo/ui/tray/TrayIcon.h"

namespace mirelo::ui {
namespace {

// The shared bound is generous: under a fully parallel test run the tray host can take seconds to embed the icon.
using testing::waitFor;

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

TEST(TrayHostTest, TheIconAppearsAnchorsTheDropWindowAndAnswersClicks) {
    if (!testing::trayToolsInstalled()) GTEST_SKIP() << "trayer and xdotool come with scripts/install-deps";
    QProcess tray;
    ASSERT_TRUE(testing::startTray(tray));

    std::vector<std::string> opened;
    TrayActions actions{[&] { opened.push_back("main"); }, [&] { opened.push_back("settings"); },
                        [&] { opened.push_back("quit"); }};
    TrayIcon icon(actions, nullptr, [](std::string_view key) { return std::string(key); });
    ASSERT_TRUE(icon.available());
    icon.setVisible(true);
    const auto input = platform::openX11GlobalInput();
    ASSERT_NE(input, nullptr);
    const auto settled = testing::settledAnchor(icon, *input);
    ASSERT_TRUE(settled);
    const DropRect anchor = *settled;
    // The tray sits at the top right of the 1600 × 1200 screen.
    EXPECT_GT(anchor.midX(), 1400);
    EXPECT_LT(anchor.midY(), 40);

    const QString x = QString::number(static_cast<int>(anchor.midX()));
    const QString y = QString::number(static_cast<int>(anchor.midY()));
    ASSERT_TRUE(xdotool({"mousemove", x, y, "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"main"});

    ASSERT_TRUE(xdotool({"mousemove", x, y, "click", "3"}));
    ASSERT_TRUE(waitFor([&] { return icon.menu()->isVisible(); }));
    testing::saveScreenshot(*icon.menu(), "tray-menu-open", false);
    icon.menu()->actions().back()->trigger();
    icon.menu()->hide();
    EXPECT_EQ(opened.back(), "quit");

    tray.terminate();
    tray.waitForFinished(3000);
}

}  // namespace
}  // namespace mirelo::ui
