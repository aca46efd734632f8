// Reading and updating the output ledger and the queue journal at 1,000, 10,000 and 100,000 entries
// (and reading at the 50,000 of ledger-run.sh).
// LedgerRecordOne at 1,000 and 100,000 entries should be within 1.5 times of each other.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/core/Json.h"
#include "mirelo/platform/AtomicFile.h"

namespace {

namespace fs = std::filesystem;
using mirelo::FileStamp;
using mirelo::WatchLedger;
using mirelo::app::ImageJob;
using mirelo::app::OutputLedgerStore;

// A private folder under $TMPDIR (or /tmp), removed at the end.
class Scratch {
public:
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mirelo-records-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~Scratch() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A ledger as months of use leave it: `count` outputs under photo folders, one output replaced its source.
WatchLedger ledgerOf(std::int64_t count) {
    WatchLedger ledger;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string path = "/home/someone/Pictures/2026/album-" + std::to_string(i / 500) + "/IMG_" +
                                 std::to_string(100000 + i) + "_compressed.jpg";
        ledger.outputs[path] = FileStamp{static_cast<std::uint64_t>(100000 + i), 788000000.123456 + i,
                                         static_cast<std::uint64_t>(3000000 + i)};
    }
    return ledger;
}

void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The ledger file of `count` outputs in the scratch folder, on the disk (fsynced) before the timing starts,
// so that the first timed fsyncs do not flush it.
fs::path ledgerFile(const Scratch& scratch, std::int64_t count) {
    const fs::path file = scratch.path() / WatchLedger::fileName;
    mirelo::platform::writeFileAtomically(file, mirelo::toJson(ledgerOf(count)));
    return file;
}

// A small file to record as an output.
fs::path outputFile(const Scratch& scratch) {
    const fs::path output = scratch.path() / "out.webp";
    writeText(output, "output");
    return output;
}

// One unlocked read and parse of the whole ledger file, as an import or a new process does.
void LedgerLoad(benchmark::State& state) {
    Scratch scratch;
    const fs::path file = ledgerFile(scratch, state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(OutputLedgerStore(file).load());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
}

// The ledger's text to the ledger, without the file read: what a run's preparation spends on a large
// ledger beyond reading the file.
void LedgerDecode(benchmark::State& state) {
    const std::string text = mirelo::toJson(ledgerOf(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(WatchLedger::decodeText(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The same text to the generic value tree alone, as every other stored document is read.
void JsonParse(benchmark::State& state) {
    const std::string text = mirelo::toJson(ledgerOf(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(mirelo::json::parse(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// One recorded output, as a processing run records each file's: one line appended to the record file
// under the lock and fsynced, and, once the records pass a share of the ledger, a fold of them into the
// ledger (its cost spread over the records that led to it). The same at any ledger size.
void LedgerRecordOne(benchmark::State& state) {
    Scratch scratch;
    const fs::path file = ledgerFile(scratch, state.range(0));
    const fs::path output = outputFile(scratch);
    const OutputLedgerStore store(file);
    store.load();  // a run's preparation reads the ledger once
    for (auto _ : state) store.recordOutputs({output}, std::nullopt);
}

// Any other change (a watch rule's scan state) by a kept store: the outputs are walked for changes.
void LedgerChangeState(benchmark::State& state) {
    Scratch scratch;
    const fs::path file = ledgerFile(scratch, state.range(0));
    const OutputLedgerStore store(file);
    const mirelo::Uuid rule = mirelo::Uuid::random();
    double since = 0;
    const auto change = [&](WatchLedger& ledger) { ledger.states[rule].pending["/watched/a.jpg"].since = ++since; };
    store.apply(change);
    for (auto _ : state) store.apply(change);
}

// Any other change by a fresh store each time (or after another process wrote): read, parse, change,
// write the whole ledger.
void LedgerRecordOneUncached(benchmark::State& state) {
    Scratch scratch;
    const fs::path file = ledgerFile(scratch, state.range(0));
    const fs::path output = outputFile(scratch);
    for (auto _ : state)
        OutputLedgerStore(file).apply([&](WatchLedger& ledger) { ledger.recordOutput(output, std::nullopt); });
}

// The encode alone, without the write.
void LedgerEncode(benchmark::State& state) {
    const WatchLedger ledger = ledgerOf(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(mirelo::toJson(ledger));
}

std::vector<ImageJob> jobsOf(std::int64_t count) {
    std::vector<ImageJob> jobs(static_cast<std::size_t>(count));
    const mirelo::Uuid batch = mirelo::Uuid::random();
    for (std::int64_t i = 0; i < count; ++i) {
        ImageJob& job = jobs[static_cast<std::size_t>(i)];
        job.batchID = batch;
        job.source = "/home/someone/Pictures/2026/IMG_" + std::to_string(100000 + i) + ".jpg";
        job.naming = mirelo::OutputNamingContext{i + 1, "20261226120000"};
        job.width = 4000;
        job.height = 3000;
        job.sourceFormat = "JPEG";
        job.inputBytes = 3000000;
    }
    return jobs;
}

// Reading the queue journal back at start-up: parse, decode and check every job.
void JournalRead(benchmark::State& state) {
    Scratch scratch;
    const fs::path file = scratch.path() / mirelo::app::QueueJournal::fileName;
    mirelo::app::QueueJournal::write(file, jobsOf(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(mirelo::app::QueueJournal::read(file));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(file)));
}

// One journal rewrite, as every change of the job list makes.
void JournalWrite(benchmark::State& state) {
    Scratch scratch;
    const fs::path file = scratch.path() / mirelo::app::QueueJournal::fileName;
    const std::vector<ImageJob> jobs = jobsOf(state.range(0));
    for (auto _ : state) mirelo::app::QueueJournal::write(file, jobs);
}

void entries(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

// The ledger size of the whole-run measurement (ledger-run.sh).
void runLedger(benchmark::internal::Benchmark* b) { b->Arg(50000)->Unit(benchmark::kMillisecond); }

BENCHMARK(LedgerLoad)->Apply(entries)->Arg(50000);
BENCHMARK(LedgerDecode)->Apply(runLedger);
BENCHMARK(JsonParse)->Apply(runLedger);
BENCHMARK(LedgerRecordOne)->Apply(entries);
BENCHMARK(LedgerChangeState)->Apply(entries);
BENCHMARK(LedgerRecordOneUncached)->Apply(entries);
BENCHMARK(LedgerEncode)->Apply(entries);
BENCHMARK(JournalRead)->Apply(entries);
BENCHMARK(JournalWrite)->Apply(entries);

}  // namespace

BENCHMARK_MAIN();
