// Preparation shared by the dry run and the processing run: checks, effective settings, inputs.
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <set>

#include "engine/InputPaths.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/automation/LocalAutomation.h"

namespace mirelo::automation {
namespace {

namespace fs = std::filesystem;

// Turns a request into the batch that both the dry run and the processing run start from. The
// request is checked first, since later steps rely on it; then come the effective preset and
// options, the destination, the ledger and the sorted inputs, which the folder scan turns into the
// files to process. A fault in the request as a whole throws, while a single unusable input
// becomes a rejected entry and the rest go on.
constexpr std::size_t maximumInputs = 256;

// An embedded NUL would cut the path short once it reaches a system call as a C string, so another
// item than the one named would be looked up.
bool isUsableText(const std::string& text) { return !text.empty() && text.find('\0') == std::string::npos; }

void checkRequest(const AutomationRequest& request) {
    const bool countFits = !request.inputs.empty() && request.inputs.size() <= maximumInputs;
    const bool inputsUsable = std::all_of(request.inputs.begin(), request.inputs.end(), isUsableText);
    const bool qualityFits = !request.quality || qualityFromRaw(*request.quality).has_value();
    if (!countFits || !inputsUsable || !isUsableText(request.outputDirectory) || !qualityFits)
        throw issues::invalidRequest();
}

// Works on a copy, so the overrides last for this request and the stored preset stays as it is.
// Without a preset ID the overrides apply to a default Preset.
Preset effectivePreset(const LocalAutomation& engine, const AutomationRequest& request) {
    Preset preset;
    if (request.presetID) {
        const PresetDocument document = engine.presetDocument();
        const auto found = std::find_if(document.presets.begin(), document.presets.end(),
                                        [&](const Preset& candidate) { return candidate.id == *request.presetID; });
        if (found == document.presets.end()) throw issues::presetNotFound().about(request.presetID->string());
        preset = *found;
    }
    // Outputs go to the request's folder alone and never replace an existing file.
    preset.saveMode = SaveMode::original;
    preset.useSubfolder = false;
    preset.overwrite = false;
    // The dereference relies on checkRequest having refused a quality that does not parse.
    if (request.quality) preset.quality = *qualityFromRaw(*request.quality);
    if (request.format) {
        // One format can stand for one output only: a preset with two outputs, or with none, is
        // refused.
        if (preset.outputs.size() != 1) throw issues::formatOverride();
        preset.outputs.front().format = *request.format;
    }
    // Comes last because it ends by validating the preset, which then includes the quality and
    // format set above.
    LocalAutomation::applyOutputOverrides(request, preset);
    return preset;
}

// Follows links, unlike classifyInput, and answers false when nothing can be found at the path.
bool isExistingNonFolder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

WatchLedger readLedger(const app::OutputLedgerStore& store) {
    try {
        return store.loadOnce();
    } catch (const std::filesystem::filesystem_error& error) {
        // This handler must stand before the general one, which would catch the same error and
        // lose the system's reason.
        throw issues::ledgerUnreadable().about(error.path1().string() + ": " + error.code().message());
    } catch (const std::exception&) {
        throw issues::ledgerUnreadable().about(store.url().string());
    }
}

AutomationReport::File refused(const fs::path& path, AutomationReport::File::Status status, AutomationIssue issue) {
    AutomationReport::File entry;
    entry.inputPath = path.string();
    entry.status = status;
    entry.issue = std::move(issue);
    return entry;
}

}  // namespace

LocalAutomation::Batch LocalAutomation::prepare(const AutomationRequest& request,
                                                const CancellationFlag& cancellation) const {
    checkRequest(request);
    Batch batch;
    batch.preset = effectivePreset(*this, request);
    batch.options = options;
    // Set over whatever the user's preferences hold, in line with the preset's overwrite being
    // off.
    batch.options.collision = CollisionPolicy::keepBoth;
    if (request.allowUpscale) batch.options.allowUpscale = *request.allowUpscale;

    batch.destination = resolvedFolderPath(request.outputDirectory);
    // A folder that does not exist yet is fine: the processing core creates it when it writes.
    if (isExistingNonFolder(batch.destination)) throw issues::outputNotDirectory().about(batch.destination.string());

    batch.ledgerStore = app::OutputLedgerStore::inDataDirectory(directory);
    // Read before any input is looked at, so an unreadable ledger ends the request before a file
    // is processed.
    const WatchLedger ledger = readLedger(*batch.ledgerStore);

    std::vector<fs::path> roots;
    std::vector<fs::path> looseFiles;
    std::set<fs::path> seen;
    for (const std::string& input : request.inputs) {
        cancellation.check();
        const fs::path path = standardisedPath(input);
        // Compares standardised paths: "/a/b" and "/a/./b/" are one input, and the second is
        // dropped without an entry. A link and its target have different paths and both stay.
        if (!seen.insert(path).second) continue;
        const std::optional<InputKind> kind = classifyInput(path);
        if (!kind) {
            // Failed here and skipped below are told apart later: process reports that there were
            // no supported files only if no rejected entry has failed.
            batch.rejected.push_back(refused(path, AutomationReport::File::Status::failed, issues::inputUnavailable()));
        } else if (*kind == InputKind::folder) {
            roots.push_back(path);
        } else if (*kind == InputKind::file) {
            looseFiles.push_back(path);
        } else {
            batch.rejected.push_back(refused(path, AutomationReport::File::Status::skipped, issues::unsupportedInput()));
        }
    }

    batch.selection = app::FolderImport::scan(roots, looseFiles, batch.preset, ledger, batch.destination,
                                              &cancellation, {});
    batch.directories = batch.selection.outputDirectories();
    return batch;
}

}  // namespace mirelo::automation
