// The job row's texts and choices: name, sizes, saving, status, error and the two action slots.
#include "mirelo/ui/main/JobRowContent.h"

#include <cmath>

#include <QLocale>
#include <QString>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/TextLookup.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;

// The two separators carry their own spaces, so texts are joined by plain concatenation, as in
// "1920 × 1080 · PNG". The dash stands where there is no output size to show.
constexpr const char* dot = " \u00B7 ";
constexpr const char* times = " \u00D7 ";
constexpr const char* emDash = "\u2014";

// Goes through QString so that letters outside ASCII are raised too and the result doesn't depend
// on the C locale.
std::string upper(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString();
}

// Uses the default locale, so 1.5 with one decimal may read "1.5" or "1,5".
std::string localNumber(double value, int decimals) { return QLocale().toString(value, 'f', decimals).toStdString(); }

// The first result's output, when there is one.
const ProcessedOutput* firstOutput(const app::ImageJob& job) {
    // A result can exist without an output, so both are checked before the dereference.
    if (job.results.empty() || !job.results.front().output) return nullptr;
    // The pointer leads into the job, so it holds only while the job and its results stay
    // unchanged.
    return &*job.results.front().output;
}

// The format the job produces or produced; absent when neither a result nor the preset can say.
std::optional<std::string> targetFormat(const app::ImageJob& job, const ProcessedOutput* output) {
    // An actual output is preferred to the preset, since it says what was really written.
    if (output) return upper(rawValue(output->format));
    // A journal damaged enough to lose the preset's outputs leaves nothing to name.
    if (job.preset.outputs.empty()) return std::nullopt;
    const OutputFormat format = job.preset.outputs.front().format;
    // Keeping the original format means naming the source's. That text is passed on as stored and
    // may be empty, which jobRowContent() checks before adding it to the line.
    if (format == OutputFormat::original) return job.sourceFormat;
    return upper(rawValue(format));
}

// Compares the output with the input in percent. From 1000 bytes to 750 gives 25 and "reduced"; to
// 1300 gives -30, shown as 30 with "increased". There is no saving without an output, for a
// skipped one, or for an input below one byte, which would also divide by zero.
std::optional<JobRowContent::Saving> saving(const app::ImageJob& job, const ProcessedOutput* output,
                                            const RowTexts& texts) {
    if (!output || output->skipped || job.inputBytes < 1) return std::nullopt;
    const double x = (1.0 - static_cast<double>(output->bytes) / static_cast<double>(job.inputBytes)) * 100.0;
    // The direction is taken before rounding and the text shows only the magnitude. Equal sizes
    // count as reduced by 0, while 1000 to 1001 bytes is -0.1 and reads as increased by 0.
    const bool reduced = x >= 0;
    // Rounded to the nearest whole number, halves to even.
    const double magnitude = std::nearbyint(std::fabs(x));
    return JobRowContent::Saving{texts.text(reduced ? "reduced" : "increased") + " " + localNumber(magnitude, 0) + "%",
                                 reduced};
}

// Sets only the marker and its tone; the wording comes from statusKey(). The switch has no
// default, so a new status should be added to it explicitly, or the row keeps the values it was
// created with.
void fillStatus(JobRowContent& row, const app::ImageJob& job) {
    switch (job.status) {
        case Status::waiting:
            row.marker = StatusMarker::smallDot;
            row.statusTone = Tone::secondary;
            break;
        case Status::processing:
            row.marker = StatusMarker::spinner;
            row.statusTone = Tone::accent;
            break;
        case Status::completed:
            row.marker = StatusMarker::checkmark;
            row.statusTone = Tone::success;
            break;
        case Status::failed:
            row.marker = StatusMarker::exclamation;
            // A failure keeps a quiet tone here, because the row paints the error text below it in
            // the danger colour.
            row.statusTone = Tone::secondary;
            break;
        case Status::partial:
        case Status::cancelled:
        case Status::skipped:
            row.marker = StatusMarker::dot;
            row.statusTone = Tone::secondary;
            break;
    }
}

void fillButtons(JobRowContent& row, const app::ImageJob& job, const ProcessedOutput* output, const RowTexts& texts) {
    // The second slot is filled before the switch, so each status has a remove button and the
    // cases only change what differs.
    row.secondButton = {"xmark", texts.text("remove"), RowAction::remove};
    switch (job.status) {
        case Status::completed:
            row.firstButton = RowButton{"folder", texts.text("reveal"), RowAction::reveal};
            // Without an output the reveal button still appears, but revealURL keeps its initial
            // value.
            if (output) row.revealURL = output->url;
            break;
        case Status::failed:
        case Status::partial:
            row.firstButton = RowButton{"arrow.clockwise", texts.text("retry"), RowAction::retry};
            break;
        // Only the help text changes while a job runs. The icon and RowAction::remove stay, so
        // whoever handles the action receives the same one for cancelling and for removing.
        case Status::processing: row.secondButton.help = texts.text("cancel"); break;
        case Status::waiting:
        case Status::cancelled:
        case Status::skipped: break;
    }
}

}  // namespace

RowTexts RowTexts::from(const app::AppPreferences& preferences) {
    // The three functions hold a reference to the preferences, which must therefore outlive the
    // returned RowTexts. They look texts up at each call, not once here. Their order must match
    // the order of the members.
    return {[&preferences](std::string_view key) { return preferences.text(key); },
            [&preferences](std::string_view message) { return preferences.readableError(message); },
            [&preferences](std::string_view key, long long n) { return preferences.countText(key, n); }};
}

std::string RowTexts::counted(std::string_view key, long long n) const {
    // Without a count function the text falls back to the key's "_other" form for each number, so
    // "byte_count" is looked up as "byte_count_other", even for 1.
    if (count) return count(key, n);
    return app::formatCount(text(std::string(key) + "_other"), n);
}

// The returned views point to string literals and stay valid after the job is gone. A waiting job
// that needs resuming gets its own wording, although fillStatus() gives it the same marker as
// other waiting jobs.
std::string_view statusKey(const app::ImageJob& job) {
    switch (job.status) {
        case Status::waiting: return job.needsResume ? "awaiting_resume" : "waiting";
        case Status::processing: return "processing_now";
        case Status::completed: return "completed";
        case Status::partial: return "partial";
        case Status::failed: return "failed";
        case Status::cancelled: return "cancelled";
        case Status::skipped: return "skipped";
    }
    return "waiting";
}

// Units step by 1000, not 1024. A negative size is treated as zero.
std::string fileSizeText(std::int64_t bytes, const RowTexts& texts) {
    if (bytes < 0) bytes = 0;
    // The unit of whole bytes is a word of the language; the larger units are written alike everywhere.
    if (bytes < 1000) return texts.counted("byte_count", bytes);
    // The kilobyte limit is tested on the rounded value, so "1000 KB" never appears: 999499 bytes
    // give "999 KB", while 999500 round to 1000 and move on to become 1.0 MB.
    const double value = static_cast<double>(bytes);
    // Kilobytes whole, megabytes to one place and larger units to two, as file managers show sizes.
    if (std::nearbyint(value / 1e3) < 1000) return localNumber(std::nearbyint(value / 1e3), 0) + " KB";
    // The same idea at one decimal: 999949999 bytes round to 999.9 and stay in megabytes, while
    // 999950000 round to 1000.0 and become 1.00 GB.
    if (std::round(value / 1e5) / 10 < 1000) return localNumber(value / 1e6, 1) + " MB";
    if (value < 1e12) return localNumber(value / 1e9, 2) + " GB";
    return localNumber(value / 1e12, 2) + " TB";
}

JobRowContent jobRowContent(const app::ImageJob& job, const RowTexts& texts) {
    JobRowContent row;
    const std::string fileName = job.source.filename().string();
    const std::string extension = job.source.has_extension() ? job.source.extension().string() : std::string();
    // Only the last extension is split off, so "photo.final.jpg" gives "photo.final" and ".jpg".
    row.stem = fileName.substr(0, fileName.size() - extension.size());
    row.extension = extension.size() > 1 ? extension : std::string();
    // A name ending in a bare dot has the extension ".", which is dropped above; the stem then
    // takes the whole name back so that the dot isn't lost.
    if (row.extension.empty()) row.stem = fileName;
    row.tooltip = job.source.string();
    row.accessibleName = fileName;
    row.dimensions = std::to_string(job.width) + times + std::to_string(job.height);
    if (!job.sourceFormat.empty()) row.dimensions += dot + job.sourceFormat;
    // Only the presence of a clipboard format matters here; its value isn't shown.
    if (job.clipboardFormat) row.clipboardLine = texts.text("clipboard_source");

    row.sourceSize = fileSizeText(job.inputBytes, texts);
    const ProcessedOutput* output = firstOutput(job);
    const std::size_t outputCount = job.preset.outputs.size();
    // With several outputs the line shows their total size and number. No single format or saving
    // would describe them all, so both are left out.
    if (outputCount >= 2) {
        row.sizeLine = fileSizeText(job.outputBytes(), texts) + dot +
                       texts.counted("outputs_count", static_cast<long long>(outputCount));
    } else {
        // A skipped or absent output shows the dash, but the format can still follow it, since
        // targetFormat() can answer from the preset.
        row.sizeLine = output && !output->skipped ? fileSizeText(output->bytes, texts) : emDash;
        if (const auto format = targetFormat(job, output); format && !format->empty()) row.sizeLine += dot + *format;
        row.saving = saving(job, output, texts);
    }

    row.statusKey = std::string(statusKey(job));
    row.statusText = texts.text(row.statusKey);
    fillStatus(row, job);
    // This looks at the first output alone, also when the preset has several.
    if (output && output->keptOriginalSize) row.keptOriginal = texts.text("kept_original");
    // An error kept on a job in another state, such as one waiting again, is not shown.
    if (job.error && (job.status == Status::failed || job.status == Status::partial))
        row.error = texts.readableError(*job.error);
    fillButtons(row, job, output, texts);
    return row;
}

std::string jobListSummary(std::int64_t jobs, std::int64_t outputs, const RowTexts& texts) {
    return texts.counted("images_count", static_cast<long long>(jobs)) + dot +
           texts.counted("outputs_count", static_cast<long long>(outputs));
}

}  // namespace mirelo::ui
