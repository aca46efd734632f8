// The pages' presenters: preference keys and coercions, the clipboard rules, the Codex card and the guide.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeCodex.h"
#include "TempDir.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/settings/CliGuide.h"
#include "mirelo/ui/settings/ClipboardSettings.h"
#include "mirelo/ui/settings/CodexCard.h"
#include "mirelo/ui/settings/ProcessingRules.h"
#include "mirelo/ui/settings/SettingsChoices.h"

namespace mirelo::ui::settings {
namespace {

// Drives the settings pages' logic without a window and compares what it returns or stores.
// Preference tests write through one AppPreferences object and read back through another
// UserDefaults opened on the same file, so a value kept only in memory fails. Text tests use this
// bracketing function as the lookup: "[dark]" shows that a key was looked up, while bare text was
// supplied directly. Clipboard tests run over a host that records commits and re-arms, and Codex
// tests walk a card through refresh and connect steps.
std::string bracketed(std::string_view key) { return "[" + std::string(key) + "]"; }

// The folder must be declared before the preferences: members are initialised in declaration
// order, and the preferences' file path is built from the folder. Destruction runs in reverse, so
// the preferences go first.
struct Store {
    mirelo::testing::TempDir dir;
    app::AppPreferences preferences{platform::UserDefaults(dir / "defaults.json")};
    // Opens the file anew on each call. Keeping one reader in the fixture could leave a test
    // comparing against values loaded before its write.
    platform::UserDefaults reread() const { return platform::UserDefaults(dir / "defaults.json"); }
    ProcessingOptions storedOptions() const { return app::AppPreferences(reread()).processingOptions(); }
};

TEST(ProcessingPage, ControlsWriteTheirKeys) {
    Store store;
    setCollision(store.preferences, CollisionPolicy::skip);
    setKeepMetadata(store.preferences, false);
    setAllowUpscale(store.preferences, true);
    setResizeFit(store.preferences, ResizeFit::inside);
    // Each colour part from 0 to 1 is scaled to 255 and rounded to a byte: 0.5 gives 127.5, then
    // 128, or 80 in hex; 0.25 gives 63.75, then 64, or 40; 1.0 gives FF. Truncation would give
    // 7F3FFF instead.
    setMatte(store.preferences, 0.5, 0.25, 1.0);
    const ProcessingOptions stored = store.storedOptions();
    EXPECT_EQ(stored.collision, CollisionPolicy::skip);
    EXPECT_FALSE(stored.keepMetadata);
    EXPECT_TRUE(stored.allowUpscale);
    EXPECT_EQ(stored.resizeFit, ResizeFit::inside);
    EXPECT_EQ(stored.matteHex, "8040FF");
    // The five options above share this one stored object, while the concurrency and the output
    // folder switch below have top-level keys of their own.
    EXPECT_TRUE(store.reread().object("processingOptions").has_value());

    store.preferences.setConcurrency(3);
    EXPECT_EQ(store.reread().integer("concurrency"), 3);
    store.preferences.setOpenOutputFolder(true);
    EXPECT_TRUE(store.reread().boolean("openOutputFolder"));
}

TEST(ProcessingPage, CloseDelayIsRepairedToOne) {
    struct Case {
        std::int64_t entered, stored;
    };
    // Zero and negative entries become 1, and 1 itself is the lowest value kept. The 100000 row
    // shows that a large delay is not clamped. Each row gets a new store, so no result can be left
    // over from the row before.
    for (const Case& c : std::vector<Case>{{0, 1}, {-5, 1}, {1, 1}, {30, 30}, {100000, 100000}}) {
        Store store;
        setCloseDelay(store.preferences, c.entered);
        EXPECT_EQ(store.preferences.quickWindowCloseDelay(), c.stored) << c.entered;
        EXPECT_EQ(store.reread().integer("quickWindowCloseDelay"), c.stored) << c.entered;
    }
}

TEST(ProcessingPage, QuickWindowRowsFollowTheStatusItem) {
    struct Case {
        bool status, enabled, autoClose;
        bool on, switchEnabled, autoEnabled, delayEnabled;
        std::string subtitle;
    };
    // In these rows the switch is usable whenever the status item shows, and on only if the
    // feature is enabled too. The auto-close control needs both, and the delay also needs
    // auto-close. In the third row auto-close is true but the feature is off, so both dependent
    // controls are disabled.
    const std::vector<Case> cases = {
        {true, true, true, true, true, true, true, "quick_window_trigger_note"},
        {true, true, false, true, true, true, false, "quick_window_trigger_note"},
        {true, false, true, false, true, false, false, "quick_window_trigger_note"},
        {false, true, true, false, false, false, false, "quick_window_requires_status"},
    };
    for (const Case& c : cases) {
        const QuickWindowRows rows = quickWindowRows(c.status, c.enabled, c.autoClose);
        EXPECT_EQ(rows.switchOn, c.on);
        EXPECT_EQ(rows.switchEnabled, c.switchEnabled);
        EXPECT_EQ(rows.autoCloseEnabled, c.autoEnabled);
        EXPECT_EQ(rows.delayEnabled, c.delayEnabled);
        EXPECT_EQ(rows.subtitleKey, c.subtitle);
    }
    // Hiding the status item keeps the stored quick-window values.
    Store store;
    store.preferences.setQuickWindowEnabled(true);
    store.preferences.setShowStatusItem(false);
    EXPECT_TRUE(store.reread().boolean("quickWindowEnabled"));
    EXPECT_FALSE(store.reread().boolean("showStatusItem"));
}

TEST(SettingsChoices, TitlesAndStoredValues) {
    const TextLookup text = bracketed;
    EXPECT_EQ(selectedTitle(appearanceOptions(text), std::string("dark")), "[dark]");
    // A value that is not among the options yields an empty title instead of falling back to the
    // first option.
    EXPECT_EQ(selectedTitle(appearanceOptions(text), std::string("sepia")), "");
    // The language's own name comes back without brackets, so it does not pass through the lookup.
    // The system entry below does.
    EXPECT_EQ(selectedTitle(languageOptions(text), AppLanguage::japanese), "日本語");
    EXPECT_EQ(selectedTitle(languageOptions(text), AppLanguage::system), "[system]");
    // Zero is the stored form of "automatic". Four is an offered number and shows as plain digits,
    // while seven is not offered and so has no title.
    EXPECT_EQ(selectedTitle(concurrencyOptions(text), std::int64_t{0}), "[automatic]");
    EXPECT_EQ(selectedTitle(concurrencyOptions(text), std::int64_t{4}), "4");
    EXPECT_EQ(selectedTitle(concurrencyOptions(text), std::int64_t{7}), "");
    EXPECT_EQ(selectedTitle(collisionOptions(text), CollisionPolicy::keepBoth), "[keep_both]");
    std::vector<std::string> fits;
    for (const auto& option : fitOptions(text)) fits.push_back(option.title);
    // Comparing whole vectors fixes the order of the menu as well as its titles.
    EXPECT_EQ(fits, (std::vector<std::string>{"[fit_contain]", "[fit_cover]", "[fit_fill]", "[fit_inside]",
                                              "[fit_outside]"}));

    Store store;
    store.preferences.setAppearance("dark");
    store.preferences.setLanguage(AppLanguage::japanese);
    store.preferences.setNotifyOnComplete(false);
    store.preferences.setPlaySound(true);
    EXPECT_EQ(store.reread().string("appearance"), "dark");
    // The language is stored as its short code, not as the title shown in the menu.
    EXPECT_EQ(store.reread().string("language"), "ja");
    EXPECT_FALSE(store.reread().boolean("notifyOnComplete"));
    EXPECT_TRUE(store.reread().boolean("playSound"));
}

// The host owns the document, and the section under test reads it and changes it through
// commitDocument. The default document must hold at least one preset, because clipboardPreset
// takes the front one without checking.
struct FakeClipboardHost : ClipboardSettingsHost {
    PresetDocument doc;
    std::optional<std::filesystem::path> folder;
    bool failCommit = false;
    int rearms = 0;
    std::vector<PresetDocument> commits;

    const PresetDocument& document() const override { return doc; }
    Preset clipboardPreset() const override { return doc.presets.front(); }
    void commitDocument(const PresetDocument& next) override {
        // Throwing before either assignment means a failed commit leaves both the document and the
        // commit list as they were, as a caller would expect of a failed save.
        if (failCommit) throw std::runtime_error("preset_load_error");
        commits.push_back(next);
        doc = next;
    }
    // The answer ignores the preset and the rule, so a test decides by itself whether a usable
    // folder exists. An empty optional means there is none.
    std::optional<std::filesystem::path> outputDirectory(const Preset&, const ClipboardRule&) const override {
        return folder;
    }
    void rearmWatcher() override { ++rearms; }
    std::string readableError(const std::string& description) const override { return bracketed(description); }
};

// One host and one section serve the whole sequence, so each step starts from the document and
// re-arm count left by the step before. The count runs 0, 1, 1, 1, 2, 3, 4; moving a step changes
// the later expectations.
TEST(ClipboardSettings, SwitchingOnAsksForAFolderOrRearms) {
    FakeClipboardHost host;
    ClipboardSettings section(host);

    // Next to the original without a usable folder: ask, store nothing, no re-arm.
    ClipboardOutcome outcome = section.setEnabled(true);
    EXPECT_TRUE(outcome.askForFolder);
    EXPECT_FALSE(host.doc.clipboard.has_value());
    EXPECT_EQ(host.rearms, 0);

    // The folder chosen from that request stores path, bookmark and enabled at once, then re-arms.
    outcome = section.folderChosen("/tmp/out", Bytes{1, 2}, true);
    EXPECT_FALSE(outcome.message);
    ASSERT_TRUE(host.doc.clipboard);
    EXPECT_TRUE(host.doc.clipboard->enabled);
    EXPECT_EQ(host.doc.clipboard->outputPath, "/tmp/out");
    // A single commit in total also proves that the refused switch-on above wrote nothing.
    EXPECT_EQ(host.commits.size(), 1u);
    EXPECT_EQ(host.rearms, 1);

    // Switching off only commits.
    section.setEnabled(false);
    EXPECT_FALSE(host.doc.clipboard->enabled);
    EXPECT_EQ(host.rearms, 1);

    // The change button stores the folder but neither enables nor re-arms.
    section.folderChosen("/tmp/other", Bytes{3}, false);
    EXPECT_FALSE(host.doc.clipboard->enabled);
    EXPECT_EQ(host.doc.clipboard->outputPath, "/tmp/other");
    EXPECT_EQ(host.rearms, 1);

    // With a usable folder, switching on commits and re-arms; a failed commit still re-arms.
    host.folder = "/tmp/other";
    section.setEnabled(true);
    EXPECT_TRUE(host.doc.clipboard->enabled);
    EXPECT_EQ(host.rearms, 2);
    host.failCommit = true;
    // The flag is cleared directly in the document, bypassing the section, so this adds no commit
    // and no re-arm. Without it the rule would still be on from the previous step, and the last
    // check could not tell a failed switch-on from a successful one.
    host.doc.clipboard->enabled = false;
    outcome = section.setEnabled(true);
    // The exception from the commit does not leave setEnabled. It comes back as the outcome's
    // message, and the brackets show that it went through the host's readableError.
    EXPECT_EQ(outcome.message, "[preset_load_error]");
    EXPECT_FALSE(host.doc.clipboard->enabled);
    EXPECT_EQ(host.rearms, 3);

    // The resume button re-arms.
    section.resume();
    EXPECT_EQ(host.rearms, 4);
    EXPECT_TRUE(showsResume(std::string("clipboard_permission")));
    EXPECT_FALSE(showsResume(std::string("clipboard_output_required")));
    EXPECT_FALSE(showsResume(std::nullopt));
}

// The host still reports no usable folder here, the same condition that made the default preset
// ask for one. With the fixed save mode the rule is enabled and the watcher re-armed anyway, and
// the missing folder shows only in the folder text.
TEST(ClipboardSettings, FixedFolderPresetSwitchesOnUnchecked) {
    FakeClipboardHost host;
    host.doc.presets.front().saveMode = SaveMode::fixed;
    ClipboardSettings section(host);
    EXPECT_FALSE(section.setEnabled(true).askForFolder);
    EXPECT_TRUE(host.doc.clipboard->enabled);
    EXPECT_EQ(host.rearms, 1);
    EXPECT_EQ(section.folderText(bracketed), "[clipboard_output_required]");
}

TEST(ClipboardSettings, ChipsFolderTextAndResult) {
    std::vector<std::string> titles;
    for (ImageFormat f : clipboardChipFormats()) titles.push_back(chipTitle(f));
    EXPECT_EQ(titles, (std::vector<std::string>{"PNG", "JPEG", "WebP", "AVIF", "HEIC", "APNG", "GIF", "TIFF", "SVG",
                                                "JXL", "PDF"}));

    FakeClipboardHost host;
    ClipboardSettings section(host);
    // The first toggle has to create the rule, as a default document has none. Its formats start
    // with these three, so each toggle removes one and the set ends empty. Had the set started
    // empty, the loop would have left all three in it.
    for (ImageFormat f : {ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp}) section.toggleFormat(f);
    EXPECT_TRUE(host.doc.clipboard->formats.empty());
    section.toggleFormat(ImageFormat::gif);
    EXPECT_EQ(host.doc.clipboard->formats, std::set<ImageFormat>{ImageFormat::gif});

    // The first line belongs to saving next to the original, and the second stands in for the
    // folder until one is known.
    EXPECT_EQ(section.folderText(bracketed), "[clipboard_original_folder_note]\n[clipboard_folder_note]");
    host.folder = "/tmp/out";
    // Spaces around the subfolder name are trimmed while the inner one stays, so the path ends in
    // "my folder".
    host.doc.presets.front().subfolderName = "  my folder ";
    EXPECT_EQ(section.folderText(bracketed), "[clipboard_original_folder_note]\n/tmp/out/my folder");
    // With the ask mode the note about the original folder disappears, and without a subfolder the
    // path is shown bare.
    host.doc.presets.front().saveMode = SaveMode::ask;
    host.doc.presets.front().useSubfolder = false;
    EXPECT_EQ(section.folderText(bracketed), "/tmp/out");

    // A result of zero out of zero leaves the text untouched, while 2 and 3 append "2/3". The
    // third field appears in neither text.
    EXPECT_EQ(clipboardResultText("Done", {0, 0, "k"}), "Done");
    EXPECT_EQ(clipboardResultText("Done", {2, 3, "k"}), "Done · 2/3");
}

TEST(CodexCard, StatusKeysAndControls) {
    struct Case {
        std::optional<CodexStatus> status;
        std::string key;
        CodexControl control;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "codex_checking", CodexControl::progress},
        {CodexStatus::unavailable, "codex_unavailable", CodexControl::none},
        {CodexStatus::installMirelo, "codex_install_mirelo", CodexControl::none},
        {CodexStatus::available, "codex_available", CodexControl::connect},
        {CodexStatus::configured, "codex_configured", CodexControl::open},
        {CodexStatus::moved, "codex_moved", CodexControl::copyPath},
        {CodexStatus::conflict, "codex_conflict", CodexControl::copyPath},
        {CodexStatus::manual, "codex_manual", CodexControl::copyPath},
    };
    for (const Case& c : cases) {
        CodexCard card;
        // A row without a status skips the refresh, which leaves the card in its initial checking
        // state.
        if (c.status) card.refreshed(*c.status);
        EXPECT_EQ(card.statusKey(), c.key);
        EXPECT_EQ(card.control(true), c.control) << c.key;
        EXPECT_EQ(card.showsTryRow(), c.status == CodexStatus::configured);
    }
    CodexCard configured;
    configured.refreshed(CodexStatus::configured);
    // The table above passes true throughout. With false, a configured card offers no control
    // instead of the open button.
    EXPECT_EQ(configured.control(false), CodexControl::none);
}

TEST(CodexCard, ARegistrationIsNeverOverwrittenByARefresh) {
    CodexCard card;
    card.refreshed(CodexStatus::available);
    // A successful beginConnect holds the card until connected is called. Meanwhile a second
    // connect and a new refresh are both refused, so callers must check the returned value before
    // starting work.
    ASSERT_TRUE(card.beginConnect());
    EXPECT_FALSE(card.beginConnect());
    EXPECT_FALSE(card.beginRefresh());
    EXPECT_EQ(card.control(true), CodexControl::progress);
    // Only the control turns to progress during a registration; the status text keeps the last
    // known state.
    EXPECT_EQ(card.statusKey(), "codex_available");
    card.refreshed(CodexStatus::manual);  // a read that finishes during the registration is dropped
    card.connected(CodexStatus::configured);
    EXPECT_EQ(card.status(), CodexStatus::configured);
    EXPECT_TRUE(card.beginRefresh());
    // The refresh begun on the line before has not reported back, yet a registration may start: a
    // pending refresh does not block a connect.
    ASSERT_TRUE(card.beginConnect());
    // A registration that ends without a status counts as manual, and it still releases the card.
    card.connected(std::nullopt);
    EXPECT_EQ(card.status(), CodexStatus::manual);
    EXPECT_FALSE(card.connecting());
}

TEST(CodexCard, StatesAgainstTheFakeTool) {
    automation::FakeInstall install;
    CodexCard card;

    // The listing has to be set before status is read. The card never runs the tool itself: the
    // test reads the connection and passes each result in.
    install.list("[]");
    card.refreshed(install.connection().status());
    EXPECT_EQ(card.control(true), CodexControl::connect);
    ASSERT_TRUE(card.beginConnect());
    card.connected(connectCodex(install.connection()));
    EXPECT_EQ(card.statusKey(), "codex_configured");

    // A failing registration reads as manual.
    install.list("[]");
    // This empty file is what makes the registration fail, so it must exist before connectCodex
    // runs. The steps are otherwise those of the successful half.
    install.dir.write("bin/add.fails", "");
    CodexCard failing;
    failing.refreshed(install.connection().status());
    ASSERT_TRUE(failing.beginConnect());
    failing.connected(connectCodex(install.connection()));
    EXPECT_EQ(failing.statusKey(), "codex_manual");
    EXPECT_EQ(failing.control(true), CodexControl::copyPath);

    // Without Codex installed.
    automation::CodexConnection none = install.connection();
    // The connection is a local copy, so clearing its two members does not alter the fake install.
    none.app.reset();
    none.codex.reset();
    CodexCard missing;
    missing.refreshed(none.status());
    EXPECT_EQ(missing.statusKey(), "codex_unavailable");
    EXPECT_EQ(missing.control(true), CodexControl::none);
}

TEST(CliGuide, CommandsQuoteThePath) {
    EXPECT_EQ(shellQuoted("/usr/bin/mirelo"), "'/usr/bin/mirelo'");
    // A single quote cannot be escaped inside single quotes, so the quoted text is closed, an
    // escaped quote is added, and the text is reopened: o'neil becomes 'o'\''neil'. The literal
    // here doubles the backslash for C++.
    EXPECT_EQ(shellQuoted("/home/o'neil/mirelo"), "'/home/o'\\''neil/mirelo'");
    EXPECT_EQ(cliHelpCommand("/a b/mirelo"), "'/a b/mirelo' process --help");
    // The program path is quoted even when it needs no quoting. $PWD sits in double quotes so that
    // the shell still expands it, and the backslash before the newline continues the command on
    // the second line.
    EXPECT_EQ(cliExampleCommand("/m"),
              "'/m' process --format webp --quality 3 \\\n  --output-dir \"$PWD/output\" --json -- \"$PWD/input\"");
}

}  // namespace
}  // namespace mirelo::ui::settings
