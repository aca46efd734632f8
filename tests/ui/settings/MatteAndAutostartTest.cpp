// The matte colour's reading and clamped writing, and the autostart entry's quoting and file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "mirelo/app/AutostartEntry.h"
#include "mirelo/ui/settings/MatteColor.h"

namespace mirelo::ui::settings {
namespace {

// Checks the functions behind two settings: the matte colour, from stored text to a number and
// back, and the autostart entry, from the quoting of its command to the file and its location.
// Most are tables of input and expected result. The last two tests change the umask and
// environment variables, which belong to the whole process, and put them back for the tests that
// follow.
TEST(MatteColor, ReadsTheStoredText) {
    struct Case {
        std::string stored;
        std::uint32_t value;
    };
    // Longer numbers keep their low 24 bits: "1FF0000" loses its leading 1 and gives FF0000. "F80"
    // is the plain number 000F80, not a short form of FF8800. Text that is not a number, such as
    // "#FF0000" or an empty one, reads as white.
    const std::vector<Case> cases = {
        {"FFFFFF", 0xFFFFFF},  {"ffffff", 0xFFFFFF}, {"FF0000", 0xFF0000},   {"", 0xFFFFFF},
        {"#FF0000", 0xFFFFFF}, {"F80", 0x000F80},    {"1FF0000", 0xFF0000},  {"FFFFFFFFF", 0xFFFFFF},
        {"+00FF00", 0x00FF00}, {"-0", 0x000000},     {"-1", 0xFFFFFF},       {"+", 0xFFFFFF},
        {" FF0000", 0xFFFFFF}, {"12 34", 0xFFFFFF},  {"FF00FF00", 0x00FF00},
    };
    for (const Case& c : cases) EXPECT_EQ(matteValue(c.stored), c.value) << c.stored;
}

TEST(MatteColor, WritesSixDigitsWithEveryComponentClamped) {
    // NaN compares false with everything, so a clamp made of plain comparisons can let it through;
    // it must come out as 00.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double r, g, b;
        std::string hex;
    };
    const std::vector<Case> cases = {
        {0.5, 0.25, 1.0, "8040FF"},  // 127.5 and 63.75 round up
        {1.0, 1.0, 1.0, "FFFFFF"},
        {0.0, 0.0, 0.0, "000000"},
        // Wide-gamut components beyond sRGB: clamped, never more digits or a negative.
        {1.2, -0.1, 0.5, "FF0080"},
        {20.0, -3.0, 1.0001, "FF00FF"},
        {nan, 0.0, 0.0, "000000"},
    };
    for (const Case& c : cases) {
        const std::string hex = matteHex(c.r, c.g, c.b);
        EXPECT_EQ(hex, c.hex) << c.r << " " << c.g << " " << c.b;
        // What is written must read back as the same colour.
        EXPECT_EQ(matteValue(hex), std::stoul(c.hex, nullptr, 16));
    }
}

TEST(AutostartEntry, QuotesTheExecLineAsDesktopEntriesRequire) {
    struct Case {
        std::string path;
        std::string exec;
    };
    // Two layers of escaping apply. Quoting puts a backslash before a quote, dollar, backtick or
    // backslash, and the entry's string format then doubles each backslash, so one backslash in
    // the path becomes four. A percent sign is doubled because a single one starts a field code.
    const std::vector<Case> cases = {
        {"/usr/bin/mirelo", R"("/usr/bin/mirelo")"},
        {"/home/a b/Mirelo App/mirelo", R"("/home/a b/Mirelo App/mirelo")"},
        {R"(/opt/"quoted"/mirelo)", R"("/opt/\\"quoted\\"/mirelo")"},
        {"/opt/100%/mirelo", R"("/opt/100%%/mirelo")"},
        {"/opt/$HOME/mirelo", R"("/opt/\\$HOME/mirelo")"},
        {"/opt/`id`/mirelo", R"("/opt/\\`id\\`/mirelo")"},
        {R"(/opt/back\slash/mirelo)", R"("/opt/back\\\\slash/mirelo")"},
        {R"(/a b/"x" 5% $y/mirelo)", R"("/a b/\\"x\\" 5%% \\$y/mirelo")"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::desktopExecArgument(c.path), c.exec) << c.path;
}

TEST(AutostartEntry, WritesWithMode0644AndRemoves) {
    mirelo::testing::TempDir dir;
    const auto entry = dir / "config/autostart/mirelo.desktop";
    // This mask would cut 0644 down to 0600, so finding 0644 below shows that the mode does not
    // depend on the umask.
    const ::mode_t old = ::umask(077);
    app::setAutostartEntry(entry, true, R"(/a b/"x" 5% $y/mirelo)");
    ::umask(old);
    EXPECT_TRUE(app::autostartEntryPresent(entry));
    struct stat info {};
    ASSERT_EQ(::stat(entry.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    const std::string text = mirelo::testing::readText(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // The newlines at both ends make this match the whole line, with nothing after the closing
    // quote.
    EXPECT_NE(text.find("\nExec=\"/a b/\\\\\"x\\\\\" 5%% \\\\$y/mirelo\"\n"), std::string::npos) << text;
    app::setAutostartEntry(entry, false, "/usr/bin/mirelo");
    EXPECT_FALSE(app::autostartEntryPresent(entry));
}

TEST(AutostartEntry, LivesUnderTheConfigHome) {
    // Other tests of this binary run tools that read HOME, so both variables are put back.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    };
    const auto home = saved("HOME");
    const auto config = saved("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", "/tmp/conf", 1);
    EXPECT_EQ(app::autostartEntryPath(), "/tmp/conf/autostart/mirelo.desktop");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/u", 1);
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to .config under HOME.
    EXPECT_EQ(app::autostartEntryPath(), "/home/u/.config/autostart/mirelo.desktop");
    restore("HOME", home);
    restore("XDG_CONFIG_HOME", config);
}

}  // namespace
}  // namespace mirelo::ui::settings
