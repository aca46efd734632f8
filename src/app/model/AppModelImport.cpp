// Import of chosen and dropped files and folders: the folder scan, the filters, the preset check, the chooser.
#include "mirelo/app/AppModel.h"

#include <QMetaObject>

#include <algorithm>
#include <set>

#include "mirelo/app/ImportExtensions.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/app/TextLookup.h"

namespace mirelo::app {

// The choice may come back much later, so the model is held by a QPointer and importImages repeats
// the checks made here. The two nullopts make it take the preset and options current when the
// choice arrives, and each choice gets a batch id of its own.
void AppModel::chooseImages() {
    if (importing_ || quitWhenFinished_ || !services_.picker) return;
    QPointer<AppModel> self(this);
    services_.picker->chooseImages([self](std::vector<std::filesystem::path> chosen) {
        if (self) self->importImages(chosen, std::nullopt, std::nullopt, Uuid::random());
    });
}

// Loose files alone go straight to submitImport; a single folder among the urls sends the whole
// batch through a background scan first, which reaches submitImport by way of finishFolderScan.
void AppModel::importImages(const std::vector<std::filesystem::path>& urls, const std::optional<Preset>& givenPreset,
                            const std::optional<ProcessingOptions>& givenOptions, const Uuid& batchID) {
    if (urls.empty() || importing_ || quitWhenFinished_ || storageError_ || queueStorageFailed_) return;
    const Preset batchPreset = givenPreset ? *givenPreset : preset();
    const ProcessingOptions options = givenOptions ? *givenOptions : processingOptions();

    const std::vector<std::filesystem::path> folders = FolderImport::directories(urls);
    std::vector<std::filesystem::path> loose;
    // With folders present, loose files without an import extension are left out with no message.
    for (const auto& url : urls)
        if (std::find(folders.begin(), folders.end(), url) == folders.end() && hasImportExtension(url))
            loose.push_back(url);

    if (folders.empty()) {
        // Without folders, a shorter list can only mean unsupported files: of 5 urls with 3
        // supported, the message is set and the 3 still go on.
        if (loose.size() < urls.size()) setMessage("unsupported_input_format");
        if (loose.empty()) return;
        notePendingDrop(batchID);
        FolderImport import;
        import.files = loose;
        submitImport(std::move(import), batchPreset, options, batchID);
        return;
    }

    notePendingDrop(batchID);
    // Set before the scan starts, so a second import is turned away meanwhile. Every way out of
    // the scan has to clear it, or the model stays busy and refuses further imports.
    setImporting(true);
    queue_.setFolderScanCount(0);
    const std::int64_t generation = queueGeneration_;
    auto flag = std::make_shared<CancellationFlag>();
    // The shared flag cancels the scan and also identifies it: later callbacks compare the pointer
    // to tell whether this scan is still the current one.
    folderScan_ = flag;
    const auto ledgerStore = OutputLedgerStore::inDataDirectory(dataDirectory());
    // Held weakly by the work, so queued work never keeps its own runner alive.
    std::weak_ptr<BackgroundTasks> tasks = services_.tasks;
    services_.tasks->run([model = QPointer<AppModel>(this), tasks, flag, folders, loose, batchPreset, options, batchID,
                          generation, ledgerStore]() -> BackgroundTasks::Continuation {
        std::optional<FolderImport> result;
        bool failed = false;
        try {
            const WatchLedger ledger = ledgerStore.loadOnce();  // a store of its own: nothing to keep
            auto progress = [model, tasks, flag](std::int64_t count) {
                if (const auto live = tasks.lock()) live->post([model, flag, count] {
                    // Posted counts can arrive after the scan has ended or another has begun;
                    // those are dropped.
                    if (model && model->folderScan_ == flag) model->queue_.setFolderScanCount(count);
                });
            };
            result = FolderImport::scan(folders, loose, batchPreset, ledger, std::nullopt, flag.get(), progress);
        } catch (...) {
            // A ledger that fails to load ends here as well, so the continuation still runs and
            // importing is cleared.
            failed = true;
        }
        return [model, result = std::move(result), failed, generation, flag, batchPreset, options,
                batchID]() mutable {
            if (model) model->finishFolderScan(std::move(result), failed, generation, flag, batchPreset, options, batchID);
        };
    });
}

void AppModel::finishFolderScan(std::optional<FolderImport> result, bool failed, std::int64_t generation,
                                const SharedCancellationFlag& flag, const Preset& batchPreset,
                                const ProcessingOptions& options, const Uuid& batchID) {
    if (folderScan_ == flag) folderScan_.reset();
    queue_.setFolderScanCount(std::nullopt);
    const bool cancelled = flag->isCancelled();
    if (failed) {
        // A cancelled scan ends without a message, even if it threw.
        if (!cancelled) setMessage("watch_storage_error");
    } else if (result && !cancelled && generation == queueGeneration_ && !cancelOnQuit_ && !queueStorageFailed_ &&
               !storageError_) {
        // Importing stays on through this return: submitImport clears it when nothing is queued,
        // otherwise takeBuiltPart does so with the last part.
        submitImport(std::move(*result), batchPreset, options, batchID);
        return;
    }
    setImporting(false);
    quitCheck();
}

void AppModel::submitImport(FolderImport import, const Preset& givenPreset, const ProcessingOptions& options,
                            const Uuid& batchID) {
    auto endWithoutHandOver = [this] {
        setImporting(false);
        quitCheck();
    };

    std::vector<std::filesystem::path> files;
    for (const auto& file : import.files) {
        const bool scanned = import.sources.count(file) != 0;
        // Only files found by a scan are skipped as earlier outputs; a file chosen directly is
        // kept even when the ledger lists it.
        if (scanned && ledger_.outputs.count(file.string()) != 0 && ledger_.isGeneratedOutput(file)) continue;
        files.push_back(file);
    }

    if (import.unreadableCount > 0)
        setMessage(countText("folder_import_unreadable", import.unreadableCount,
                             "Items or folders that could not be read: %d."));
    if (files.empty()) {
        // The unreadable count set above takes precedence, so this message must not replace it.
        if (import.unreadableCount == 0) setMessage("folder_import_empty");
        return endWithoutHandOver();
    }

    std::set<std::string> queued;
    for (const auto& job : jobs_)
        if (job.isWaitingOrProcessing()) queued.insert(resolvedPath(job.source));
    if (!queued.empty()) {
        std::erase_if(files, [&](const std::filesystem::path& file) {
            // Scanned paths are compared as they stand, the others once resolved, since the queued
            // set holds resolved paths. takeBuiltPart filters again for jobs that other batches
            // add while this one is built.
            const std::string key = import.sources.count(file) != 0 ? file.string() : resolvedPath(file);
            return queued.count(key) != 0;
        });
    }
    if (files.empty()) {
        if (import.unreadableCount == 0) setMessage("folder_import_already_queued");
        return endWithoutHandOver();
    }

    // The list is not empty here, which matters because all_of is true for an empty one. Nine PDFs
    // and one other file keep the given preset.
    const bool allPDF = std::all_of(files.begin(), files.end(), hasPDFExtension);
    const Preset batchPreset = allPDF ? givenPreset.pdfPreset() : givenPreset;
    try {
        // Checked before the folder chooser opens, so an invalid preset ends the import without
        // asking for a folder.
        batchPreset.validate();
    } catch (const ProcessingError& error) {
        setMessage(error.errorDescription());
        return endWithoutHandOver();
    } catch (const CodecError& error) {
        setMessage(error.errorDescription());
        return endWithoutHandOver();
    }

    import.files = files;
    if (batchPreset.saveMode != SaveMode::ask) {
        // The urls and the import carry the same filtered list; import.files was copied from files
        // before this move.
        enqueue({.urls = std::move(files),
                 .preset = batchPreset,
                 .options = options,
                 .folderImport = std::move(import),
                 .batchID = batchID});
        return;
    }

    // A batch of loose files arrives with importing still off; it has to be on while the chooser
    // is open.
    setImporting(true);
    const std::int64_t generation = queueGeneration_;
    if (!services_.picker) return endWithoutHandOver();
    QPointer<AppModel> self(this);
    services_.picker->chooseFolder(
        text("choose_folder", "Choose Folder"),
        [self, generation, import, batchPreset, options, batchID](std::optional<std::filesystem::path> folder) mutable {
            if (!self) return;
            // The queue may have changed while the chooser was open, so the conditions are read
            // again; no folder means the import was given up.
            if (!folder || generation != self->queueGeneration_ || self->cancelOnQuit_ || self->storageError_ ||
                self->queueStorageFailed_) {
                self->setImporting(false);
                self->quitCheck();
                return;
            }
            import.excludeOutput(*folder, batchPreset);
            // Leaving out the output can empty a list that had files before the choice.
            if (import.files.empty()) {
                self->setMessage("folder_import_empty");
                self->setImporting(false);
                self->quitCheck();
                return;
            }
            self->setImporting(true);
            // The urls come from import.files, not from the earlier list, so files just excluded
            // are not queued.
            self->enqueue({.urls = import.files,
                           .preset = batchPreset,
                           .options = options,
                           .root = *folder,
                           .folderImport = import,
                           .batchID = batchID});
        });
}

}  // namespace mirelo::app
