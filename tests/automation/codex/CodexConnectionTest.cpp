// The Codex connection against fake `codex` scripts: status mapping, connect, the search and the deadline.
#include "mirelo/automation/CodexConnection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "FakeCodex.h"
#include "TempDir.h"
#include "mirelo/platform/UserDefaults.h"

namespace mirelo::automation {
namespace {

using Status = CodexConnection::Status;
using mirelo::testing::TempDir;
using mirelo::testing::readText;
namespace fs = std::filesystem;

// Exercises the connection's status, connect and locate calls against small shell scripts that
// take the place of the real tool. Most tests use a fake install whose script answers a listing
// from list.json, rewrites that file on an add and logs its arguments, so a test sets the state by
// writing the file and reads the log to see what was run. The deadline test brings its own
// scripts, which refuse to end. This helper builds one listing entry; the arguments are inserted
// as raw JSON, and an empty command or argument text leaves its key out.
std::string entry(std::string_view name, bool enabled, std::string_view type, std::string_view command,
                  std::string_view args) {
    std::string text = R"({"name":")" + std::string(name) + R"(","enabled":)" + (enabled ? "true" : "false") +
                       R"(,"transport":{"type":")" + std::string(type) + "\"";
    if (!command.empty()) text += R"(,"command":")" + std::string(command) + "\"";
    if (!args.empty()) text += R"(,"args":)" + std::string(args);
    return text + "}}";
}

TEST(CodexConnection, StatusReadsTheMireloEntry) {
    FakeInstall install;
    const fs::path link = install.dir / "link-to-mirelo";
    // An entry that names the program through this link must count as the program itself.
    fs::create_symlink(install.mirelo, link);
    // This path is never created, while the next one is. An entry pointing to a missing mirelo
    // means the program moved; one pointing to another existing copy is a conflict.
    const fs::path deletedCopy = install.dir / "old/mirelo";
    const fs::path livingCopy = writeExecutable(install.dir, "other/mirelo", "#!/bin/sh\n");
    const std::string own = install.mirelo.string();

    struct Case {
        std::string list;
        Status expected;
    };
    // The name is matched with its case, so "Mirelo" leaves the place free. A wrong transport,
    // command or argument list is a conflict, and a disabled entry is manual even when the rest
    // fits.
    const std::vector<Case> cases = {
        {"[]", Status::available},
        {"[" + entry("Mirelo", true, "stdio", own, R"(["mcp"])") + "]", Status::available},
        {"[" + entry("mirelo", true, "stdio", own, R"(["mcp"])") + "]", Status::configured},
        {"[" + entry("mirelo", true, "stdio", link.string(), R"(["mcp"])") + "]", Status::configured},
        {"[" + entry("mirelo", true, "stdio", own, R"(["mcp","--verbose"])") + "]", Status::conflict},
        {"[" + entry("mirelo", true, "stdio", own, "") + "]", Status::conflict},
        {"[" + entry("mirelo", true, "stdio", "", R"(["mcp"])") + "]", Status::conflict},
        {"[" + entry("mirelo", true, "http", own, R"(["mcp"])") + "]", Status::conflict},
        {"[" + entry("mirelo", true, "stdio", "/usr/bin/python3", R"(["mcp"])") + "]", Status::conflict},
        {"[" + entry("mirelo", true, "stdio", deletedCopy.string(), R"(["mcp"])") + "]", Status::moved},
        {"[" + entry("mirelo", true, "stdio", livingCopy.string(), R"(["mcp"])") + "]", Status::conflict},
        {"[" + entry("mirelo", false, "stdio", own, R"(["mcp"])") + "]", Status::manual},
        // The first entry of that name decides.
        {"[" + entry("mirelo", true, "stdio", own, R"(["mcp"])") + "," + entry("mirelo", false, "http", "", "") + "]",
         Status::configured},
        // Output that is no list of entries, or a failed run, leaves a set-up by hand.
        {"not json", Status::manual},
        {R"({"name":"mirelo"})", Status::manual},
        {R"([{"name":"mirelo","enabled":"yes","transport":{"type":"stdio"}}])", Status::manual},
        {R"([{"name":"mirelo","enabled":true}])", Status::manual},
    };
    for (const Case& c : cases) {
        install.list(c.list);
        EXPECT_EQ(rawValue(install.connection().status()), rawValue(c.expected)) << c.list;
    }

    // The list alone would give available, as in the first case. The exit status 3 overrides it.
    install.list("[]");
    install.dir.write("bin/list.status", "3");
    EXPECT_EQ(install.connection().status(), Status::manual);
}

// These states are decided without a listing from the tool. The fake could answer one, so the
// empty log further down proves that it was not asked.
TEST(CodexConnection, StatusBeforeAskingCodex) {
    FakeInstall install;
    install.list("[]");
    CodexConnection missing = install.connection();
    missing.app.reset();
    missing.codex.reset();
    EXPECT_EQ(missing.status(), Status::unavailable);

    CodexConnection translocated = install.connection();
    // macOS runs a translocated app from a temporary path, which would be useless in a lasting
    // registration.
    translocated.mirelo = "/private/var/folders/AppTranslocation/X/Mirelo.app/Contents/MacOS/mirelo";
    EXPECT_EQ(translocated.status(), Status::installMirelo);

    // The app is still set and only the tool is missing, which gives manual instead of
    // unavailable.
    CodexConnection noTool = install.connection();
    noTool.codex.reset();
    EXPECT_EQ(noTool.status(), Status::manual);
    EXPECT_EQ(install.calls(), "");

    // A tool that cannot be started is only a state for status(); connect() throws for it.
    CodexConnection unlaunchable = install.connection();
    unlaunchable.codex = install.dir / "nowhere/codex";
    EXPECT_EQ(unlaunchable.status(), Status::manual);
}

TEST(CodexConnection, RunsTheToolFromHomeWithNullInput) {
    FakeInstall install;
    install.list("[]");
    const char* oldHome = std::getenv("HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = oldHome ? oldHome : "";
    TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    // The child is started while HOME names the temporary folder. The old value is put back before
    // the checks.
    const Status status = install.connection().status();
    if (oldHome) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");

    EXPECT_EQ(status, Status::available);
    // The script records its working folder, and canonical() resolves links in the expected path
    // so that the two texts can match.
    EXPECT_EQ(readText(install.dir / "bin/pwd"), fs::canonical(home.path()).string() + "\n");
    EXPECT_EQ(readText(install.dir / "bin/stdin"), "/dev/null\n");
    // The script logs each argument on its own line and closes every call with "--", so this is
    // exactly one call.
    EXPECT_EQ(install.calls(), "mcp\nlist\n--json\n--\n");
}

TEST(CodexConnection, ConnectRegistersOnlyWhenAvailable) {
    FakeInstall install;
    // An entry of another name does not take the place, so the connection may register.
    install.list(R"([{"name":"other","enabled":true,"transport":{"type":"stdio","command":"\/bin\/true"}}])");
    // The result comes from a second listing, which reads the entry the fake's add has written. In
    // the log the first "--" after "mirelo" is an argument of the add, and the one after "mcp"
    // ends the call.
    EXPECT_EQ(install.connection().connect(), Status::configured);
    // The path with its space travels as one argument.
    EXPECT_EQ(install.calls(), "mcp\nlist\n--json\n--\nmcp\nadd\nmirelo\n--\n" + install.mirelo.string() +
                                   "\nmcp\n--\nmcp\nlist\n--json\n--\n");

    // Configured or disabled: listed once, nothing added.
    for (bool enabled : {true, false}) {
        // A fresh install in each round starts with an empty log.
        FakeInstall again;
        again.list("[" + entry("mirelo", enabled, "stdio", again.mirelo.string(), R"(["mcp"])") + "]");
        EXPECT_EQ(again.connection().connect(), enabled ? Status::configured : Status::manual);
        EXPECT_EQ(again.calls(), "mcp\nlist\n--json\n--\n");
    }

    CodexConnection noTool = install.connection();
    noTool.codex.reset();
    EXPECT_EQ(noTool.connect(), Status::manual);
}

TEST(CodexConnection, ConnectThrowsTheToolsFailures) {
    // Returns the kind of the error thrown, or nothing when connect() returns normally, so an
    // unexpected success fails the comparison.
    auto kindOf = [](const CodexConnection& c) {
        try {
            c.connect();
        } catch (const CodexError& error) {
            return std::optional(error.kind());
        }
        return std::optional<CodexError::Kind>();
    };
    FakeInstall install;
    install.list("[]");
    // The script only checks that this file exists, then exits with 1 on an add.
    install.dir.write("bin/add.fails", "");
    EXPECT_EQ(kindOf(install.connection()), CodexError::Kind::executableLoad);
    EXPECT_EQ(install.calls(), "mcp\nlist\n--json\n--\nmcp\nadd\nmirelo\n--\n" + install.mirelo.string() + "\nmcp\n--\n")
        << "not listed again after a failed add";

    // The add would still fail, but the listing comes first and cannot be decoded. For such output
    // status() answers manual, whereas connect() throws.
    install.list("[{]");
    EXPECT_EQ(kindOf(install.connection()), CodexError::Kind::decode);

    CodexConnection unlaunchable = install.connection();
    unlaunchable.codex = install.dir / "nowhere/codex";
    EXPECT_EQ(kindOf(unlaunchable), CodexError::Kind::launch);
}

// Tells from /proc whether a process has ended; a missing entry counts as gone. The state letter
// stands two places after the last ")", as in "42 (sh) Z 1". The search runs from the end because
// the command name may itself contain a parenthesis. A zombie has ended and merely waits to be
// reaped.
bool goneOrZombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(CodexConnection, DeadlineKillsToolsThatWillNotEnd) {
    struct Case {
        std::string name;
        std::string script;
    };
    // Each script defeats a different way of waiting. The first survives SIGTERM, the second exits
    // while its child keeps the output pipe open, and the third closes its output but keeps
    // running. Each stores the pid of the process that must disappear, in the second case the
    // grandchild's.
    const std::vector<Case> cases = {
        {"ignores SIGTERM", "#!/bin/sh\ntrap '' TERM\necho $$ > \"$(dirname \"$0\")/pid\"\nwhile :; do sleep 1; done\n"},
        {"grandchild holds the pipe",
         "#!/bin/sh\nsleep 600 &\necho $! > \"$(dirname \"$0\")/pid\"\necho '[]'\nexit 0\n"},
        {"closes its output and lingers",
         "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nexec >&-\nsleep 600\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path tool = writeExecutable(dir, "codex", c.script);
        CodexConnection connection;
        connection.app = tool;
        connection.codex = tool;
        connection.mirelo = "/usr/bin/mirelo";
        // Far shorter than the scripts' 600 seconds or endless loop, so only the deadline can end
        // them.
        connection.deadline = std::chrono::milliseconds(300);

        // The second script prints "[]" and exits with 0, yet its answer does not count because
        // the pipe never closes.
        EXPECT_EQ(connection.status(), Status::manual) << c.name;
        try {
            connection.connect();
            ADD_FAILURE() << c.name << ": connect returned";
        } catch (const CodexError& error) {
            EXPECT_EQ(error.kind(), CodexError::Kind::executableLoad) << c.name;
        }
        // status() and connect() each run the script, and each run overwrites the file, so this is
        // the pid from the later one.
        const pid_t pid = std::stoi(readText(dir / "pid"));
        // Killing takes effect with a delay, so this polls for up to 500 times 10 ms, about 5
        // seconds.
        for (int i = 0; i < 500 && !goneOrZombie(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(goneOrZombie(pid)) << c.name << ": the process group outlived the deadline";
    }
}

TEST(CodexConnection, LocatesTheToolBySettingOrAbsolutePathEntry) {
    TempDir dir;
    const fs::path onPath = writeExecutable(dir, "abs/codex", "#!/bin/sh\n");
    writeExecutable(dir, "rel/codex", "#!/bin/sh\n");
    dir.write("plain/codex", "not executable");
    const fs::path named = writeExecutable(dir, "named/codex-cli", "#!/bin/sh\n");
    const platform::UserDefaults empty(dir / "empty.json");
    const platform::UserDefaults naming(dir / "naming.json");
    naming.set(CodexConnection::locationKey, named.string());
    const platform::UserDefaults namingPlain(dir / "plain.json");
    namingPlain.set(CodexConnection::locationKey, (dir / "plain/codex").string());

    const std::string relative = fs::relative(dir / "rel", fs::current_path()).string();
    // Only the last entry qualifies: the first is relative, the second holds a file that is not
    // executable, and the third is empty. Taking any of the earlier ones would give a path other
    // than abs/codex.
    const std::string searchPath = relative + ":" + (dir / "plain").string() + "::" + (dir / "abs").string();

    CodexConnection found = CodexConnection::locate(empty, searchPath, "/usr/bin/mirelo");
    EXPECT_EQ(found.codex, onPath);
    EXPECT_EQ(found.app, onPath);
    EXPECT_EQ(found.mirelo, "/usr/bin/mirelo");

    // The setting wins even though the search path also leads to a tool.
    EXPECT_EQ(CodexConnection::locate(naming, searchPath, "/m").codex, named);

    // A setting that names an unusable file is not replaced by the tool on the search path. That
    // tool still counts as the app, so the status is manual, not unavailable.
    CodexConnection plain = CodexConnection::locate(namingPlain, searchPath, "/m");
    EXPECT_TRUE(plain.app.has_value());
    EXPECT_FALSE(plain.codex.has_value());
    EXPECT_EQ(plain.status(), Status::manual);

    // Without the absolute entry nothing is found, though the relative folder does hold an
    // executable.
    CodexConnection none = CodexConnection::locate(empty, relative + ":" + (dir / "plain").string(), "/m");
    EXPECT_FALSE(none.app.has_value());
    EXPECT_EQ(none.status(), Status::unavailable);
}

}  // namespace
}  // namespace mirelo::automation
