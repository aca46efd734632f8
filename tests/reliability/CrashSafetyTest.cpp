// kill -9 at random points of a run: only whole outputs under final names, parsable documents, a clean re-run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "Child.h"
#include "Images.h"
#include "Outputs.h"
#include "TempDir.h"
#include "mirelo/core/Json.h"
#include "mirelo/core/WatchLedger.h"

namespace mirelo::reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int inputCount = 40;
constexpr int trials = 24;
constexpr std::uint32_t seed = 0x6D69726C;

struct Timing {
    std::string format;
    std::chrono::microseconds duration{};  // of one whole run, measured, never asserted on
};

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
    const Sandbox sandbox{temp / "home"};
    fs::create_directories(sandbox.home);
    std::vector<fs::path> inputs;
    for (int i = 0; i < inputCount; ++i) {
        inputs.push_back(temp / "in" / ("photo-" + std::to_string(100 + i) + ".png"));
        writeFile(inputs.back(), pngImage(48, 48, i));
    }

    std::vector<Timing> runs{{"jpeg"}, {"webp"}};
    for (Timing& run : runs) {
        const auto started = std::chrono::steady_clock::now();
        const Finished whole = runMirelo(processArguments(run.format, temp / ("whole-" + run.format), inputs, false), sandbox);
        run.duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
        expectEveryInputHasAnOutput(inputs, temp / ("whole-" + run.format));
    }

    std::mt19937 random(seed);
    for (int trial = 0; trial < trials; ++trial) {
        const Timing& run = runs[trial % runs.size()];
        const fs::path output = temp / ("out-" + std::to_string(trial));
        const auto delay = std::chrono::microseconds(
            std::uniform_int_distribution<std::int64_t>(0, run.duration.count())(random));
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + run.format + ", kill after " +
                     std::to_string(delay.count()) + " µs");
        {
            Child child(processArguments(run.format, output, inputs, false), sandbox);
            std::this_thread::sleep_for(delay);
            child.kill(SIGKILL);
            const Finished killed = child.wait();
            // Either the kill landed or the run had already finished cleanly.
            if (killed.signal == 0) EXPECT_EQ(killed.status, 0) << killed.out << killed.err;
            else EXPECT_EQ(killed.signal, SIGKILL);
        }
        expectIntactAfterCrash(output, sandbox.dataDirectory());

        const Finished rerun = runMirelo(processArguments(run.format, output, inputs, true), sandbox);
        ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        const json::Value report = json::parse(rerun.out);
        ASSERT_EQ(report.at("files").size(), inputs.size());
        const WatchLedger ledger = fromJson<WatchLedger>(readText(sandbox.dataDirectory() / WatchLedger::fileName));
        for (const json::Value& file : report.at("files")) {
            const std::string status = file.at("status").get<std::string>();
            EXPECT_TRUE(status == "completed" || status == "skipped") << file.dump();
            if (status == "completed") EXPECT_TRUE(ledger.isGeneratedOutput(file.at("outputPath").get<std::string>())) << file.dump();
        }
        expectIntactAfterCrash(output, sandbox.dataDirectory());
        expectEveryInputHasAnOutput(inputs, output);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace mirelo::reliability
