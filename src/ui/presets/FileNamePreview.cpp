// Predicting the names of the draft's outputs for the newest image batch, as the pipeline will name them.
#include "mirelo/ui/presets/FileNamePreview.h"

#include <set>

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace mirelo::ui::presets {
namespace {

// Predicts output names by running the draft's outputs over the newest batch's images, or over two
// invented photos when no usable job exists. filenamePreviews first collects the outputs with
// variable naming, since only these get an entry, then feeds the PreviewSource records from
// batchSources to previewFilename. Names of fixed outputs go into the same map of folder and name,
// so a clash with one of them still shows on the variable output. The timestamp is made once, so
// sources without naming of their own share it.
struct PreviewSource {
    std::string name;
    ImageFormat format = ImageFormat::png;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t frameCount = 1;
    OutputNamingContext naming;
    std::string folder;
};

// Both sizes must be known and positive, as the name is predicted from them; PDF jobs are left out
// altogether.
bool isImageWithSize(const app::ImageJob& job) { return job.width > 0 && job.height > 0 && job.sourceFormat != "PDF"; }

std::string lowercasedAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<PreviewSource> batchSources(const Preset& draft, const std::vector<app::ImageJob>& jobs,
                                        const std::string& timestamp) {
    std::optional<Uuid> batch;
    // Walking from the back makes the last usable job decide the batch; unusable jobs after it are
    // passed over.
    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job)
        if (isImageWithSize(*job)) {
            batch = job->batchID;
            break;
        }
    std::vector<PreviewSource> sources;
    if (!batch) return sources;
    for (const app::ImageJob& job : jobs) {
        if (job.batchID != *batch || !isImageWithSize(job)) continue;
        PreviewSource source;
        source.name = job.source.stem().string();
        source.format = imageFormatFromRaw(lowercasedAscii(job.sourceFormat)).value_or(ImageFormat::png);
        source.width = job.width;
        source.height = job.height;
        source.frameCount = job.sourceFrameCount.value_or(1);
        // A job without stored naming is numbered by its place among the usable jobs: with two
        // sources already collected it gets 3.
        source.naming =
            job.naming.value_or(OutputNamingContext{static_cast<std::int64_t>(sources.size()) + 1, timestamp});
        // Only this save mode depends on where each source lies. Otherwise the folder stays empty,
        // so all sources share one folder in the conflict check.
        if (draft.saveMode == SaveMode::original)
            source.folder =
                QDir::cleanPath(QFileInfo(QString::fromStdString(job.source.string())).absolutePath()).toStdString();
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace

std::map<Uuid, FilenamePreview> filenamePreviews(const Preset& draft, const std::vector<app::ImageJob>& jobs, Date now,
                                                 const ProcessingOptions& options) {
    std::set<Uuid> variable;
    for (const OutputSpec& output : draft.outputs)
        if (output.usesVariableNaming()) variable.insert(output.id);
    std::map<Uuid, FilenamePreview> result;
    if (variable.empty()) return result;

    const std::string timestamp = OutputNamingContext::make(1, now).timestamp;
    std::vector<PreviewSource> sources = batchSources(draft, jobs, timestamp);
    const bool samples = sources.empty();
    if (samples)
        for (std::int64_t k = 1; k <= 2; ++k)
            sources.push_back({"photo-" + std::to_string(k), ImageFormat::png, 2400, 1600, 1, {k, timestamp}, {}});

    // A folder and a name (lower-cased, NUL between) stay with the first output that produced them.
    std::map<std::string, Uuid> seen;
    for (std::size_t p = 0; p < sources.size(); ++p) {
        const PreviewSource& source = sources[p];
        for (const OutputSpec& output : draft.outputs) {
            const auto name = output.previewFilename(source.name, source.format, source.width, source.height,
                                                     source.naming, options, source.frameCount);
            if (!name) continue;
            const bool isVariable = variable.count(output.id) != 0;
            // Two names per output are enough to show, but later sources still go on to the
            // conflict check.
            if (p < 2 && isVariable) {
                FilenamePreview& entry = result[output.id];
                entry.names.push_back(*name);
                entry.isSample = samples;
            }
            // The invented photos never mark a conflict, since no real files stand behind them.
            if (samples) continue;
            const std::string key = unicodeLowercased(source.folder) + '\0' + unicodeLowercased(*name);
            const auto [found, inserted] = seen.emplace(key, output.id);
            if (inserted) continue;
            // Marks the first holder of the name and the newcomer. Both ids can be the same
            // output, when two sources lead it to one name.
            for (const Uuid& id : {found->second, output.id})
                if (variable.count(id)) result[id].hasConflict = true;
        }
    }
    return result;
}

}  // namespace mirelo::ui::presets
