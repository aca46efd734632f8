// The automation engine: presets, request preparation, the dry run and the processing run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/app/FolderImport.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/automation/AutomationPlan.h"
#include "mirelo/automation/AutomationPreset.h"
#include "mirelo/automation/AutomationReport.h"
#include "mirelo/automation/AutomationRequest.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/OutputResult.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/PresetDocument.h"

namespace mirelo::automation {

// Runs inside the front end's own process and shares only files with a running window: the preset
// document, the output ledger with its lock, and the user defaults. Every run is synchronous and
// blocking; front ends call it off their main thread and wait.
struct LocalAutomation {
    // One source file through every output of the preset; the pipeline's processAll by default. A file
    // started before its turn gets a `beforeFirstWrite` (empty otherwise), which the processor calls once,
    // on its own thread, before the file's first report or change to the file system; when it throws, the
    // processor gives up with nothing written.
    using FileProcessor = std::function<std::vector<OutputResult>(
        const std::filesystem::path& source, const Preset& preset, const ProcessingOptions& options,
        const std::filesystem::path& root, const CancellationFlag& cancellation, const OutputNamingContext& naming,
        const std::vector<std::string>& outputDirectoryParts, const std::function<void()>& beforeFirstWrite)>;

    // How far a processing run reads ahead: up to `files` later images at once, started while earlier
    // files are processed, as long as every file in flight fits the memory budget by the scheduler's
    // estimate counted once per frame (a file whose frames are not known waits for its turn and takes
    // the whole budget). No files means strictly one file at a time.
    struct ReadAheadLimits {
        std::size_t files = 0;
        std::int64_t memoryBudget = 0;

        // Sized to the cores this process may run on and to a quarter of physical memory.
        static ReadAheadLimits forMachine();
    };

    struct Batch {
        Preset preset;
        std::filesystem::path destination;
        app::FolderImport selection;
        std::map<std::filesystem::path, std::vector<std::string>> directories;
        std::vector<AutomationReport::File> rejected;
        ProcessingOptions options;
        // The store the selection was checked against; the run records its outputs through it, so the
        // ledger it read is not read and parsed a second time.
        std::optional<app::OutputLedgerStore> ledgerStore;
    };

    // What a processing run tells its front end as it goes, on the run's own thread; any member may be
    // empty. Entries arrive in report order, each as soon as it is final.
    struct Progress {
        // After preparation: the number of entries the report will hold.
        std::function<void(std::size_t total)> planned;
        // A selected file is about to be processed.
        std::function<void(const std::filesystem::path& file)> fileStarted;
        // An entry was added to the report: the refused inputs first, then each file as it ends.
        std::function<void(const AutomationReport::File& entry)> entryAdded;
    };

    std::filesystem::path directory;
    ProcessingOptions options;
    FileProcessor processor = pipelineProcessor();
    ReadAheadLimits readAhead = ReadAheadLimits::forMachine();

    // The per-user data directory and the options of the user defaults, read through a fresh
    // preferences store (which writes its keys back, as every process that creates it does).
    static LocalAutomation current();
    static FileProcessor pipelineProcessor();

    // The saved presets in document order; throws "preset_load_error".
    std::vector<AutomationPreset> presets() const;
    // "presets-v1.json" of the data directory, or the default document when it does not exist.
    PresetDocument presetDocument() const;

    // Checks the request and settles preset, options, destination and inputs. Writes nothing. Throws
    // AutomationIssue or CancellationError.
    Batch prepare(const AutomationRequest& request, const CancellationFlag& cancellation) const;
    // The request's size and naming overrides on every output, then the preset's own check.
    static void applyOutputOverrides(const AutomationRequest& request, Preset& preset);

    // What a processing run would do; writes nothing.
    AutomationPlan preview(const AutomationRequest& request, const CancellationFlag& cancellation) const;
    // Processes the files one after another and records their outputs in the ledger. Throws only what
    // preparation throws; everything later is in the report. Later files may be read, decoded and encoded
    // ahead of their turn, but each writes, reports and is recorded only after every earlier file is done,
    // so that the outcome is the one of strictly sequential processing.
    // `giveUp`, when given and set (a second Ctrl-C), ends the run at once: the file in hand is left to
    // its worker, which stops at its next check, and is reported as cancelled.
    AutomationReport process(const AutomationRequest& request, const CancellationFlag& cancellation,
                             const Progress& progress = {}, const CancellationFlag* giveUp = nullptr) const;
};

}  // namespace mirelo::automation
