// The preferences' start-up read: write-back of the Boolean and integer keys, both reading styles, the
// coercions, and the keys that are only read.
#include "mirelo/app/AppPreferences.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"

namespace mirelo::app {
namespace {

using platform::DefaultsValue;
using platform::UserDefaults;
using mirelo::testing::TempDir;

// Exercises AppPreferences against a real UserDefaults store kept in a JSON file of a temporary
// folder. A typical test puts raw values in the store, constructs the preferences, whose
// constructor reads the keys and writes some back, and then compares the getters or the raw store
// with what is expected. Seeding has to come before construction, because that is when stored
// values are coerced. Later changes go through the setters, and a second AppPreferences on the
// same store shows what was really kept.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

class AppPreferencesTest : public ::testing::Test {
protected:
    // Declared before the store, which takes its path from here; members are also destroyed in
    // reverse, so the store goes before its folder.
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
};

TEST_F(AppPreferencesTest, FreshStoreWritesBackEveryBooleanAndIntegerKeyButNothingElse) {
    const AppPreferences preferences(defaults);

    EXPECT_EQ(defaults.object("openOutputFolder"), DefaultsValue(false));
    EXPECT_EQ(defaults.object("notifyOnComplete"), DefaultsValue(true));
    EXPECT_EQ(defaults.object("playSound"), DefaultsValue(false));
    EXPECT_EQ(defaults.object("showStatusItem"), DefaultsValue(true));
    EXPECT_EQ(defaults.object("quickWindowEnabled"), DefaultsValue(true));
    EXPECT_EQ(defaults.object("quickWindowAutoClose"), DefaultsValue(true));
    EXPECT_EQ(defaults.object("quickWindowCloseDelay"), DefaultsValue(std::int64_t{10}));
    EXPECT_EQ(defaults.object("concurrency"), DefaultsValue(std::int64_t{0}));
    // An empty result means the key is absent, which differs from a stored default; the getters
    // below must still supply a usable value for each of these three.
    EXPECT_FALSE(defaults.object("language"));
    EXPECT_FALSE(defaults.object("appearance"));
    EXPECT_FALSE(defaults.object("processingOptions"));

    EXPECT_EQ(preferences.language(), AppLanguage::system);
    EXPECT_EQ(preferences.appearance(), "system");
    EXPECT_EQ(preferences.processingOptions(), ProcessingOptions());
}

// The start-up write-back replaces the file once, whatever it finds stored (it made 8 to 9 replaces,
// each with its fsyncs, one per key).
TEST_F(AppPreferencesTest, StartUpWritesEveryKeyBackInOneReplace) {
    // Supplies the ninth key, so that the options' write-back is part of the counted replace too.
    // It is stored before the watch exists, so its own file change is not counted.
    defaults.set("processingOptions", bytesOf(toJson(ProcessingOptions())));
    // Non-blocking, so the read loop below ends with -1 once the queue is empty instead of waiting
    // for another event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches the folder and not the file: a replace renames a new file over the old name, and a
    // watch on the file itself would stay with the old one.
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO), 0);
    const AppPreferences preferences(defaults);
    int replaces = 0;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len && std::string(event->name) == "defaults.json") ++replaces;
            // Records vary in length: a fixed header is followed by `len` bytes of padded name,
            // and one read can return several of them. Stepping by the header alone would land
            // inside a name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(replaces, 1);
    // Eight Boolean and integer keys plus the seeded options; language and appearance stay absent.
    EXPECT_EQ(defaults.dictionary().size(), 9u);
}

// One row of the table: `stored` is put under `key` before the preferences are constructed, and
// the raw store is compared with `inUse` afterwards.
struct CoercionCase {
    const char* key;
    DefaultsValue stored;
    DefaultsValue inUse;  // what the store reads and then writes back
};

TEST_F(AppPreferencesTest, StoredValuesAreCoercedByTheirKeysReadingStyleAndWrittenBack) {
    // openOutputFolder, playSound and concurrency convert other types, so 2.9 becomes 2 and true
    // becomes 1. The remaining keys want exactly their own type: an integer 0 leaves
    // notifyOnComplete at its default true, and true leaves the delay at 10. Only the delay has a
    // lower bound here; concurrency keeps -4.
    const std::vector<CoercionCase> cases{
        // The store's own Boolean and integer conversions.
        {"openOutputFolder", std::string("YES"), true},
        {"openOutputFolder", std::string("no"), false},
        {"openOutputFolder", std::int64_t{2}, true},
        {"playSound", 1.0, true},
        {"concurrency", std::string("3"), std::int64_t{3}},
        {"concurrency", 2.9, std::int64_t{2}},
        {"concurrency", true, std::int64_t{1}},
        {"concurrency", std::int64_t{-4}, std::int64_t{-4}},
        // Only a stored Boolean or integer counts; anything else is the default.
        {"notifyOnComplete", std::string("NO"), true},
        {"notifyOnComplete", std::int64_t{0}, true},
        {"notifyOnComplete", false, false},
        {"showStatusItem", std::string("false"), true},
        {"quickWindowEnabled", false, false},
        {"quickWindowAutoClose", 0.0, true},
        {"quickWindowCloseDelay", std::string("7"), std::int64_t{10}},
        {"quickWindowCloseDelay", 3.0, std::int64_t{10}},
        {"quickWindowCloseDelay", true, std::int64_t{10}},
        {"quickWindowCloseDelay", std::int64_t{25}, std::int64_t{25}},
        // Raised to at least one second.
        {"quickWindowCloseDelay", std::int64_t{0}, std::int64_t{1}},
        {"quickWindowCloseDelay", std::int64_t{-5}, std::int64_t{1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " stored as " + ::testing::PrintToString(c.stored));
        // A new folder for each row, so values written back for one row cannot be found by the
        // next.
        TempDir fresh;
        const UserDefaults store(fresh / "defaults.json");
        store.set(c.key, c.stored);
        const AppPreferences preferences(store);
        EXPECT_EQ(store.object(c.key), c.inUse);
    }
}

// The getters must agree with the write-back: 0 is raised to 1, the text "NO" is no Boolean and
// gives the default true, while "yes" is converted.
TEST_F(AppPreferencesTest, PropertiesHoldTheCoercedValues) {
    defaults.set("quickWindowCloseDelay", std::int64_t{0});
    defaults.set("notifyOnComplete", std::string("NO"));
    defaults.set("openOutputFolder", std::string("yes"));
    defaults.set("concurrency", std::int64_t{6});
    const AppPreferences preferences(defaults);
    EXPECT_EQ(preferences.quickWindowCloseDelay(), 1);
    EXPECT_TRUE(preferences.notifyOnComplete());
    EXPECT_TRUE(preferences.openOutputFolder());
    EXPECT_EQ(preferences.concurrency(), 6);
}

TEST_F(AppPreferencesTest, LanguageAndAppearanceAreReadButNeverWrittenAtStart) {
    defaults.set("language", std::string("fr"));
    defaults.set("appearance", std::string("Dark"));
    std::vector<AppearanceMode> applied;
    // Records each mode handed to the callback. The list checked below has two entries, one from
    // applyAppearance and one from setAppearance, so construction alone must not call it.
    AppPreferences preferences(defaults, [&](AppearanceMode mode) { applied.push_back(mode); });

    // "fr" gives no language of its own here and falls back to system, yet the stored text
    // survives.
    EXPECT_EQ(preferences.language(), AppLanguage::system);
    EXPECT_EQ(defaults.string("language"), "fr");
    EXPECT_EQ(preferences.appearance(), "Dark");
    EXPECT_EQ(defaults.string("appearance"), "Dark");

    // The stored "Dark" matches no mode exactly, so this applies system; only the lower-case
    // "dark" set next applies dark.
    preferences.applyAppearance();
    preferences.setAppearance("dark");
    preferences.setLanguage(AppLanguage::japanese);
    EXPECT_EQ(applied, (std::vector<AppearanceMode>{AppearanceMode::system, AppearanceMode::dark}));
    EXPECT_EQ(defaults.string("appearance"), "dark");
    EXPECT_EQ(defaults.string("language"), "ja");

    defaults.set("language", std::int64_t{3});
    EXPECT_EQ(AppPreferences(defaults).language(), AppLanguage::system);
    defaults.set("language", std::string("zh-Hant"));
    EXPECT_EQ(AppPreferences(defaults).language(), AppLanguage::traditionalChinese);
}

TEST_F(AppPreferencesTest, AppearanceIsMatchedExactly) {
    EXPECT_EQ(appearanceMode("light"), AppearanceMode::light);
    EXPECT_EQ(appearanceMode("dark"), AppearanceMode::dark);
    // Differences in case, a leading space and empty text all fall back to system, without
    // trimming or folding.
    for (const char* other : {"Dark", "LIGHT", " dark", "system", ""}) EXPECT_EQ(appearanceMode(other), AppearanceMode::system);
}

TEST_F(AppPreferencesTest, DecodableOptionsAreUsedAndRewrittenCompact) {
    // Spacing and an unknown key do not stop the decoding; both are gone once the options are
    // written back in the form toJson gives.
    defaults.set("processingOptions",
                 bytesOf("{ \"collision\" : \"skip\", \"keepMetadata\" : false, \"matteHex\" : \"000000\", "
                         "\"allowUpscale\" : true, \"resizeFit\" : \"contain\", \"unknown\" : 1 }"));
    const AppPreferences preferences(defaults);

    ProcessingOptions expected;
    expected.collision = CollisionPolicy::skip;
    expected.keepMetadata = false;
    expected.matteHex = "000000";
    expected.allowUpscale = true;
    expected.resizeFit = ResizeFit::contain;
    EXPECT_EQ(preferences.processingOptions(), expected);
    EXPECT_EQ(defaults.data("processingOptions"), bytesOf(toJson(expected)));
}

TEST_F(AppPreferencesTest, UndecodableOptionsLeaveTheDefaultsAndStayStored) {
    // Three ways to fail: malformed JSON, one unknown enum name, which rejects the whole object,
    // and valid JSON stored as text where bytes are wanted.
    for (const DefaultsValue& stored : {DefaultsValue(bytesOf("{broken")), DefaultsValue(bytesOf("{\"collision\":\"nope\"}")),
                                        DefaultsValue(std::string("{\"collision\":\"skip\"}"))}) {
        SCOPED_TRACE(::testing::PrintToString(stored));
        defaults.set("processingOptions", stored);
        const AppPreferences preferences(defaults);
        EXPECT_EQ(preferences.processingOptions(), ProcessingOptions());
        EXPECT_EQ(defaults.object("processingOptions"), stored);
    }
}

TEST_F(AppPreferencesTest, EveryChangeIsStoredAtOnceAndAnnouncedFirst) {
    AppPreferences preferences(defaults);
    std::vector<bool> playSoundSeenByObserver;
    // Reads the property from inside the callback, which shows whether the old or the new value is
    // in place when observers are told.
    preferences.setWillChange([&] { playSoundSeenByObserver.push_back(preferences.playSound()); });

    preferences.setPlaySound(true);
    preferences.setQuickWindowCloseDelay(0);  // only the start-up read raises it
    ProcessingOptions options;
    options.matteHex = "ABCDEF";
    preferences.setProcessingOptions(options);

    EXPECT_EQ(playSoundSeenByObserver.front(), false) << "observers hear of a change before it happens";
    EXPECT_EQ(defaults.object("playSound"), DefaultsValue(true));
    EXPECT_EQ(defaults.object("quickWindowCloseDelay"), DefaultsValue(std::int64_t{0}));
    // A new instance reads the options from the store, not from memory. Its construction also
    // raises the stored delay from 0 to 1, so the delay has to be checked before this line.
    EXPECT_EQ(AppPreferences(defaults).processingOptions(), options);
}

}  // namespace
}  // namespace mirelo::app
