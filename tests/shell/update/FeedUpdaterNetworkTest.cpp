// The feed updater against a local HTTPS server: a signed newer build installs and relaunches; every
// unsafe or wrong offer is refused with nothing installed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "TempDir.h"
#include "TestServer.h"
#include "UpdateFixtures.h"
#include "mirelo/update/FeedUpdater.h"
#include "mirelo/update/UpdateChecker.h"

namespace mirelo::update {
namespace {

using mirelo::testing::TempDir;
using testing::Response;
using testing::SigningKey;
using testing::TestServer;

// Answers every offer with "install", acknowledges every message, and records what it was told.
class RecordingDriver : public UserDriver, public UpdaterDelegate {
public:
    // Handed out by feedURLString when the updater asks. A new driver has an empty address, so a
    // test must set this before the cycle starts.
    QString feed;
    // The one host an offer may name. The server also answers as localhost, so an enclosure there
    // is reachable and still differs from this value.
    std::string host = "127.0.0.1";
    // The callbacks in the order they came. Tests compare the whole list, so a missing, extra or
    // misplaced step fails them.
    std::vector<std::string> steps;
    std::optional<UpdateError> shownError;
    // Empty before the cycle ends and also after a cycle without error, so it means something only
    // once finished is true.
    std::optional<UpdateError> cycleError;
    bool finished = false;
    const Updater* updater = nullptr;  // when set, its session is read as the cycle ends
    // Read inside didFinishUpdateCycle. A test that looked after its event loop returned could not
    // tell whether the session ended before or after the report.
    bool sessionAtFinish = false;
    std::uint64_t expected = 0;
    // The sum of the chunk lengths. It matches the archive size only when the reported lengths add
    // up with no chunk left out or counted twice.
    std::uint64_t received = 0;
    std::vector<double> extraction;

    std::string feedURLString() override { return feed.toStdString(); }
    std::optional<UpdateError> shouldProceedWithUpdate(const AppcastItem& item, UpdateCheckKind) override {
        // An empty result lets the update go on. An error stops it and becomes the cycle's error,
        // which the case with the download on another host expects as code 1.
        return testUpdateSource(item, host, "Invalid update source");
    }
    void didFindValidUpdate(const AppcastItem&) override { steps.push_back("found"); }
    void didNotFindUpdate(const UpdateError&) override { steps.push_back("not found"); }
    // Setting finished is what lets the waiting loops stop; they look at it between rounds of
    // events, after this callback has returned.
    void didFinishUpdateCycle(UpdateCheckKind, const std::optional<UpdateError>& error) override {
        cycleError = error;
        finished = true;
        if (updater) sessionAtFinish = updater->sessionInProgress();
    }

    void showUserInitiatedUpdateCheck(Action) override { steps.push_back("checking"); }
    void showUpdateFound(const AppcastItem&, UserUpdateState, ChoiceReply reply) override {
        steps.push_back("offer");
        // The answer comes from a later turn of the event loop, so the updater has returned from
        // this callback before the choice reaches it. The lambda copies the reply because the
        // parameter is gone by then.
        QTimer::singleShot(0, [reply] { reply(UserUpdateChoice::install); });
    }
    void showUpdateReleaseNotes(const std::vector<std::uint8_t>&) override {}
    void showUpdateReleaseNotesFailedToDownload(const UpdateError&) override {}
    void showUpdateNotFound(const UpdateError&, Action acknowledgement) override {
        steps.push_back("message");
        QTimer::singleShot(0, acknowledgement);
    }
    void showUpdaterError(const UpdateError& error, Action acknowledgement) override {
        steps.push_back("error");
        shownError = error;
        // Without an acknowledgement the driver would leave the message open, so it is posted here
        // as the user's click would be, after the callback has returned.
        QTimer::singleShot(0, acknowledgement);
    }
    void showDownloadInitiated(Action) override { steps.push_back("downloading"); }
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override { expected = length; }
    void showDownloadDidReceiveDataOfLength(std::uint64_t length) override { received += length; }
    void showDownloadDidStartExtractingUpdate() override { steps.push_back("extracting"); }
    void showExtractionReceivedProgress(double progress) override { extraction.push_back(progress); }
    void showReadyToInstallAndRelaunch(ChoiceReply reply) override {
        steps.push_back("ready");
        QTimer::singleShot(0, [reply] { reply(UserUpdateChoice::install); });
    }
    void showInstallingUpdate(bool, Action) override { steps.push_back("installing"); }
    void showUpdateInstalledAndRelaunched(bool, Action acknowledgement) override {
        steps.push_back("installed");
        // Called directly, unlike the other acknowledgements, so the updater must cope with an
        // answer that arrives while it is still inside its own call.
        acknowledgement();
    }
    void dismissUpdateInstallation() override { steps.push_back("dismissed"); }
    void showUpdateInFocus() override {}
};

// Holds a small installation in a temporary folder, a server that offers an update for it and the
// key that signs the offer. A test publishes an offer, changes what it wants to be different, runs
// a cycle and then reads the driver, the folder and the server's request counts.
class FeedUpdaterNetwork : public ::testing::Test {
public:  // the refusal cases arrange the fixture through lambdas
    void SetUp() override {
        folder.write("Mirelo/bin/mirelo", std::string("program 1.0.0"));
        folder.write("Mirelo/mirelo", std::string("launcher 1.0.0"));
        std::filesystem::permissions(folder / "Mirelo/mirelo", std::filesystem::perms::owner_all);
        // Lies beside the installation and not inside it, so replacing the installation cannot
        // remove it. Its existence shows that the relaunched program ran.
        record = folder / "relaunched.txt";
        driver.feed = server.url("/updates/appcast.xml");
        standIn = mirelo::testing::readFile(MIRELO_UPDATE_STANDIN);
        archive = testing::makeInstallationArchive(standIn, "1.2.0");
    }

    // Builds a feed with one item. No signature leaves the attribute out, while an empty string
    // writes an empty attribute. The values go in unescaped, so they must not contain XML markup.
    QByteArray feed(const std::string& build, const QString& fileURL, std::uint64_t length,
                    const std::optional<std::string>& signature) const {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<feed xmlns:mirelo=\"https://mirelo.app/xml/feed\"><item>";
        xml += "<version>" + QByteArray::fromStdString(build) + "</version><displayVersion>1.2.0</displayVersion>";
        xml += "<description>Faster.</description><enclosure url=\"" + fileURL.toUtf8() + "\" length=\"" +
               QByteArray::number(static_cast<qulonglong>(length)) + "\"";
        if (signature) xml += " signature=\"" + QByteArray::fromStdString(*signature) + "\"";
        xml += "/></item></feed>";
        return xml;
    }

    // Publishes the archive under /download/Mirelo.tar.gz with its signature in the feed.
    void publish(const std::string& build = "120", std::optional<std::string> signature = {}) {
        // Signs the archive as it is now, so a test that changes the archive must do so before
        // publishing. An empty string counts as given and stays empty, which is how the missing
        // signature case gets past this line.
        if (!signature) signature = key.sign(archive);
        // The byte array copies the archive, so later changes to the member do not reach what is
        // served.
        server.serve("/download/Mirelo.tar.gz", {200, QByteArray(reinterpret_cast<const char*>(archive.data()),
                                                                 static_cast<qsizetype>(archive.size())), {}});
        // The declared length is the archive's real size. A case that wants a mismatch serves
        // another body afterwards and leaves this number alone.
        server.serve("/updates/appcast.xml",
                     {200, feed(build, server.url("/download/Mirelo.tar.gz"), archive.size(), signature), {}});
    }

    // Describes a running build 100 that trusts the fixture's key and server. Tests take a copy
    // and change single fields, such as the installation or the deadlines.
    FeedUpdaterConfiguration configuration() {
        FeedUpdaterConfiguration c;
        c.currentBuild = "100";
        c.publicKey = key.publicKey();
        c.installation = Installation{folder / "Mirelo", {record.string(), "--relaunched"}};
        c.downloadPage = QUrl(server.url("/download"));
        c.ssl = server.clientConfiguration();
        c.transferTimeoutMilliseconds = 10000;
        // Counts the request to quit instead of obeying it, so the test process lives on to check
        // the result.
        c.terminate = [this] { ++terminations; };
        return c;
    }

    // Runs the event loop until the cycle ends or the time is up.
    void awaitCycleEnd(int milliseconds = 20000) {
        // The server lives in this thread too, so this loop drives both ends of the connection; a
        // blocking wait would stall the transfer. When the time is up the method just returns, and
        // the caller has to check finished.
        QElapsedTimer clock;
        clock.start();
        while (!driver.finished && clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    // Runs a user check to the end of its cycle.
    void runCheck(const FeedUpdaterConfiguration& settings) {
        // The updater lives for this one call, while the driver belongs to the fixture and
        // outlives it, so its records can still be read afterwards.
        FeedUpdater updater(driver, driver, settings);
        ASSERT_EQ(updater.start(), std::nullopt);
        updater.checkForUpdates();
        awaitCycleEnd();
        // A fatal assertion leaves only this helper. The calling test goes on, so it must check
        // what it needs before reading the result.
        ASSERT_TRUE(driver.finished) << "the cycle did not end";
        EXPECT_FALSE(updater.sessionInProgress());
    }
    void runCheck() { runCheck(configuration()); }

    // The relaunched stand-in writes its record on its own time; a test that relaunched waits for it, or
    // the record could land in the folder while the folder is being removed and keep it there.
    std::string awaitRelaunchRecord() {
        QElapsedTimer clock;
        clock.start();
        const std::string expected = record.string() + "\n--relaunched\n";
        std::string text;
        while (clock.elapsed() < 20000) {
            if (std::filesystem::exists(record)) {
                const auto bytes = mirelo::testing::readFile(record);
                text.assign(bytes.begin(), bytes.end());
                if (text == expected) break;
            }
            // A plain sleep is enough here, since the writer is a separate process and needs
            // nothing from this event loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // After the time is up this is whatever was read last, so a failed comparison shows how
        // far the record got.
        return text;
    }

    // Checks that a refusal left no trace: the old launcher is in place, no program was
    // relaunched, quitting was not requested and the working folder is gone.
    void expectNothingInstalled() {
        EXPECT_EQ(mirelo::testing::readFile(folder / "Mirelo/mirelo").size(), std::string("launcher 1.0.0").size());
        EXPECT_FALSE(std::filesystem::exists(record));
        EXPECT_EQ(terminations, 0);
        // No private folder is left beside the installation.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            // Searching backwards from position 0 can match only at the start of the name, so npos
            // means that the name does not begin with the prefix.
            EXPECT_EQ(entry.path().filename().string().rfind(".mirelo-update-", 0), std::string::npos) << entry.path();
        }
    }

    // Declared first and so destroyed last, after the server and the driver are gone.
    TempDir folder;
    TestServer server;
    SigningKey key;
    RecordingDriver driver;
    std::filesystem::path record;
    // Kept apart from the archive so that a case can pack the same program again under another
    // build number.
    Bytes standIn;
    Bytes archive;
    int terminations = 0;
};

TEST_F(FeedUpdaterNetwork, ANewerSignedBuildIsDownloadedVerifiedInstalledAndRelaunched) {
    publish();
    runCheck();
    // Holds the delegate's "found" and the window's steps in one list, which also fixes their
    // order: the delegate hears of the update before the user is asked.
    EXPECT_EQ(driver.steps, (std::vector<std::string>{"checking", "found", "offer", "downloading", "extracting", "ready",
                                                      "installing", "installed"}));
    EXPECT_EQ(driver.cycleError, std::nullopt);
    // The announced length and the sum of the chunks are checked separately, as either could be
    // wrong while the other is right.
    EXPECT_EQ(driver.expected, archive.size());
    EXPECT_EQ(driver.received, archive.size());
    // The number of progress reports is left open; one is enough.
    ASSERT_FALSE(driver.extraction.empty());
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(mirelo::testing::readFile(folder / "Mirelo/mirelo"), standIn);
    // Five bytes is the length of "1.2.0" with no line end. The file sits below share, so this
    // also shows that more than the launcher was replaced.
    EXPECT_EQ(mirelo::testing::readFile(folder / "Mirelo/share/mirelo/version.txt").size(), 5u);

    // The stand-in was started with the argument vector, unchanged by any shell.
    EXPECT_EQ(awaitRelaunchRecord(), record.string() + "\n--relaunched\n");
}

// Each row arranges one wrong offer, runs a full user check and expects its error code with the
// installation untouched. The rows share one fixture, so whatever a row changes must be set again
// before the next.
TEST_F(FeedUpdaterNetwork, RefusalsInstallNothing) {
    struct Case {
        const char* name;
        // Takes the fixture as an argument, so the table can be built from lambdas that capture
        // nothing.
        std::function<void(FeedUpdaterNetwork&)> arrange;
        int code;
    };
    const Case cases[] = {
        {"bad signature", [](FeedUpdaterNetwork& t) { t.publish("120", SigningKey().sign(t.archive)); }, signatureInvalidCode},
        {"missing signature", [](FeedUpdaterNetwork& t) { t.publish("120", std::string()); }, signatureMissingCode},
        {"older version", [](FeedUpdaterNetwork& t) { t.publish("90"); }, noUpdateFoundCode},
        // An older build signed with the trusted key, republished under a higher number.
        {"older signed build offered as newer",
         [](FeedUpdaterNetwork& t) {
             // The feed says 200, above the running 100, and the signature is valid for this
             // archive. Only the build number 90 packed inside can give the offer away.
             t.archive = testing::makeInstallationArchive(t.standIn, "0.9.0", "90");
             t.publish("200");
         },
         notNewerCode},
        {"running build offered as newer",
         [](FeedUpdaterNetwork& t) {
             // The same number as the running build must be refused as well: 100 inside the
             // archive is not newer than 100, whatever the feed says.
             t.archive = testing::makeInstallationArchive(t.standIn, "1.0.0", "100");
             t.publish("200");
         },
         notNewerCode},
        {"build that does not say its number",
         [](FeedUpdaterNetwork& t) {
             // Packs the launcher alone, so no build number can be read from the archive. An
             // unknown number has to count as not newer.
             t.archive = testing::makeArchive({{.path = "mirelo", .contents = std::string(t.standIn.begin(), t.standIn.end()), .mode = 0755}});
             t.publish("200");
         },
         notNewerCode},
        {"redirect to another host",
         [](FeedUpdaterNetwork& t) {
             t.publish();
             // The target is the same server under its other name. The certificate covers
             // localhost too, so the connection itself would succeed and the refusal has to come
             // from the change of host.
             t.server.serve("/moved", {302, "", {{"Location", t.server.url("/updates/appcast.xml", "localhost").toUtf8()}}});
             t.driver.feed = t.server.url("/moved");
         },
         feedFailedCode},
        {"download larger than declared",
         [](FeedUpdaterNetwork& t) {
             t.publish();
             Bytes bigger = t.archive;
             // The feed still declares the original length, and the body is 4096 bytes longer. The
             // expected code is the one for size and not the one for the signature, so the length
             // has to be judged first.
             bigger.resize(bigger.size() + 4096, 0);
             t.server.serve("/download/Mirelo.tar.gz",
                            {200, QByteArray(reinterpret_cast<const char*>(bigger.data()), static_cast<qsizetype>(bigger.size())), {}});
         },
         downloadTooLargeCode},
        {"archive with ..",
         [](FeedUpdaterNetwork& t) {
             // The archive is signed with the right key, so it passes the signature check and the
             // refusal has to come from unpacking.
             t.archive = testing::makeArchive({{.path = "mirelo", .contents = std::string(t.standIn.begin(), t.standIn.end()), .mode = 0755},
                                               {.path = "../escaped", .contents = "x"}});
             t.publish();
         },
         extractionFailedCode},
        {"download on another host",
         [](FeedUpdaterNetwork& t) {
             t.publish();
             // Replaces just the feed. Archive, length and signature are all correct, and the
             // enclosure's host is the single difference from a good offer.
             t.server.serve("/updates/appcast.xml",
                            {200, t.feed("120", t.server.url("/download/Mirelo.tar.gz", "localhost"), t.archive.size(), t.key.sign(t.archive)), {}});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears finished along with the other records. Left true from the row before, it would
        // end the wait at once and the old error would be read again.
        driver = RecordingDriver();
        // Set before the row is arranged, because the redirect row replaces it with its own
        // address.
        driver.feed = server.url("/updates/appcast.xml");
        // Rows before this one may have packed another archive, so each starts from the good one.
        archive = testing::makeInstallationArchive(standIn, "1.2.0");
        c.arrange(*this);
        runCheck();
        ASSERT_TRUE(driver.cycleError.has_value());
        EXPECT_EQ(driver.cycleError->code, c.code);
        expectNothingInstalled();
        // An entry that climbs one level out of a working folder beside the installation would
        // land here.
        EXPECT_FALSE(std::filesystem::exists(folder / "escaped"));
    }
}

TEST_F(FeedUpdaterNetwork, AProbeReportsOnlyToTheDelegate) {
    publish();
    FeedUpdater updater(driver, driver, configuration());
    ASSERT_EQ(updater.start(), std::nullopt);
    updater.checkForUpdateInformation();
    // Holds right after the call, before any event has been processed, so the session has to begin
    // inside the call itself.
    EXPECT_TRUE(updater.sessionInProgress());
    QElapsedTimer clock;
    clock.start();
    while (!driver.finished && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The window's steps, such as "checking" and "offer", are absent: a probe may tell the
    // delegate and must not show anything.
    EXPECT_EQ(driver.steps, std::vector<std::string>{"found"});
    EXPECT_EQ(driver.cycleError, std::nullopt);
    // The probe reads the feed and leaves the archive alone.
    EXPECT_EQ(server.requests("/download/Mirelo.tar.gz"), 0);
    expectNothingInstalled();
}

TEST_F(FeedUpdaterNetwork, AnInstallationThisUserCannotReplaceIsOnlyToldWhereToLook) {
    publish();
    auto c = configuration();
    // No installation means that there is nothing the updater may replace. The offer is still
    // made, and answering "install" ends in a dismissal instead of a download.
    c.installation.reset();
    FeedUpdater updater(driver, driver, c);
    ASSERT_EQ(updater.start(), std::nullopt);
    updater.checkForUpdates();
    QElapsedTimer clock;
    clock.start();
    while (!driver.finished && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(driver.steps, (std::vector<std::string>{"checking", "found", "offer", "dismissed"}));
    EXPECT_EQ(server.requests("/download/Mirelo.tar.gz"), 0);
    expectNothingInstalled();
}

TEST_F(FeedUpdaterNetwork, AnUntrustedCertificateEndsTheCycleWithAnError) {
    publish();
    auto c = configuration();
    c.ssl = QSslConfiguration::defaultConfiguration();  // the system's authorities do not know the test's
    FeedUpdater updater(driver, driver, c);
    ASSERT_EQ(updater.start(), std::nullopt);
    updater.checkForUpdateInformation();
    QElapsedTimer clock;
    clock.start();
    while (!driver.finished && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(driver.finished);
    ASSERT_TRUE(driver.cycleError);
    // The handshake fails before any feed is read, so the cycle reports the same code as for a
    // feed that cannot be fetched.
    EXPECT_EQ(driver.cycleError->code, feedFailedCode);
    EXPECT_FALSE(updater.sessionInProgress());
}

TEST_F(FeedUpdaterNetwork, ARedirectOnTheSameOriginIsFollowed) {
    publish();
    // Scheme, host and port stay the same and only the path changes, in contrast to the refused
    // redirect to localhost.
    server.serve("/moved", {302, "", {{"Location", server.url("/updates/appcast.xml").toUtf8()}}});
    driver.feed = server.url("/moved");
    runCheck();
    EXPECT_EQ(driver.cycleError, std::nullopt);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(awaitRelaunchRecord(), record.string() + "\n--relaunched\n");
}

TEST_F(FeedUpdaterNetwork, AFeedThatNeverAnswersEndsTheProbeWithTheSessionOver) {
    server.serve("/updates/appcast.xml", {.silent = true});
    auto c = configuration();
    // Far below the 10 seconds the loop waits, so it is the updater's time-out that ends the cycle
    // and not the test's patience.
    c.transferTimeoutMilliseconds = 300;
    FeedUpdater updater(driver, driver, c);
    ASSERT_EQ(updater.start(), std::nullopt);
    driver.updater = &updater;
    // Starts as true so that a false afterwards can only come from the reading in the callback.
    driver.sessionAtFinish = true;
    updater.checkForUpdateInformation();
    QElapsedTimer clock;
    clock.start();
    while (!driver.finished && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(driver.finished);
    EXPECT_FALSE(driver.sessionAtFinish) << "the session is over before the cycle-finished report";
    ASSERT_TRUE(driver.cycleError);
    EXPECT_EQ(driver.cycleError->code, feedFailedCode);
}

// A server that sends a byte now and then is never silent long enough for the time-out, so only the deadline
// of the whole transfer ends it: the cycle ends with an error and the next check may start.
TEST_F(FeedUpdaterNetwork, ATricklingServerMeetsTheTransfersDeadline) {
    // The path names the one answer that is slowed down; the other is served at full speed, so the
    // error code tells which transfer met its deadline.
    struct Case {
        const char* name;
        QString path;
        int code;
    };
    const Case cases[] = {{"feed", "/updates/appcast.xml", feedFailedCode},
                          {"download", "/download/Mirelo.tar.gz", downloadFailedCode}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver = RecordingDriver();
        driver.feed = server.url("/updates/appcast.xml");
        // Comes before the slow answer is served, since publishing writes both paths and would
        // overwrite it.
        publish();
        Response trickle{200, c.path == "/download/Mirelo.tar.gz"
                                  ? QByteArray(reinterpret_cast<const char*>(archive.data()), static_cast<qsizetype>(archive.size()))
                                  : feed("120", server.url("/download/Mirelo.tar.gz"), archive.size(), key.sign(archive)),
                         {}};
        // One byte every 100 ms against a deadline of 1500 ms lets about 15 bytes through, far
        // fewer than either body has. The silence between bytes stays well below the 10000 ms
        // time-out.
        trickle.trickleMilliseconds = 100;
        server.serve(c.path, trickle);
        auto settings = configuration();
        settings.feedDeadlineMilliseconds = settings.downloadDeadlineMilliseconds = 1500;
        runCheck(settings);
        ASSERT_TRUE(driver.cycleError);
        EXPECT_EQ(driver.cycleError->code, c.code);
        // The codes are shared with other failures, so the text is what shows that the deadline
        // ended the transfer.
        EXPECT_EQ(driver.cycleError->description, "The transfer took longer than allowed.");
        expectNothingInstalled();
    }
}

}  // namespace
}  // namespace mirelo::update
