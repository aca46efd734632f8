// The quit decision and its three answers, and the version line and web address a build shows.
#include <gtest/gtest.h>

#include "mirelo/shell/QuitConfirmation.h"
#include "mirelo/shell/ShellSettingsHost.h"

namespace mirelo::shell {
namespace {

// Both flags must be true for the question to appear; either one being false quits at once. Of the
// three answers, only `cancelThenQuit` cancels work, and only `stay` keeps the application
// running.
TEST(QuitConfirmation, AsksOnlyWhileWorkIsUnderWayAndEachAnswerHasItsEffect) {
    EXPECT_EQ(quitStep(false, true), QuitStep::quitNow);
    EXPECT_EQ(quitStep(true, false), QuitStep::quitNow);
    EXPECT_EQ(quitStep(true, true), QuitStep::ask);

    EXPECT_EQ(quitEffect(QuitChoice::finishThenQuit), (QuitEffect{.quits = true, .cancelWork = false}));
    EXPECT_EQ(quitEffect(QuitChoice::cancelThenQuit), (QuitEffect{.quits = true, .cancelWork = true}));
    EXPECT_EQ(quitEffect(QuitChoice::stay), (QuitEffect{.quits = false, .cancelWork = false}));
}

TEST(QuitConfirmation, TheQuestionOffersItsButtonsInOrderWithTheirResponseCodes) {
    const QuitQuestion question = makeQuitQuestion([](std::string_view key) { return "<" + std::string(key) + ">"; });
    EXPECT_EQ(question.message, "<quit_busy>");
    EXPECT_EQ(question.detail, "<quit_busy_detail>");
    EXPECT_EQ(question.buttons[0].title, "<wait_then_quit>");
    // The numeric values are pinned along with the button order: renumbering or reordering
    // `QuitChoice` fails here even if the titles still match.
    EXPECT_EQ(static_cast<int>(question.buttons[0].choice), 1000);
    EXPECT_EQ(question.buttons[1].title, "<cancel_then_quit>");
    EXPECT_EQ(static_cast<int>(question.buttons[1].choice), 1001);
    EXPECT_EQ(question.buttons[2].title, "<continue_working>");
    EXPECT_EQ(static_cast<int>(question.buttons[2].choice), 1002);
}

// The two parts fall back independently: a missing version reads "Development" and a missing build
// "unbundled", which the four combinations cover.
TEST(VersionLine, FillsWhatTheBuildLeftOut) {
    struct Case {
        std::optional<std::string> version, build;
        std::string line;
    };
    for (const auto& [version, build, line] : std::vector<Case>{{std::nullopt, std::nullopt, "Development (unbundled)"},
                                                                {"1.2", "45", "1.2 (45)"},
                                                                {"1.2", std::nullopt, "1.2 (unbundled)"},
                                                                {std::nullopt, "45", "Development (45)"}}) {
        // Fresh settings for each case, so no value carries over from the one before.
        update::BuildSettings settings;
        settings.shortVersion = version;
        settings.build = build;
        EXPECT_EQ(versionLine(settings), line);
    }
    update::BuildSettings settings;
    EXPECT_EQ(webAddress(settings), std::nullopt);
    // The setting holds the host alone; the scheme and the closing slash are added by
    // `webAddress`.
    settings.webHost = "mirelo.app";
    EXPECT_EQ(webAddress(settings), std::optional<std::string>("https://mirelo.app/"));
}

}  // namespace
}  // namespace mirelo::shell
