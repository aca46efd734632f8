// The folder scan: set-up of the excluded folders, the walk of each root and the loose files.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <unordered_set>

#include "import/PathRules.h"
#include "mirelo/app/FolderImport.h"
#include "mirelo/app/ImportExtensions.h"
#include "mirelo/core/WatchRule.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::app {
namespace {

namespace fs = std::filesystem;
using paths::Components;

// Seconds that must pass between two progress reports during the walk; the closing report in run
// ignores it.
constexpr double progressInterval = 0.12;

// The four facts the scan looks at. Linux has no packages, so `isPackage` stays false.
struct ItemKind {
    bool isDirectory = false;
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    bool isPackage = false;
};

std::optional<ItemKind> readKind(const fs::path& path) {
    struct stat info {};
    // lstat describes a link itself and not its target, which is what lets the walk recognise
    // links and leave them alone.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return ItemKind{S_ISDIR(info.st_mode), S_ISREG(info.st_mode), S_ISLNK(info.st_mode), false};
}

bool isReadable(const fs::path& path) { return ::access(path.c_str(), R_OK) == 0; }

bool isHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

// The names in one folder, hidden ones left out; no value when the folder cannot be opened.
std::optional<std::vector<std::string>> visibleNames(const fs::path& folder) {
    // All names are read before anyone descends, so the folder is closed again when this function
    // returns.
    platform::DirectoryStream directory(::opendir(folder.c_str()));
    if (!directory) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (!isHidden(name)) names.emplace_back(name);  // also drops "." and ".."
    }
    return names;
}

// The steady clock does not jump when the system time is set, so report intervals cannot become
// negative.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The output folder the scan must not walk into, in resolved form, when the scan can know it.
std::optional<fs::path> outputFolder(const Preset& preset, const std::optional<fs::path>& outputRoot) {
    // A given output root wins over the preset. Without one, only a fixed folder is known in
    // advance; in any other save mode there is no single folder to exclude and the result is
    // empty.
    std::optional<fs::path> base = outputRoot;
    if (!base && preset.saveMode == SaveMode::fixed) {
        try {
            base = FolderAccess::resolve(preset.folderBookmark);
        } catch (const std::exception&) {
            // An unresolvable fixed folder only means nothing is excluded for it.
        }
    }
    if (!base) return std::nullopt;
    return paths::resolvedForm(preset.outputFolder(*base));
}

// Runs one scan: setUp decides what to keep out, the roots are walked outer folders first, then
// the loose files are added. The sets of paths are shared by all roots, which is what keeps
// overlapping roots from yielding a file twice.
class Scanner {
public:
    // Preset, ledger and progress are kept as references and must outlive the scanner. An empty
    // uptime is replaced by the steady clock.
    Scanner(const Preset& preset, const WatchLedger& ledger, const CancellationFlag* cancellation,
            const FolderImport::Progress& progress, FolderImport::Uptime uptime)
        : preset_(preset), ledger_(ledger), cancellation_(cancellation), progress_(progress),
          uptime_(uptime ? std::move(uptime) : FolderImport::Uptime(monotonicSeconds)) {}

    FolderImport run(const std::vector<fs::path>& roots, const std::vector<fs::path>& looseFiles,
                     const std::optional<fs::path>& outputRoot) {
        setUp(roots, outputRoot);
        // One index serves both lists, since setUp stores the resolved roots in the order they
        // were passed.
        for (const std::size_t index : visitingOrder(roots)) walkRoot(roots[index], resolvedRoots_[index]);

        checkCancellation();
        // A loose file already found below a root is not listed again. Loose files are taken as
        // passed, without a look at their extension, the ledger or whether they exist.
        for (const auto& loose : looseFiles)
            if (collected_.insert(paths::key(paths::resolvedForm(loose))).second) result_.files.push_back(loose);
        report(static_cast<std::int64_t>(result_.files.size()));

        // A set, so a path that fails both as a root and inside another root counts once.
        result_.unreadableCount = static_cast<std::int64_t>(unreadable_.size());
        // Moves the member out, so a scanner is good for one run.
        return std::move(result_);
    }

private:
    struct ResolvedRoot {
        fs::path path;
        Components components;
    };

    void setUp(const std::vector<fs::path>& roots, const std::optional<fs::path>& outputRoot) {
        // In this mode folders are left out by name wherever they occur below a root, not by one
        // path as with excluded_.
        if (preset_.saveMode == SaveMode::original && preset_.useSubfolder)
            skippedName_ = trimmedWhitespace(preset_.subfolderName);
        for (const auto& root : roots) {
            fs::path resolved = paths::resolvedForm(root);
            Components parts = paths::components(resolved);
            resolvedRoots_.push_back({std::move(resolved), std::move(parts)});
        }
        // Only an output folder strictly inside a root needs keeping out; one that is a root is walked.
        if (const auto output = outputFolder(preset_, outputRoot)) {
            const Components outputParts = paths::components(*output);
            for (const auto& root : resolvedRoots_) {
                if (outputParts != root.components && paths::liesInside(outputParts, root.components)) {
                    // One match is enough, because the exclusion is a full path and is applied in
                    // every root.
                    excluded_ = outputParts;
                    break;
                }
            }
        }
        // Counting from the start of the scan, the first report during the walk comes after 0.12
        // seconds at the earliest.
        lastReport_ = uptime_();
    }

    // Outer folders first: by the number of components of the standardised path, stable.
    static std::vector<std::size_t> visitingOrder(const std::vector<fs::path>& roots) {
        std::vector<std::size_t> depth;
        for (const auto& root : roots) depth.push_back(paths::components(paths::standardised(root)).size());
        std::vector<std::size_t> order(roots.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // For /a/b/c, /a and /a/b the order is 1, 2, 0. Walking /a marks the folders below it as
        // visited, so walkRoot then skips the nested roots and their files keep the chain that
        // starts at /a. In the reverse order they would be split among the roots.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
        return order;
    }

    void checkCancellation() const {
        // A null flag means the scan cannot be cancelled.
        if (cancellation_) cancellation_->check();
    }

    bool isExcluded(const Components& parts) const { return excluded_ && paths::liesInside(parts, *excluded_); }

    // Named like the subfolder, or below such a folder, inside another root of this scan.
    bool isBelowSkippedName(const Components& parts) const {
        if (!skippedName_) return false;
        for (const auto& other : resolvedRoots_) {
            if (!paths::liesInside(parts, other.components)) continue;
            // The search starts after the other root's own parts, so a root's own name does not
            // count. With "out" as the name, /data/2024/out is skipped below root /data, but
            // /data/out/2024 is not skipped on account of root /data/out. liesInside has to come
            // first, as it makes sure there are enough parts to step over.
            if (std::find(parts.begin() + static_cast<std::ptrdiff_t>(other.components.size()), parts.end(),
                          *skippedName_) != parts.end())
                return true;
        }
        return false;
    }

    // Access, kind and bookmark use the path as passed, while the walk uses the resolved one. A
    // root that is itself a link is therefore dropped, but links among its parent folders do no
    // harm.
    void walkRoot(const fs::path& passed, const ResolvedRoot& root) {
        checkCancellation();
        const platform::ScopedAccess access(passed);
        const std::string rootKey = paths::key(root.path);

        // Catches a root passed twice as well as one already walked as part of an outer root.
        if (visitedFolders_.contains(rootKey)) return;
        if (isExcluded(root.components)) return;
        if (isBelowSkippedName(root.components)) return;
        const auto kind = readKind(passed);
        if (!kind) {
            // An unreachable root is counted and the scan goes on with the others; a root that is
            // no folder is dropped below without being counted.
            unreadable_.insert(rootKey);
            return;
        }
        if (!kind->isDirectory || kind->isSymbolicLink || kind->isPackage) return;
        if (!isReadable(root.path)) {
            unreadable_.insert(rootKey);
            return;
        }
        // Opened before the root is recorded, so scannedRoots holds only roots whose listing could
        // be started.
        auto firstNames = visibleNames(root.path);
        if (!firstNames) {
            unreadable_.insert(rootKey);
            return;
        }

        std::optional<Bytes> bookmark;
        try {
            // Made once for each root and copied into the source of every file found there.
            bookmark = platform::makeBookmark(passed);
        } catch (const std::exception&) {
            // The root is walked all the same; its outputs just carry no bookmark.
        }

        result_.scannedRoots.push_back(root.path);
        visitedFolders_.insert(rootKey);

        std::vector<fs::path> found;
        // Collected apart from the result, so that sorting stays within this root and the roots
        // keep their visiting order.
        walkTree(root, std::move(*firstNames), bookmark, found);

        // Composed text compared byte by byte is code-point order.
        std::vector<std::pair<std::string, fs::path>> keyed;
        keyed.reserve(found.size());
        // std::move is only a cast here; the path is emptied inside emplace_back, after the key
        // has been built from it.
        for (auto& file : found) keyed.emplace_back(canonicalComposed(file.native()), std::move(file));
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            // Two names that differ only in how an accent is composed have equal keys; their
            // stored bytes then decide, so the order does not depend on how the folder was listed.
            return a.first != b.first ? a.first < b.first : a.second.native() < b.second.native();
        });
        for (auto& entry : keyed) result_.files.push_back(std::move(entry.second));
    }

    // Depth first with an explicit stack, so a deep tree costs neither stack frames nor open descriptors.
    void walkTree(const ResolvedRoot& root, std::vector<std::string> firstNames, const std::optional<Bytes>& bookmark,
                  std::vector<fs::path>& found) {
        // A folder waiting to be walked, with its names already read.
        struct Pending {
            fs::path folder;
            std::vector<std::string> chain;  // folder names below the root, as stored on disk
            std::vector<std::string> names;
        };
        std::vector<Pending> stack;
        stack.push_back({root.path, {}, std::move(firstNames)});

        while (!stack.empty()) {
            // Moved out before the loop, because pushing subfolders may reallocate the stack and
            // would leave a reference dangling.
            Pending current = std::move(stack.back());
            stack.pop_back();
            for (const auto& name : current.names) {
                checkCancellation();
                // The walk never follows a link, so a path built below the resolved root is resolved too.
                fs::path item = current.folder / name;
                const auto kind = readKind(item);
                if (!kind) {
                    // The item may have vanished since the listing or be out of reach; it is
                    // counted and the walk continues.
                    unreadable_.insert(paths::key(item));
                    continue;
                }
                if (kind->isSymbolicLink || kind->isPackage) continue;
                if (kind->isDirectory) {
                    const Components parts = paths::components(item);
                    if (isExcluded(parts)) continue;
                    // Comparing the last part is enough, since each folder above it was tested on
                    // the way down.
                    if (skippedName_ && parts.back() == *skippedName_) continue;
                    // An unreadable folder stays unmarked, so if it is also passed as a root,
                    // walkRoot tries it again with that root's own access.
                    if (isReadable(item)) visitedFolders_.insert(paths::key(item));
                    if (auto names = visibleNames(item)) {
                        std::vector<std::string> chain = current.chain;
                        // The chain grows by one name for each level: a file in root/2024/may has
                        // "2024", "may", and a file directly in the root has an empty chain.
                        chain.push_back(name);
                        stack.push_back({std::move(item), std::move(chain), std::move(*names)});
                    } else {
                        unreadable_.insert(paths::key(item));
                    }
                    continue;
                }
                if (!kind->isRegularFile || !hasImportExtension(item)) continue;
                // The app's own results are passed over, so that they are not imported again as
                // sources.
                if (ledger_.isGeneratedOutput(item)) continue;
                // The first find wins; a file reached again through another root is ignored.
                if (!collected_.insert(paths::key(item)).second) continue;

                // Must come before the move in the next step, which leaves item without its path.
                result_.sources.emplace(item, FolderImport::Source{root.path, current.chain, bookmark});
                found.push_back(std::move(item));
                maybeReport();
            }
        }
    }

    void maybeReport() {
        const double now = uptime_();
        // With the last report at 10.00, a file found at 10.10 is not reported and one at 10.13
        // is. The time is renewed only when a report goes out.
        if (now - lastReport_ < progressInterval) return;
        lastReport_ = now;
        // The number of files walked so far over all roots; loose files enter only the closing
        // count.
        report(static_cast<std::int64_t>(collected_.size()));
    }

    void report(std::int64_t count) const {
        if (progress_) progress_(count);
    }

    const Preset& preset_;
    const WatchLedger& ledger_;
    const CancellationFlag* cancellation_;
    const FolderImport::Progress& progress_;
    FolderImport::Uptime uptime_;

    std::vector<ResolvedRoot> resolvedRoots_;
    std::optional<Components> excluded_;
    std::optional<std::string> skippedName_;
    double lastReport_ = 0;

    std::unordered_set<std::string> visitedFolders_;
    std::unordered_set<std::string> collected_;
    std::unordered_set<std::string> unreadable_;
    FolderImport result_;
};

}  // namespace

FolderImport FolderImport::scan(const std::vector<fs::path>& roots, const std::vector<fs::path>& looseFiles,
                                const Preset& preset, const WatchLedger& ledger,
                                const std::optional<fs::path>& outputRoot, const CancellationFlag* cancellation,
                                const Progress& progress, const Uptime& uptime) {
    // A fresh scanner for each call, so nothing carries over between scans, and the references it
    // holds stay valid until run has returned.
    return Scanner(preset, ledger, cancellation, progress, uptime).run(roots, looseFiles, outputRoot);
}

}  // namespace mirelo::app
