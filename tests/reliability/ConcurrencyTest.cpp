// Command-line runs and an MCP session sharing one data directory and one defaults file at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "ByteFixtures.h"
#include "Outputs.h"
#include "TempDir.h"
#include "mirelo/core/Json.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/core/WatchLedger.h"
#include "mirelo/platform/UserDefaults.h"

namespace mirelo::reliability {
namespace {

namespace fs = std::filesystem;
using namespace mirelo::testing;  // the shared fixtures
using namespace std::chrono_literals;

// Files for each participant, so a round yields 24 outputs, or 36 with the MCP session.
constexpr int filesPerWriter = 12;
constexpr int rounds = 3;

struct Participants {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    bool withMCP;
};

// Image i is made from seed + i. Callers keep their seeds at least 100 apart, more than the 12
// files, so no two inputs of a round share a seed.
std::vector<fs::path> makeInputs(const fs::path& folder, int seed) {
    std::vector<fs::path> inputs;
    for (int i = 0; i < filesPerWriter; ++i) {
        inputs.push_back(folder / ("image-" + std::to_string(i) + ".png"));
        writeFile(inputs.back(), pngImage(48, 48, seed + i));
    }
    return inputs;
}

// The report is read back from standard output, hence --json. The "--" ends the options, so the
// paths after it are taken as files.
std::vector<std::string> processArguments(const fs::path& output, const std::vector<fs::path>& inputs) {
    std::vector<std::string> arguments{"process", "--json", "--format", "jpeg", "--output-dir", output.string(), "--"};
    for (const fs::path& input : inputs) arguments.push_back(input.string());
    return arguments;
}

// Returns top-level names only and throws when the text is no JSON, which the caller uses to
// detect a half-written file.
std::set<std::string> keysOf(const fs::path& defaultsFile) {
    std::set<std::string> keys;
    const json::Value document = json::parse(readText(defaultsFile));
    for (const auto& item : document.items()) keys.insert(item.key());
    return keys;
}

// The output paths of a report, each checked to be a completed file.
std::vector<std::string> writtenOutputs(const json::Value& report, std::size_t expectedFiles) {
    std::vector<std::string> outputs;
    // EXPECT and not ASSERT, because a fatal assertion cannot return from a function that yields a
    // value.
    EXPECT_EQ(report.at("files").size(), expectedFiles) << report.dump();
    for (const json::Value& file : report.at("files")) {
        EXPECT_EQ(file.at("status"), "completed") << file.dump();
        // A file without an output path is left out here; the status check above has already had
        // its say.
        if (file.contains("outputPath")) outputs.push_back(file.at("outputPath").get<std::string>());
    }
    return outputs;
}

// A started `mirelo mcp` that has answered "initialize"; empty when it does not.
std::optional<std::string> startSession(ChildProcess& session) {
    // Each message is one line of JSON. The newline is a separate literal because a raw string
    // would keep the backslash and the n as they are.
    session.send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"reliability","version":"1"}}})" "\n");
    const std::optional<std::string> reply = session.line(20s);
    if (!reply) return "no reply to initialize";
    try {
        if (!json::parse(*reply).contains("result")) return "initialize answered without a result: " + *reply;
    } catch (const std::exception&) {
        return "initialize answered with no JSON: " + *reply;
    }
    // A notification has no id and gets no answer, so nothing is awaited here.
    session.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
    // No value means success; a returned string is the reason why the session cannot be used.
    return std::nullopt;
}

// The tool result of one process_files call, skipping anything else the server writes first.
json::Value processOverMCP(ChildProcess& session, const fs::path& output, const std::vector<fs::path>& inputs) {
    json::Value arguments{{"inputs", json::Value::array()}, {"outputDirectory", output.string()}, {"format", "jpeg"}};
    for (const fs::path& input : inputs) arguments["inputs"].push_back(input.string());
    const json::Value call{{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"},
                           {"params", {{"name", "process_files"}, {"arguments", arguments}}}};
    session.send(call.dump() + "\n");
    // The 60 seconds apply to each line, not to the whole call, and the loop ends when no further
    // line comes.
    while (const std::optional<std::string> line = session.line(60s)) {
        const json::Value message = json::parse(*line);
        // Notifications carry no id, and the answer to "initialize" had id 0, so only the answer
        // to this call matches 7.
        if (message.contains("id") && message.at("id") == 7) {
            const json::Value& result = message.at("result");
            EXPECT_FALSE(result.contains("isError") && result.at("isError") == true) << *line;
            // The tool's report is JSON inside a text field, so it needs a second parse. It then
            // has the same "files" list as a command-line report.
            return json::parse(result.at("content").at(0).at("text").get<std::string>());
        }
    }
    ADD_FAILURE() << "the MCP session never answered process_files";
    // An empty list keeps the caller running: its count check then reports the missing files
    // instead of an exception.
    return json::Value{{"files", json::Value::array()}};
}

class Concurrency : public ::testing::TestWithParam<Participants> {};

TEST_P(Concurrency, SharedDataDirectoryLosesNoLedgerEntryAndNoDefaultsKey) {
    testing::TempDir temp;

    // The keys a lone run writes back at its start.
    const UserHome lone{temp / "lone"};
    // This run has a home of its own and nothing beside it, so its defaults file shows which keys
    // to expect after the contested runs.
    const RunResult alone = runMirelo(processArguments(temp / "lone-out", makeInputs(temp / "lone-in", 900)), lone);
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
    const std::set<std::string> productKeys = keysOf(lone.defaultsFile());
    // With no keys here, the check for lost product keys at the end of each round would pass
    // without testing anything.
    ASSERT_FALSE(productKeys.empty());

    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path base = temp / ("round-" + std::to_string(round));
        // A fresh home for each round, so the ledger holds this round's outputs alone and its size
        // can be compared exactly.
        const UserHome sandbox{base / "home"};
        fs::create_directories(sandbox.home);
        const auto inputsA = makeInputs(base / "in-a", 0);
        const auto inputsB = makeInputs(base / "in-b", 100);
        const auto inputsC = makeInputs(base / "in-c", 200);

        // Stays empty in the variant without MCP; later steps ask it whether the third participant
        // takes part.
        std::optional<ChildProcess> session;
        if (GetParam().withMCP) {
            session.emplace(mireloExecutable(), std::vector<std::string>{"mcp"}, sandbox);
            // The session is up before the race starts, so its start-up time does not delay its
            // share of the work.
            const auto refusal = startSession(*session);
            ASSERT_FALSE(refusal) << "`mirelo mcp` did not serve: " << *refusal;
        }

        // A writer of our own keys through the same lock, racing the processes' write-back.
        std::atomic<bool> stop{false};
        // Only `stop` is atomic. These keys and the failure text are plain objects written by the
        // thread, so they may be read only after the join.
        std::vector<std::string> ownKeys;
        std::string writerFailure;
        // The thread uses locals by reference, so the test must not return before the join;
        // destroying a thread that is still joinable ends the program.
        std::thread writer([&] {
            const platform::UserDefaults defaults(sandbox.defaultsFile());
            // An exception leaving a thread would end the whole test program, so it is kept as
            // text and checked after the join.
            try {
                // Writes at least 20 keys even if the processes finish at once, and at most 500.
                // If stop is set while i is 3, the loop still goes on until i reaches 20.
                for (int i = 0; i < 500 && (!stop || i < 20); ++i) {
                    const std::string key = "reliability.writer." + std::to_string(i);
                    defaults.set(key, std::int64_t{i});
                    // Noted only after the write has returned, so a failed write is not later
                    // reported as a lost key.
                    ownKeys.push_back(key);
                }
            } catch (const std::exception& error) {
                writerFailure = error.what();
            }
        });

        // Both processes are started before either is waited for; otherwise they would run one
        // after the other and never compete.
        ChildProcess first(mireloExecutable(), processArguments(base / "out-a", inputsA), sandbox);
        ChildProcess second(mireloExecutable(), processArguments(base / "out-b", inputsB), sandbox);
        json::Value sessionReport;
        // This thread drives the session while the two processes and the writer are at work.
        if (session) sessionReport = processOverMCP(*session, base / "out-c", inputsC);
        const RunResult one = first.wait();
        const RunResult two = second.wait();
        // Set after both processes have ended, so the writer competes with them until then unless
        // it reaches its 500 keys first.
        stop = true;
        writer.join();
        EXPECT_EQ(writerFailure, "");
        if (session) {
            const RunResult ended = session->wait();
            EXPECT_EQ(ended.status, 0) << ended.err;
        }
        ASSERT_EQ(one.status, 0) << one.out << one.err;
        ASSERT_EQ(two.status, 0) << two.out << two.err;

        std::vector<std::string> outputs = writtenOutputs(json::parse(one.out), inputsA.size());
        for (const std::string& path : writtenOutputs(json::parse(two.out), inputsB.size())) outputs.push_back(path);
        if (session)
            for (const std::string& path : writtenOutputs(sessionReport, inputsC.size())) outputs.push_back(path);

        // Checked before the ledger is loaded, so a damaged document is reported as such and not
        // as missing entries.
        ASSERT_FALSE(ledgerDamage(sandbox.dataDirectory()));
        const auto ledger = app::OutputLedgerStore::inDataDirectory(sandbox.dataDirectory()).load();
        // Each output must have its own entry. The count also catches surplus entries, which the
        // loop below would not notice.
        EXPECT_EQ(ledger.outputs.size(), outputs.size());
        for (const std::string& path : outputs) {
            EXPECT_TRUE(ledger.isGeneratedOutput(path)) << "lost from the ledger: " << path;
            EXPECT_FALSE(damageOf(path)) << path;
        }

        std::set<std::string> keys;
        // The assignment stands inside the macro because keysOf throws on broken JSON; the failure
        // then shows the file's text.
        ASSERT_NO_THROW(keys = keysOf(sandbox.defaultsFile())) << readText(sandbox.defaultsFile());
        // Two kinds of loss are told apart: keys the processes write back themselves, and keys
        // added by the writer while they did so.
        for (const std::string& key : productKeys) EXPECT_TRUE(keys.contains(key)) << "lost defaults key " << key;
        for (const std::string& key : ownKeys) EXPECT_TRUE(keys.contains(key)) << "lost defaults key " << key;
        // EXPECT failures do not end the test by themselves; this stops after the first bad round.
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, Concurrency,
                         ::testing::Values(Participants{"TwoCommandLines", false},
                                           Participants{"TwoCommandLinesAndAnMCPSession", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelo::reliability
