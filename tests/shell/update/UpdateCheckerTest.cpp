// The update driver headless: badge, signing key, probe schedule, user checks, source test, comparator.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "FakeUpdater.h"
#include "mirelo/update/VersionComparator.h"

namespace mirelo::update {
namespace {

using testing::CheckerFixture;
using Phase = UpdateChecker::Phase;

// Builds the text a stored badge has. The JSON object keeps its keys sorted and the compact form
// has no spaces, so the result can be compared with the stored string directly. Without a system
// the key is left out altogether.
std::string badge(const std::string& build, const std::string& version, const std::optional<std::string>& system) {
    QJsonObject object{{"build", QString::fromStdString(build)}, {"version", QString::fromStdString(version)}};
    if (system) object.insert("system", QString::fromStdString(*system));
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A stored badge is judged while the checker is being made, against the running build and system.
// One that fails is removed from the store and not merely ignored.
TEST(UpdateBadge, StaysOnlyWhenNewerAndFromThisSystem) {
    const std::string system = CheckerFixture().system;
    struct Case {
        const char* name;
        // Holds any value the store can take, so the rows can also put something there that is not
        // a badge or not even a string.
        platform::DefaultsValue stored;
        bool kept;
    };
    // All rows are read by a running build 100. The rows with another system, no system or a
    // number for the build would count as newer at 120, so something other than the comparison
    // must reject them.
    const Case cases[] = {
        {"newer build, same system", badge("120", "1.2.0", system), true},
        {"same build", badge("100", "1.0.0", system), false},
        {"older build", badge("90", "0.9.0", system), false},
        {"other system", badge("120", "1.2.0", std::string("Debian 11")), false},
        {"no system", badge("120", "1.2.0", std::nullopt), false},
        {"non-string value", std::string(R"({"build":120,"version":"1.2.0","system":")") + system + "\"}", false},
        {"not a dictionary", std::string("1.2.0"), false},
        {"not a string", std::int64_t{120}, false},
    };
    for (const auto& c : cases) {
        CheckerFixture fixture;
        // Must be in the store before the checker is made, as that is when it is read.
        fixture.defaults.set("availableUpdateBadge", c.stored);
        // This key and the next are expected to be gone afterwards in every row, whether the badge
        // is kept or not.
        fixture.defaults.set("SUSkippedVersion", std::string("110"));
        fixture.defaults.set("skippedUpdateBadgeBuild", std::string("110"));
        auto checker = fixture.make("100");
        EXPECT_EQ(checker->availableVersion(), c.kept ? "1.2.0" : "") << c.name;
        EXPECT_EQ(fixture.defaults.object("availableUpdateBadge").has_value(), c.kept) << c.name;
        EXPECT_FALSE(fixture.defaults.object("SUSkippedVersion")) << c.name;
        EXPECT_FALSE(fixture.defaults.object("skippedUpdateBadgeBuild")) << c.name;
    }
}

TEST(UpdateBadge, WrittenWhenFoundAndRemovedWhenNoneOrInstalled) {
    CheckerFixture fixture;
    auto checker = fixture.make();
    AppcastItem item{.versionString = "130", .displayVersionString = "1.3.0"};
    // Called directly in the updater's place; no updater has to run for the badge to be written.
    checker->didFindValidUpdate(item);
    EXPECT_EQ(checker->availableVersion(), "1.3.0");
    EXPECT_EQ(fixture.defaults.string("availableUpdateBadge"), badge("130", "1.3.0", fixture.system));
    // The next launch keeps it.
    EXPECT_EQ(fixture.make()->availableVersion(), "1.3.0");

    // An answer of "no update" takes the badge away both from the checker and from the store, so
    // the next launch does not bring it back.
    checker->didNotFindUpdate({updaterErrorDomain, noUpdateFoundCode, "", 1});
    EXPECT_EQ(checker->availableVersion(), "");
    EXPECT_FALSE(fixture.defaults.object("availableUpdateBadge"));

    // Puts the badge back, so that the installation step has something to remove.
    checker->didFindValidUpdate(item);
    checker->showUpdateInstalledAndRelaunched(true, [] {});
    EXPECT_EQ(checker->availableVersion(), "");
    EXPECT_FALSE(fixture.defaults.object("availableUpdateBadge"));
}

// Base64 text of 44 characters holds 33 bytes without padding, 32 with one "=" and 31 with two.
// The length of the text therefore does not decide; the decoded length does, and stray characters
// or line breaks are refused.
TEST(UpdateSigningKey, OnlyThirtyTwoBytesOfStrictBase64Count) {
    struct Case {
        const char* name;
        std::optional<std::string> key;
        bool configured;
    };
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"not base64", std::string("not a key!"), false},
        {"line break", std::string("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\nAAAAAAAAAAA="), false},
        {"31 bytes", std::string("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="), false},
        {"33 bytes", std::string("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), false},
        {"32 bytes", std::string(testing::validKey), true},
    };
    for (const auto& c : cases) {
        auto settings = CheckerFixture::defaultSettings();
        settings.publicKey = c.key;
        CheckerFixture fixture(settings);
        auto checker = fixture.make();
        auto preferences = fixture.preferences();

        checker->startMonitoring(preferences);  // a silent probe
        // A key that does not count prevents the probe, and because nobody asked for it no window
        // appears either.
        EXPECT_EQ(fixture.updater->probes, c.configured ? 1 : 0) << c.name;
        EXPECT_EQ(fixture.window->presented, 0) << c.name;
        if (!c.configured) {
            // Without a usable key the next try is set 900 seconds ahead, the same delay as after
            // a failed probe.
            EXPECT_EQ(checker->nextBackgroundCheck(), fixture.now.addSecs(900)) << c.name;
        }

        // Ends the probe of the configured row. Otherwise the user's check below would wait for it
        // instead of reaching the updater.
        checker->didFinishUpdateCycle(UpdateCheckKind::updateInformation, std::nullopt);
        checker->check(preferences);
        if (c.configured) {
            EXPECT_EQ(fixture.updater->userChecks, 1) << c.name;
        } else {
            EXPECT_EQ(checker->phase(), Phase::message) << c.name;
            EXPECT_EQ(checker->messageKey(), "update_not_configured") << c.name;
            EXPECT_EQ(checker->errorDetail(), "") << c.name;
            EXPECT_EQ(fixture.window->presented, 1) << c.name;
            // The key is judged before an updater is made, so none exists in these rows.
            EXPECT_EQ(fixture.updater->made, 0) << c.name;
        }
    }
}

// The same failure is silent for the background probe and shown as a message for the user's check.
TEST(UpdateStart, AFailedStartIsShownOnlyToTheUserAndTriedAgain) {
    CheckerFixture fixture;
    // Lives in the shared record, so every updater made from now on fails to start until the test
    // clears it.
    fixture.updater->startError = UpdateError{updaterErrorDomain, 9, "The feed address is not secure.", {}};
    auto checker = fixture.make();
    auto preferences = fixture.preferences();
    checker->startMonitoring(preferences);
    EXPECT_EQ(fixture.window->presented, 0);
    EXPECT_EQ(checker->nextBackgroundCheck(), fixture.now.addSecs(900));

    checker->check(preferences);
    EXPECT_EQ(checker->phase(), Phase::message);
    EXPECT_EQ(checker->messageKey(), "update_check_failed");
    EXPECT_EQ(checker->errorDetail(), "The feed address is not secure.");
    // One was made for the probe and one for the user's check: an updater that failed to start is
    // not used again.
    EXPECT_EQ(fixture.updater->made, 2);  // dropped and made anew

    checker->acknowledge();
    // The next updater made will start, which shows that an earlier failure is not remembered.
    fixture.updater->startError.reset();
    checker->check(preferences);
    EXPECT_EQ(fixture.updater->made, 3);
    EXPECT_EQ(fixture.updater->userChecks, 1);
    EXPECT_EQ(checker->errorDetail(), "");  // a new check clears the old detail
}

TEST(UpdateSchedule, DueRuleAndEndOfCycleDelays) {
    CheckerFixture fixture;
    auto checker = fixture.make();
    auto preferences = fixture.preferences();

    checker->checkInBackground(fixture.now);
    EXPECT_EQ(fixture.updater->probes, 0) << "no preferences store yet: no probes";

    checker->startMonitoring(preferences);
    checker->startMonitoring(preferences);  // the main window shown again: a probe is tried, not started twice
    EXPECT_EQ(fixture.updater->probes, 1);
    EXPECT_TRUE(checker->probing());
    // The clock has not moved and a probe is running, so another must not be due.
    EXPECT_FALSE(checker->backgroundCheckIsDue(fixture.now));

    struct Case {
        const char* name;
        std::optional<UpdateError> error;
        // Seconds from the end of the cycle to the next probe: 21600 is six hours, 900 a quarter
        // of an hour.
        qint64 delay;
    };
    // "No update found" counts as a good answer and gets the long delay, but only with the
    // updater's own error domain. The same number from another domain is an ordinary error and
    // gets the short one.
    const Case cases[] = {
        {"no error", std::nullopt, 21600},
        {"no update found", UpdateError{updaterErrorDomain, noUpdateFoundCode, "", 1}, 21600},
        {"other error", UpdateError{updaterErrorDomain, feedFailedCode, "", {}}, 900},
        {"1001 of another domain", UpdateError{updatesErrorDomain, noUpdateFoundCode, "", {}}, 900},
    };
    for (const auto& c : cases) {
        // The clock stands still through the loop, so each row sets the next time anew from the
        // same moment and the rows do not affect one another.
        checker->didFinishUpdateCycle(UpdateCheckKind::updateInformation, c.error);
        EXPECT_FALSE(checker->probing()) << c.name;
        EXPECT_EQ(checker->nextBackgroundCheck(), fixture.now.addSecs(c.delay)) << c.name;
        // Pins the boundary: for 21600 the probe is not due after 21599 seconds and is due at
        // exactly 21600.
        EXPECT_FALSE(checker->backgroundCheckIsDue(fixture.now.addSecs(c.delay - 1))) << c.name;
        EXPECT_TRUE(checker->backgroundCheckIsDue(fixture.now.addSecs(c.delay))) << c.name;
    }

    // Not due while the framework is busy, or while the window shows anything.
    fixture.updater->sessionInProgress = true;
    // 30000 seconds is past the longest delay, so the time alone would allow a probe and the
    // running session is what holds it back.
    EXPECT_FALSE(checker->backgroundCheckIsDue(fixture.now.addSecs(30000)));
    fixture.updater->sessionInProgress = false;
    checker->showUserInitiatedUpdateCheck([] {});
    EXPECT_FALSE(checker->backgroundCheckIsDue(fixture.now.addSecs(30000)));
    // Returns the checker to idle, as an open window would also block the probe below.
    checker->dismissUpdateInstallation();

    // The end of a user check's cycle leaves a running probe's flag alone.
    fixture.now = fixture.now.addSecs(30000);
    // The clock is now past every delay set above, so this starts a real probe whose flag the next
    // lines watch.
    checker->checkInBackground(fixture.now);
    EXPECT_TRUE(checker->probing());
    // Only the kind of the cycle differs from the calls in the loop, which did clear the flag.
    checker->didFinishUpdateCycle(UpdateCheckKind::userInitiated, std::nullopt);
    EXPECT_TRUE(checker->probing());
}

// One updater session can run at a time, so a user's check made during a probe is remembered and
// run when the probe's cycle ends.
TEST(UpdateUserCheck, WaitsForARunningProbeAndCanBeCancelled) {
    CheckerFixture fixture;
    auto checker = fixture.make();
    auto preferences = fixture.preferences();
    checker->startMonitoring(preferences);
    ASSERT_TRUE(checker->probing());

    checker->check(preferences);
    // The window already shows a check in progress, although the updater has not been asked yet;
    // the count of 0 below confirms it.
    EXPECT_EQ(checker->phase(), Phase::checking);
    EXPECT_TRUE(checker->hasCancellation());
    EXPECT_TRUE(checker->pendingManualCheck());
    EXPECT_EQ(fixture.window->presented, 1);
    EXPECT_EQ(fixture.updater->userChecks, 0);

    // The probe's cycle ends: the user's check runs.
    checker->didFinishUpdateCycle(UpdateCheckKind::updateInformation, std::nullopt);
    EXPECT_FALSE(checker->pendingManualCheck());
    EXPECT_FALSE(checker->hasCancellation());
    EXPECT_EQ(fixture.updater->userChecks, 1);

    // Cancelling a waiting check clears the wait and hides the window.
    checker->showUserInitiatedUpdateCheck([] {});
    checker->dismissUpdateInstallation();
    // The last probe ended without error, so exactly 21600 seconds later the next one is due and
    // can start.
    fixture.now = fixture.now.addSecs(21600);
    checker->checkInBackground(fixture.now);
    checker->check(preferences);
    ASSERT_TRUE(checker->pendingManualCheck());
    checker->cancel();
    EXPECT_FALSE(checker->pendingManualCheck());
    EXPECT_EQ(checker->phase(), Phase::idle);
    EXPECT_FALSE(fixture.window->shown);
    // The probe ends after the cancellation. The count stays at 1, so the cancelled check is not
    // run late.
    checker->didFinishUpdateCycle(UpdateCheckKind::updateInformation, std::nullopt);
    EXPECT_EQ(fixture.updater->userChecks, 1);
}

TEST(UpdateUserCheck, WhileAnOfferIsShownOnlyBringsTheWindowForward) {
    CheckerFixture fixture;
    auto checker = fixture.make();
    auto preferences = fixture.preferences();
    checker->check(preferences);
    checker->showUpdateFound({.versionString = "120", .displayVersionString = "1.2.0"}, {}, [](UserUpdateChoice) {});
    // Taken as a starting value, because the calls before may already have presented the window;
    // only the one more after the second check matters.
    const int shown = fixture.window->presented;
    checker->check(preferences);
    EXPECT_EQ(fixture.window->presented, shown + 1);
    EXPECT_EQ(checker->newVersion(), "1.2.0");
    // The second request did not reach the updater, and the offer with its version is still there.
    EXPECT_EQ(fixture.updater->userChecks, 1);
}

TEST(UpdateUserCheck, AWaitingCheckIsNotRerunOnceThePreferencesAreGone) {
    CheckerFixture fixture;
    auto checker = fixture.make();
    auto preferences = fixture.preferences();
    checker->startMonitoring(preferences);
    checker->check(preferences);
    // Drops the test's pointer. The check that waits can run only with preferences that still
    // exist, so the checker must not keep them alive itself.
    preferences.reset();
    checker->didFinishUpdateCycle(UpdateCheckKind::updateInformation, std::nullopt);
    // The wait is not cleared either; the end of the cycle simply starts nothing.
    EXPECT_TRUE(checker->pendingManualCheck());
    EXPECT_EQ(fixture.updater->userChecks, 0);
}

TEST(UpdateSource, HttpsOnTheProductHostOnly) {
    struct Case {
        const char* url;
        bool informationOnly;
        bool passes;
    };
    // The host must match as a whole: letter case and port make no difference, while a subdomain
    // or a longer name that merely begins with the host is refused. An empty URL has neither
    // scheme nor host and fails as well.
    const Case cases[] = {
        {"https://mirelo.app/download/Mirelo-1.2.0.tar.gz", false, true},
        {"https://MIRELO.APP/download/Mirelo-1.2.0.tar.gz", false, true},
        {"https://mirelo.app:8443/download/Mirelo.tar.gz", false, true},
        {"https://mirelo.app/releases/1.2.0", true, true},
        {"HTTPS://mirelo.app/a.tar.gz", false, true},  // a URL's scheme is lower case once parsed
        {"http://mirelo.app/a.tar.gz", false, false},
        {"https://example.com/a.tar.gz", false, false},
        {"https://downloads.mirelo.app/a.tar.gz", false, false},
        {"https://mirelo.app.example.com/a.tar.gz", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        AppcastItem item;
        // Decides which URL is judged: the information page when set, the download otherwise.
        item.informationOnly = c.informationOnly;
        (c.informationOnly ? item.infoURL : item.fileURL) = QUrl(QString::fromUtf8(c.url));
        // The other URL is always valid, so only the one that counts decides.
        (c.informationOnly ? item.fileURL : item.infoURL) = QUrl("https://mirelo.app/x");
        const auto error = testUpdateSource(item, std::string("mirelo.app"), "refused");
        EXPECT_EQ(!error, c.passes) << c.url;
        if (error) {
            EXPECT_EQ(error->domain, "Mirelo.Updates");
            EXPECT_EQ(error->code, 1);
            EXPECT_EQ(error->description, "refused");
        }
    }
}

// The checker has no preferences until monitoring starts, so the first refusal falls back to a
// fixed English text and the second uses the translated one.
TEST(UpdateSource, RefusalTextComesFromThePreferences) {
    CheckerFixture fixture;
    auto checker = fixture.make();
    const AppcastItem item{.fileURL = QUrl("http://mirelo.app/a.tar.gz")};
    EXPECT_EQ(checker->shouldProceedWithUpdate(item, UpdateCheckKind::userInitiated)->description, "Invalid update source");
    auto preferences = fixture.preferences();
    checker->startMonitoring(preferences);
    const auto error = checker->shouldProceedWithUpdate(item, UpdateCheckKind::userInitiated);
    EXPECT_EQ(error->description, preferences->text("update_invalid_source"));
    // Guards against a lookup that hands back the key itself, which would satisfy the comparison
    // above.
    EXPECT_NE(error->description, "update_invalid_source");
}

TEST(UpdateFeed, FeedUrlIsHttpsOnTheHostWithTheFixedPath) {
    CheckerFixture fixture;
    EXPECT_EQ(fixture.make()->feedURLString(), "https://mirelo.app/updates/appcast.xml");
}

TEST(UpdateVersion, ABuildWithoutAVersionShowsDevelopment) {
    auto settings = CheckerFixture::defaultSettings();
    // Without a short version there is nothing to show but the fallback word; the last line checks
    // the ordinary case beside it.
    settings.shortVersion.reset();
    CheckerFixture fixture(settings);
    EXPECT_EQ(fixture.make()->currentVersion(), "Development");
    EXPECT_EQ(CheckerFixture().make()->currentVersion(), "1.0.0");
}

TEST(VersionComparator, OrdersBuildsAsPeopleRead) {
    struct Case {
        const char* a;
        const char* b;
        // The sign of the result: 1 when a is newer, -1 when b is, 0 when they are equal.
        int order;
    };
    // Parts are compared as numbers, so 1.10 is above 1.9 because 10 is above 9, and 0100 equals
    // 100. Letters after a number mark a version before the release: 2.0b1 is below 2.0.
    const Case cases[] = {
        {"2", "1", 1},        {"10", "9", 1},          {"1.10", "1.9", 1},      {"1.0.1", "1.0", 1},
        {"1.0", "1.0", 0},    {"2.0b1", "2.0", -1},    {"2.0", "2.0rc1", 1},    {"2.0b2", "2.0b1", 1},
        {"1.2.0", "1.10", -1}, {"0100", "100", 0},     {"120", "100", 1},       {"1.0.0", "1.0.0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the two must turn the sign around, so each row also checks the opposite
        // direction; for equal versions it stays 0.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace mirelo::update
