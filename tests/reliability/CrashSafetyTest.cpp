// kill -9 at random points of a run: only whole outputs under final names, parsable documents, a clean re-run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "ByteFixtures.h"
#include "Outputs.h"
#include "TempDir.h"
#include "mirelo/core/Json.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/core/WatchLedger.h"

namespace mirelo::reliability {
namespace {

namespace fs = std::filesystem;
using namespace mirelo::testing;  // the shared fixtures
using namespace std::chrono_literals;

constexpr int inputCount = 40;
constexpr int trials = 30;
constexpr std::uint32_t seed = 0x6D69726C;

struct Timing {
    std::string format;
    // From the first file in the output folder to the end of a whole run: measured, never asserted on.
    std::chrono::microseconds writing{};
};

bool holdsAnything(const fs::path& folder) {
    std::error_code error;
    return fs::exists(folder, error) && !fs::is_empty(folder, error);
}

// Waits (bounded, as a guard only) until the run has begun to write, so kills land among the commits.
void awaitFirstWrite(const fs::path& output) {
    for (int i = 0; i < 60000 && !holdsAnything(output); ++i) std::this_thread::sleep_for(1ms);
}

std::vector<std::string> processArguments(const std::string& format, const fs::path& output,
                                          const std::vector<fs::path>& inputs, bool json) {
    std::vector<std::string> arguments{"process", "--format", format, "--output-dir", output.string()};
    if (json) arguments.push_back("--json");
    arguments.push_back("--");
    for (const fs::path& input : inputs) arguments.push_back(input.string());
    return arguments;
}

// Every invariant a crash must keep, whatever moment it hit.
void expectIntactAfterCrash(const fs::path& output, const fs::path& dataDirectory) {
    for (const fs::path& file : finalFiles(output))
        if (const auto damage = damageOf(file)) ADD_FAILURE() << file << ": " << *damage;
    // Files are committed one after another, so only the one in hand can be left half-made.
    EXPECT_LE(temporaries(output).size(), 1u);
    if (const auto damage = ledgerDamage(dataDirectory)) ADD_FAILURE() << *damage;
    if (const auto damage = journalDamage(dataDirectory)) ADD_FAILURE() << *damage;
}

void expectEveryInputHasAnOutput(const std::vector<fs::path>& inputs, const fs::path& output) {
    std::set<std::string> stems;
    for (const fs::path& file : finalFiles(output)) stems.insert(file.stem().string());
    for (const fs::path& input : inputs) {
        const std::string stem = input.stem().string();
        // A re-run that finds the name taken writes "<stem>_<n>".
        const auto found = std::find_if(stems.begin(), stems.end(), [&](const std::string& candidate) {
            return candidate == stem || candidate.starts_with(stem + "_");
        });
        EXPECT_NE(found, stems.end()) << "no output for " << input;
    }
}

TEST(CrashSafety, KillNineAtRandomPointsLeavesOnlyWholeOutputsAndARerunFinishesEveryFile) {
    testing::TempDir temp;
    std::vector<fs::path> inputs;
    for (int i = 0; i < inputCount; ++i) {
        inputs.push_back(temp / "in" / ("photo-" + std::to_string(100 + i) + ".png"));
        writeFile(inputs.back(), pngImage(32, 32, i));
    }

    // WebP's encoder is the slower one, so it takes one trial in three.
    std::vector<Timing> runs{{"jpeg"}, {"jpeg"}, {"webp"}};
    const UserHome first{temp / "home-whole"};
    for (Timing& run : runs) {
        const fs::path output = temp / ("whole-" + std::to_string(&run - runs.data()));
        ChildProcess child(mireloExecutable(), processArguments(run.format, output, inputs, false), first);
        awaitFirstWrite(output);
        const auto started = std::chrono::steady_clock::now();
        const RunResult whole = child.wait();
        run.writing = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
        expectEveryInputHasAnOutput(inputs, output);
    }

    std::mt19937 random(seed);
    for (int trial = 0; trial < trials; ++trial) {
        const Timing& run = runs[trial % runs.size()];
        const fs::path output = temp / ("out-" + std::to_string(trial));
        // A user of its own per trial keeps the ledger small.
        const UserHome sandbox{temp / ("home-" + std::to_string(trial))};
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<std::int64_t>(0, run.writing.count())(random));
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + run.format + ", kill " +
                     std::to_string(delay.count()) + " µs after the first write");
        {
            ChildProcess child(mireloExecutable(), processArguments(run.format, output, inputs, false), sandbox);
            awaitFirstWrite(output);
            std::this_thread::sleep_for(delay);
            child.signal(SIGKILL);
            const RunResult killed = child.wait();
            // Either the kill landed or the run had already finished cleanly.
            if (killed.signal == 0) EXPECT_EQ(killed.status, 0) << killed.out << killed.err;
            else EXPECT_EQ(killed.signal, SIGKILL);
        }
        expectIntactAfterCrash(output, sandbox.dataDirectory());

        const RunResult rerun = runMirelo(processArguments(run.format, output, inputs, true), sandbox);
        ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        const json::Value report = json::parse(rerun.out);
        ASSERT_EQ(report.at("files").size(), inputs.size());
        const WatchLedger ledger = app::OutputLedgerStore::inDataDirectory(sandbox.dataDirectory()).load();
        for (const json::Value& file : report.at("files")) {
            const std::string status = file.at("status").get<std::string>();
            EXPECT_TRUE(status == "completed" || status == "skipped") << file.dump();
            if (status == "completed") {
                EXPECT_TRUE(ledger.isGeneratedOutput(file.at("outputPath").get<std::string>())) << file.dump();
            }
        }
        expectIntactAfterCrash(output, sandbox.dataDirectory());
        expectEveryInputHasAnOutput(inputs, output);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace mirelo::reliability
