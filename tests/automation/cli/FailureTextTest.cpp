// Every failure line of the command line names the file and the problem in the product's own words.
#include <unistd.h>

#include <functional>

#include "CliFixture.h"
#include "mirelo/core/Json.h"

namespace mirelo::testing {
namespace {

namespace fs = std::filesystem;
using FailureText = CliTest;

// Drives the executable down one failure path per table row and checks the single line it leaves.
// The rows run in order in one temporary folder and user home, so what a row puts on disk is still
// there for later ones. The row that places a directory where the ledger file belongs therefore
// comes last, and that directory is removed before the closing JSON runs.
TEST_F(FailureText, EachFailurePathSaysWhatWentWrongAndWhere) {
    const auto input = image("a.png");
    temp.write("plain", "x");
    temp.write("unreadable.png", "x");
    // The file exists but has no permission bits, so opening it is what fails. Root is not held
    // back by them, which is why the row is skipped for root.
    fs::permissions(temp / "unreadable.png", fs::perms::none);
    fs::create_directories(user.dataDirectory());
    const bool root = ::geteuid() == 0;
    // sysfs refuses new folders and files to everyone, root included.
    const bool sysfs = fs::is_directory("/sys/kernel");

    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        // True for problems that stop the whole run, such as a missing preset. Failures tied to
        // one input are reported on standard output, in the place of that file's result.
        bool onStandardError;
        std::string expected;  // the whole line, or its start when `prefixOnly`
        bool prefixOnly = false;
        bool skip = false;
        // Runs just before the row's own command. Done while the table is built, it would spoil
        // the history for the earlier rows too.
        std::function<void()> before = {};
    };
    const std::string failed = "failed\t" + input.string() + "\t";
    // Values after the expected text fill prefixOnly, skip and before by position, so the history
    // row spells out two false values only to reach its hook.
    const std::vector<Case> cases{
        {"output folder below a regular file", {"process", "--output-dir", path("plain/sub"), input.string()}, false,
         failed + "The output folder could not be created. (Not a directory: " + path("plain/sub") + ")"},
        {"output folder that may not be created", {"process", "--output-dir", "/sys/mirelo-refused", input.string()},
         false, failed + "The output folder could not be created. (", true, !sysfs},
        // The system's reason follows in parentheses.
        {"output folder that takes no file", {"process", "--output-dir", "/sys/kernel", input.string()}, false,
         failed + "The output file could not be written. (", true, !sysfs},
        {"output path that is a file", {"process", "--output-dir", path("plain"), input.string()}, true,
         "The output path points to a file. (" + path("plain") + ")"},
        {"missing input", {"process", "--output-dir", path("out"), path("missing.png")}, false,
         "failed\t" + path("missing.png") + "\tThe input could not be read."},
        {"input without read permission", {"process", "--output-dir", path("out"), path("unreadable.png")}, false,
         "failed\t" + path("unreadable.png") + "\tThe source file is missing or cannot be read. (Permission denied)",
         false, root},
        {"preset that does not exist",
         {"process", "--preset", "12345678-1234-1234-1234-123456789012", "--output-dir", path("out"), input.string()},
         true, "The selected Mirelo preset was not found. (12345678-1234-1234-1234-123456789012)"},
        {"history that cannot be read", {"process", "--output-dir", path("out"), input.string()}, true,
         "Cannot read Mirelo's output history. (" + (user.dataDirectory() / "watch-ledger-v1.json").string() +
             ": Is a directory)",
         false, false, [&] { fs::create_directories(user.dataDirectory() / "watch-ledger-v1.json"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skip) continue;
        if (c.before) c.before();
        const RunResult result = run(c.arguments);
        // Every row has well-formed arguments, so the status is 1 and not the 2 of a usage error.
        EXPECT_EQ(result.status, 1);
        const std::vector<std::string> written = lines(c.onStandardError ? result.err : result.out);
        // Has to be an assertion that stops the test, because written[0] is read next and would
        // not exist for empty output.
        ASSERT_EQ(written.size(), 1u) << result.out << result.err;
        if (c.prefixOnly) {
            EXPECT_TRUE(written[0].starts_with(c.expected)) << written[0];
        } else {
            EXPECT_EQ(written[0], c.expected);
        }
        // Pieces of the standard library's own filesystem error text, which puts paths in square
        // brackets. Both streams are searched, so a leak on the other one fails as well.
        for (const std::string raw : {"filesystem error", "cannot create directories", "["})
            EXPECT_EQ((result.out + result.err).find(raw), std::string::npos) << raw;
    }

    // JSON keeps the fixed message without the subject, and the product's words where the library spoke.
    fs::remove_all(user.dataDirectory() / "watch-ledger-v1.json");
    const auto json = json::parse(run({"process", "--json", "--output-dir", path("plain/sub"), input.string()}).out);
    // A failure of one file sits in that file's entry, while a refusal of the whole run, as in the
    // next check, sits at the top level of the report.
    EXPECT_EQ(json["files"][0]["issue"]["message"],
              "The output folder could not be created. (Not a directory: " + path("plain/sub") + ")");
    const auto refused = json::parse(run({"process", "--json", "--output-dir", path("plain"), input.string()}).out);
    EXPECT_EQ(refused["issue"]["message"], "The output path points to a file.");
}

}  // namespace
}  // namespace mirelo::testing
