// The watch list without a window: each rule's status and row, the footer, and what the controls call.
#include "mirelo/ui/watch/WatchListPresenter.h"

#include <gtest/gtest.h>

#include "FakeWatchActions.h"
#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"

namespace mirelo::ui::watch {
namespace {

using Status = app::ImageJob::Status;

// Checks how the watch list turns plain facts into texts and switches, and how its controls turn
// into actions. The fixture holds the document, the error, ready and resume marks and the jobs; a
// test fills these in, then asks for one rule's status or for the whole content. The marks are
// keyed by rule id, so a rule must exist before it can be marked. Control tests need no fixture:
// they press buttons on a presenter and read the recorded calls.
struct ListFixture {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    PresetDocument document = PresetDocument{};
    std::map<Uuid, std::string> errors;
    std::set<Uuid> ready;
    std::set<Uuid> needsResume;
    std::vector<app::ImageJob> jobs;

    ListFixture() { preferences.setLanguage(AppLanguage::english); }
    // Assembled on each call, so marks and jobs set beforehand are included. Set them first, then
    // ask for the content.
    WatchFacts facts() const { return {document, errors, ready, needsResume, jobs}; }
    // The returned reference points into the watches vector, and adding another rule may
    // invalidate it. Tests with several rules copy the result or use it within the same statement.
    WatchRule& addRule(const std::string& path) {
        WatchRule rule;
        rule.folderPath = path;
        rule.presetID = Preset::baseID;
        document.watches.push_back(rule);
        return document.watches.back();
    }
    // The job belongs to the rule only through watchID, which is what the completed count goes by.
    void addJob(const WatchRule& rule, Status status) {
        app::ImageJob job;
        job.watchID = rule.id;
        job.status = status;
        jobs.push_back(job);
    }
    WatchListContent content() const { return watchListContent(facts(), preferences); }
};

TEST(WatchListStatus, TheFirstTestThatHoldsNamesTheStatus) {
    struct Case {
        const char* name;
        bool enabled, error, resume, processing, ready;
        const char* key;
    };
    // The rows fix the order of precedence. An error wins over being off and over a resume; being
    // off wins over a running job; a running job and a resume each win over ready. In the fifth
    // row there is no error and the rule is off, so the answer is "queue_paused" although a job
    // runs and the rule is ready.
    const Case cases[] = {
        {"new rule", true, false, false, false, false, "watch_preparing"},
        {"scanned", true, false, false, false, true, "watch_active"},
        {"ready with a job running", true, false, false, true, true, "processing_now"},
        {"waiting for a resume after a restart", true, false, true, false, true, "queue_paused"},
        {"switched off, its jobs still running", false, false, false, true, true, "queue_paused"},
        {"an error beats being off", false, true, false, false, false, "watch_needs_attention"},
        {"an error beats a resume", true, true, true, false, false, "watch_needs_attention"},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps one row's marks out of the next.
        ListFixture list;
        WatchRule& rule = list.addRule("/photos");
        rule.enabled = c.enabled;
        if (c.error) list.errors[rule.id] = "watch_source_unavailable";
        if (c.resume) list.needsResume.insert(rule.id);
        if (c.ready) list.ready.insert(rule.id);
        if (c.processing) list.addJob(rule, Status::processing);
        EXPECT_EQ(watchStatusKey(rule, list.facts()), c.key) << c.name;
    }
}

TEST(WatchListRows, EachStateShowsItsStatusSwitchAndLines) {
    ListFixture list;
    // The trailing slash is deliberate: the folder name drops it, while the switch name repeats
    // the path as stored.
    const WatchRule active = list.addRule("/home/ana/Photos/");
    const WatchRule paused = list.addRule("/home/ana/Scans");
    const WatchRule failing = list.addRule("/media/card");
    // The paused rule is marked ready as well, so its colour and its status text come from
    // different facts.
    list.ready = {active.id, paused.id};
    list.needsResume = {paused.id};
    list.errors[failing.id] = "watch_source_unavailable";

    const WatchListContent content = list.content();
    ASSERT_EQ(content.rows.size(), 3u);
    const auto& first = content.rows[0];
    EXPECT_EQ(first.folderName, "Photos");
    EXPECT_EQ(first.status, "Watching");
    EXPECT_TRUE(first.statusIsSuccess);
    EXPECT_TRUE(first.switchOn);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.switchName, "Watch /home/ana/Photos/");

    // Paused after a restart: off, but still green because its last scan succeeded.
    const auto& second = content.rows[1];
    EXPECT_EQ(second.status, list.preferences.text("queue_paused"));
    EXPECT_TRUE(second.statusIsSuccess);
    EXPECT_FALSE(second.switchOn);

    const auto& third = content.rows[2];
    EXPECT_EQ(third.status, list.preferences.text("watch_needs_attention"));
    EXPECT_FALSE(third.statusIsSuccess);
    // All three rules were added the same way and the first shows its switch on. The other two are
    // off because of the resume mark and the error, not because the stored rule was disabled.
    EXPECT_FALSE(third.switchOn);
    EXPECT_EQ(third.error, list.preferences.text("watch_source_unavailable"));

    // Every row but the last has a divider below it.
    EXPECT_TRUE(first.divider);
    EXPECT_TRUE(second.divider);
    EXPECT_FALSE(third.divider);
    // The footer counts ready marks, not rules.
    EXPECT_EQ(content.footerCount, list.preferences.countText("folders_watching", 2));
}

TEST(WatchListRows, PresetLinesAndCompletedCount) {
    ListFixture list;
    Preset named = list.document.presets.front();
    // Each copied preset needs an id of its own, otherwise the rules below could not tell it from
    // the one it was copied from.
    named.id = Uuid::random();
    named.name = "Web";
    Preset unnamed = named;
    unnamed.id = Uuid::random();
    unnamed.name = "";
    list.document.presets.push_back(named);
    list.document.presets.push_back(unnamed);
    const WatchRule base = list.addRule("/a");
    list.addRule("/b").presetID = named.id;
    list.addRule("/c").presetID = unnamed.id;
    list.addRule("/d").presetID = Uuid::random();
    // Seven jobs go to the first rule, but only the two completed ones count. Partial, failed,
    // skipped, cancelled and processing jobs are left out, so the row says 2.
    for (Status status : {Status::completed, Status::completed, Status::partial, Status::failed, Status::skipped,
                          Status::cancelled, Status::processing})
        list.addJob(base, status);
    // This completed job is never given the id of a rule, so it must not raise any row's count.
    app::ImageJob other;
    other.status = Status::completed;
    list.jobs.push_back(other);

    const WatchListContent content = list.content();
    const std::string defaultName = list.preferences.text("default_preset");
    EXPECT_EQ(content.rows[0].presetLabel, defaultName);
    EXPECT_EQ(content.rows[0].presetSummary, list.preferences.summary(list.document.presets.front()));
    EXPECT_EQ(content.rows[1].presetLabel, "Web");
    // A preset with an empty name is labelled like the default one.
    EXPECT_EQ(content.rows[2].presetLabel, defaultName);
    // The fourth rule names a preset that the document does not hold, so both its label and its
    // summary become a dash.
    EXPECT_EQ(content.rows[3].presetLabel, "\u2014");
    EXPECT_EQ(content.rows[3].presetSummary, "\u2014");
    EXPECT_EQ(content.rows[0].completed, list.preferences.countText("completed_count", 2));
    EXPECT_EQ(content.rows[1].completed, list.preferences.countText("completed_count", 0));

    // A single rule has no divider.
    ListFixture single;
    single.addRule("/only");
    EXPECT_FALSE(single.content().rows.front().divider);
}

TEST(WatchListControls, EachControlCallsItsOperation) {
    testing::FakeWatchActions actions;
    WatchListPresenter presenter(actions);
    WatchRule first;
    first.folderPath = "/first";
    WatchRule second;
    second.folderPath = "/second";

    presenter.addFolder();
    presenter.press(first, WatchRowControl::edit);
    presenter.press(second, WatchRowControl::restoreFolder);
    presenter.press(first, WatchRowControl::reveal);
    presenter.press(first, WatchRowControl::retry);
    presenter.setSwitch(second, true);
    presenter.setSwitch(first, false);
    // The first entry ends in a space because no folder is passed when adding. Restoring a folder
    // opens the editor just as editing does, so both record "edit".
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"begin ", "edit /first", "edit /second", "reveal /first",
                                                       "retry /first", "on /second", "off /first"}));

    // Removal waits for a yes, and removes exactly the rule whose control was pressed.
    actions.calls.clear();
    // Pressing remove only remembers the rule's id. Nothing is called until the removal is
    // confirmed, and dismissing it forgets the id.
    presenter.press(first, WatchRowControl::remove);
    EXPECT_EQ(presenter.removing(), first.id);
    presenter.dismissRemoval();
    EXPECT_FALSE(presenter.removing());
    presenter.press(second, WatchRowControl::remove);
    presenter.confirmRemoval();
    EXPECT_FALSE(presenter.removing());
    // The first confirmation cleared the pending id, so this second one does nothing. The list
    // therefore holds a single removal, for the second rule, and none for the dismissed first.
    presenter.confirmRemoval();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"remove " + second.id.string()}));
}

TEST(WatchListRows, FolderNameIsTheLastComponent) {
    EXPECT_EQ(folderName("/home/ana/Photos"), "Photos");
    // All trailing slashes are skipped before the last component is taken. A bare root has no
    // component left and stays "/", and an empty path stays empty.
    EXPECT_EQ(folderName("/home/ana/Photos//"), "Photos");
    EXPECT_EQ(folderName("/"), "/");
    EXPECT_EQ(folderName(""), "");
}

}  // namespace
}  // namespace mirelo::ui::watch
