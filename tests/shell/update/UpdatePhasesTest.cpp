// The user-visible half of the driver: phases, held replies, answers, closing, release notes, progress.
#include <gtest/gtest.h>

#include "FakeUpdater.h"

namespace mirelo::update {
namespace {

using testing::CheckerFixture;
using Phase = UpdateChecker::Phase;
using ui::UpdateAnswer;

// Plays both sides of an UpdateChecker: the updater, by calling its show methods, and the user, by
// answering, acknowledging or closing the window. Replies hands out callbacks that record their
// calls in the object that made them, so a test can tell a reply that was used from one that is
// merely held. The fixture starts a check with preferences before each of its tests, and the last
// test leaves that out to show what depends on it.
struct Replies {
    std::vector<UserUpdateChoice> choices;
    int cancellations = 0;
    int acknowledgements = 0;
    int retries = 0;

    ChoiceReply choice() {
        return [this](UserUpdateChoice c) { choices.push_back(c); };
    }
    Action cancel() {
        return [this] { ++cancellations; };
    }
    Action acknowledge() {
        return [this] { ++acknowledgements; };
    }
    Action retry() {
        return [this] { ++retries; };
    }
};

// The build number and the displayed version differ on purpose, so a test can tell which one is
// shown. There are no release-note properties, which leaves the description as the notes.
AppcastItem offered() {
    AppcastItem item{.versionString = "120", .displayVersionString = "1.2.0", .itemDescription = "Faster *PNG*."};
    item.fileURL = QUrl("https://mirelo.app/download/Mirelo-1.2.0.tar.gz");
    return item;
}

// Members are destroyed in reverse order, so the checker goes before the fixture that made it.
class UpdatePhases : public ::testing::Test {
protected:
    // The check hands over the preferences and must reach the updater exactly once; the tests go
    // on from this started check.
    void SetUp() override {
        checker = fixture.make();
        preferences = fixture.preferences();
        checker->check(preferences);
        ASSERT_EQ(fixture.updater->userChecks, 1);
    }

    CheckerFixture fixture;
    std::unique_ptr<UpdateChecker> checker;
    std::shared_ptr<app::AppPreferences> preferences;
    Replies replies;
};

TEST_F(UpdatePhases, AWholeCycleFromCheckToInstalling) {
    checker->showUserInitiatedUpdateCheck(replies.cancel());
    EXPECT_EQ(checker->phase(), Phase::checking);
    EXPECT_TRUE(checker->hasCancellation());
    EXPECT_TRUE(fixture.window->shown);

    checker->showUpdateFound(offered(), {}, replies.choice());
    EXPECT_EQ(checker->phase(), Phase::available);
    // The offer ends the checking stage, so its cancel reply is let go.
    EXPECT_FALSE(checker->hasCancellation());
    EXPECT_EQ(checker->newVersion(), "1.2.0");
    EXPECT_EQ(checker->availableVersion(), "1.2.0");

    // Answering uses up the choice reply and moves the phase on at once, before the updater
    // reports a download.
    checker->respond(UpdateAnswer::install);
    EXPECT_EQ(checker->phase(), Phase::downloading);
    EXPECT_EQ(replies.choices, std::vector{UserUpdateChoice::install});
    checker->respond(UpdateAnswer::install);  // a second press finds no reply
    EXPECT_EQ(replies.choices.size(), 1u);

    checker->showDownloadInitiated(replies.cancel());
    EXPECT_TRUE(checker->hasCancellation());
    checker->showDownloadDidStartExtractingUpdate();
    EXPECT_EQ(checker->phase(), Phase::extracting);
    EXPECT_FALSE(checker->hasCancellation());
    // With extraction begun there is no cancel reply left, and the window refuses to close.
    EXPECT_FALSE(checker->windowShouldClose());
    checker->showExtractionReceivedProgress(0.5);
    EXPECT_EQ(checker->progress(), 0.5);

    checker->showReadyToInstallAndRelaunch(replies.choice());
    EXPECT_EQ(checker->phase(), Phase::ready);
    checker->respond(UpdateAnswer::install);
    EXPECT_EQ(checker->phase(), Phase::installing);
    // The 0.5 from extraction must not linger into the installing phase.
    EXPECT_FALSE(checker->progress());

    // The first argument decides whether the retry reply is kept: false holds it, true, as further
    // down, drops it.
    checker->showInstallingUpdate(false, replies.retry());
    EXPECT_TRUE(checker->hasRetryTermination());
    // Unlike a choice, a retry may be pressed again and again, so calling it does not use it up.
    checker->retryTermination();
    checker->retryTermination();
    EXPECT_EQ(replies.retries, 2);  // stays held
    EXPECT_FALSE(checker->windowShouldClose());
    checker->showInstallingUpdate(true, replies.retry());
    EXPECT_FALSE(checker->hasRetryTermination());
    EXPECT_EQ(checker->newVersion(), "1.2.0");  // the notes stay through the whole cycle

    checker->showUpdateInstalledAndRelaunched(true, replies.acknowledge());
    EXPECT_EQ(checker->phase(), Phase::idle);
    // The acknowledgement is sent by the checker itself; no user answer comes between the report
    // and this count.
    EXPECT_EQ(replies.acknowledgements, 1);
    EXPECT_EQ(checker->availableVersion(), "");
    EXPECT_FALSE(fixture.window->shown);
    EXPECT_EQ(fixture.window->made, 1);  // one window, reused
}

TEST_F(UpdatePhases, AnOfferAtTheInstallingStageIsReadyAtOnce) {
    // The same offer without this state leads to the available phase. Here it goes straight to
    // ready.
    checker->showUpdateFound(offered(), UserUpdateState{UserUpdateState::installing}, replies.choice());
    EXPECT_EQ(checker->phase(), Phase::ready);
}

TEST_F(UpdatePhases, AnInformationOnlyOfferOpensItsPageAndDismisses) {
    AppcastItem item = offered();
    item.informationOnly = true;
    item.infoURL = QUrl("https://mirelo.app/releases/1.2.0");
    checker->showUpdateFound(item, {}, replies.choice());
    EXPECT_EQ(checker->informationURL(), "https://mirelo.app/releases/1.2.0");
    // There is nothing to install for such an offer, so the install answer opens the page and the
    // updater is told dismiss. The phase does not move to downloading.
    checker->respond(UpdateAnswer::install);
    EXPECT_EQ(fixture.opened, std::vector{QUrl("https://mirelo.app/releases/1.2.0")});
    EXPECT_EQ(replies.choices, std::vector{UserUpdateChoice::dismiss});
    EXPECT_EQ(checker->phase(), Phase::available);
}

// One checker goes through the phases in turn and the counters are never reset, so the expected
// numbers are running totals.
TEST_F(UpdatePhases, ClosingTheWindowFollowsThePhase) {
    // checking: cancels exactly once
    checker->showUserInitiatedUpdateCheck(replies.cancel());
    EXPECT_TRUE(checker->windowShouldClose());
    // Closing is still allowed the second time, but the first call has used up the cancel reply,
    // so the count stays at 1.
    EXPECT_TRUE(checker->windowShouldClose());
    EXPECT_EQ(replies.cancellations, 1);
    // available: dismiss
    checker->showUpdateFound(offered(), {}, replies.choice());
    EXPECT_TRUE(checker->windowShouldClose());
    // ready: skip
    checker->showReadyToInstallAndRelaunch(replies.choice());
    EXPECT_TRUE(checker->windowShouldClose());
    // The same gesture gives a different answer by phase: dismiss for an offer, skip for an update
    // that is ready. The order of the list shows which came first.
    EXPECT_EQ(replies.choices, (std::vector{UserUpdateChoice::dismiss, UserUpdateChoice::skip}));
    // downloading: cancels
    checker->showDownloadInitiated(replies.cancel());
    EXPECT_TRUE(checker->windowShouldClose());
    // One cancellation comes from checking and one from this download.
    EXPECT_EQ(replies.cancellations, 2);
    // message: the same as Done
    checker->showUpdaterError({updaterErrorDomain, signatureInvalidCode, "The update's signature is not valid.", {}},
                              replies.acknowledge());
    EXPECT_TRUE(checker->windowShouldClose());
    EXPECT_EQ(replies.acknowledgements, 1);
    EXPECT_EQ(checker->phase(), Phase::idle);
    EXPECT_FALSE(fixture.window->shown);
    EXPECT_TRUE(checker->windowShouldClose());  // idle
}

TEST_F(UpdatePhases, AnErrorDropsEveryHeldReplyButItsAcknowledgement) {
    checker->showUpdateFound(offered(), {}, replies.choice());
    // Offers a retry reply after the choice reply, so the error has more than one kind to clear
    // away.
    checker->showInstallingUpdate(false, replies.retry());
    checker->showUpdaterError({updaterErrorDomain, downloadFailedCode, "The connection was lost.", {}}, replies.acknowledge());
    EXPECT_EQ(checker->phase(), Phase::message);
    EXPECT_EQ(checker->messageKey(), "update_failed");
    EXPECT_EQ(checker->errorDetail(), "The connection was lost.");
    EXPECT_FALSE(checker->hasRetryTermination());
    // The answer finds no choice reply in the message phase and does nothing, so an offer from
    // before the error cannot be accepted afterwards.
    checker->respond(UpdateAnswer::install);
    EXPECT_TRUE(replies.choices.empty());
    checker->acknowledge();
    EXPECT_EQ(replies.acknowledgements, 1);
    // The acknowledgement was used up by the first call; a second press must not reach the updater
    // again.
    checker->acknowledge();
    EXPECT_EQ(replies.acknowledgements, 1);
}

TEST_F(UpdatePhases, NotFoundReasons) {
    // Reasons 1 and 2 give the up-to-date message. The other numbers here, and a missing reason,
    // fall to the general one.
    const std::pair<std::optional<int>, const char*> cases[] = {
        {1, "up_to_date"}, {2, "up_to_date"}, {0, "update_unavailable"}, {3, "update_unavailable"},
        {std::nullopt, "update_unavailable"}};
    for (const auto& [reason, key] : cases) {
        checker->showUserInitiatedUpdateCheck(replies.cancel());
        checker->showUpdateNotFound({updaterErrorDomain, noUpdateFoundCode, "", reason}, replies.acknowledge());
        EXPECT_EQ(checker->phase(), Phase::message);
        EXPECT_EQ(checker->messageKey(), key);
        // A finished check has nothing to cancel, though the reply was given at the start of this
        // round.
        EXPECT_FALSE(checker->hasCancellation());
        checker->acknowledge();
    }
    // One acknowledgement for each of the five cases, since the same Replies serves the whole
    // loop.
    EXPECT_EQ(replies.acknowledgements, 5);
}

TEST_F(UpdatePhases, ReleaseNotesFollowTheLanguageAtEachReading) {
    AppcastItem item = offered();
    item.properties["mirelo:releaseNotes-ja"] = "日本語のノート";
    item.properties["mirelo:releaseNotes-en"] = "English notes";
    item.properties["mirelo:releaseNotes-fr"] = "ignoré";
    checker->showUpdateFound(item, {}, replies.choice());
    EXPECT_EQ(checker->releaseNotes(), "English notes");
    // The language changes with no new report to the checker, so the notes have to be chosen when
    // they are read, not when the offer arrives.
    preferences->setLanguage(AppLanguage::japanese);
    EXPECT_EQ(checker->releaseNotes(), "日本語のノート");
    preferences->setLanguage(AppLanguage::simplifiedChinese);
    // There are no notes for this language among the properties, so the English ones are used.
    EXPECT_EQ(checker->releaseNotes(), "English notes");

    // Neither: the description, then downloaded notes when valid UTF-8.
    checker->showUpdateFound(offered(), {}, replies.choice());
    EXPECT_EQ(checker->releaseNotes(), "Faster *PNG*.");
    const std::string downloaded = "Notes — downloaded";
    checker->showUpdateReleaseNotes(std::vector<std::uint8_t>(downloaded.begin(), downloaded.end()));
    EXPECT_EQ(checker->releaseNotes(), downloaded);
    // 0xff never occurs in UTF-8. The invalid notes come out empty; neither the earlier download
    // nor the description returns in their place.
    checker->showUpdateReleaseNotes({0xff, 0xfe, 0x41});
    EXPECT_EQ(checker->releaseNotes(), "");
}

TEST_F(UpdatePhases, ReleaseNotesUseTheCheckLanguageOnceThePreferencesAreGone) {
    preferences->setLanguage(AppLanguage::japanese);
    // Ends the check begun in SetUp, so that the next one starts with Japanese already set.
    checker->dismissUpdateInstallation();
    checker->check(preferences);
    AppcastItem item = offered();
    item.properties["mirelo:releaseNotes-ja"] = "日本語";
    checker->showUpdateFound(item, {}, replies.choice());
    // Gives up the test's own pointer after the offer has arrived. The notes must still come out
    // in Japanese, the language in force at the second check.
    preferences.reset();
    EXPECT_EQ(checker->releaseNotes(), "日本語");
}

TEST_F(UpdatePhases, DownloadProgressAccounting) {
    checker->showDownloadInitiated(replies.cancel());
    EXPECT_FALSE(checker->progress());
    checker->showDownloadDidReceiveDataOfLength(100);
    EXPECT_FALSE(checker->progress()) << "no length known: indeterminate";
    checker->showDownloadDidReceiveExpectedContentLength(1000);
    checker->showDownloadDidReceiveDataOfLength(326);
    // The 100 bytes that came before the length was known still count: (100 + 326) / 1000 is
    // 0.426.
    EXPECT_DOUBLE_EQ(*checker->progress(), 0.426);
    checker->showDownloadDidReceiveDataOfLength(5000);
    // 5426 bytes against 1000 would be 5.426, so the fraction is capped.
    EXPECT_DOUBLE_EQ(*checker->progress(), 1.0) << "more than expected stays at 1";
    // An expected length of 0 means no fraction can be formed, and progress goes back to
    // indeterminate.
    checker->showDownloadDidReceiveExpectedContentLength(0);
    checker->showDownloadDidReceiveDataOfLength(1);
    EXPECT_FALSE(checker->progress());
    // A new download starts from nothing.
    checker->showDownloadInitiated(replies.cancel());
    checker->showDownloadDidReceiveExpectedContentLength(10);
    checker->showDownloadDidReceiveDataOfLength(5);
    // 5 of 10 is 0.5. Had the earlier bytes been carried over, the result would be capped at 1.
    EXPECT_DOUBLE_EQ(*checker->progress(), 0.5);
}

TEST(UpdatePhasesWithoutPreferences, ReportsChangeThePhaseButShowNoWindow) {
    CheckerFixture fixture;
    auto checker = fixture.make();
    // No check was made first, so the checker has no preferences. It still follows the report into
    // the checking phase, but the window is not even created.
    checker->showUserInitiatedUpdateCheck([] {});
    EXPECT_EQ(checker->phase(), Phase::checking);
    EXPECT_EQ(fixture.window->made, 0);
}

}  // namespace
}  // namespace mirelo::update
