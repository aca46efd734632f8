// The job record's stored form, its output total and the status its results give.
#include "mirelo/app/ImageJob.h"

#include <utility>

#include "mirelo/core/FileURL.h"
#include "mirelo/core/Json.h"

namespace mirelo::app {
namespace {

// Turns a job record into JSON and back, and works out a finished job's status from its results.
// ImageJob::encode and ImageJob::decode have to change together: a key written by one is looked up
// by name in the other, and members that are unset leave no key behind. The status names in this
// table serve both directions, so renaming one makes records stored under the old name fail to map
// back to a status.
constexpr std::array<std::pair<ImageJob::Status, std::string_view>, 7> statusNames{{
    {ImageJob::Status::waiting, "waiting"},
    {ImageJob::Status::processing, "processing"},
    {ImageJob::Status::completed, "completed"},
    {ImageJob::Status::partial, "partial"},
    {ImageJob::Status::failed, "failed"},
    {ImageJob::Status::cancelled, "cancelled"},
    {ImageJob::Status::skipped, "skipped"},
}};

std::filesystem::path decodeFileURL(const json::Value& value) {
    auto path = pathFromFileURL(json::asString(value));
    // Throwing makes the whole record fail to decode, rather than yielding a job with an empty
    // path.
    if (!path) throw json::DecodeError("not a file URL");
    return *path;
}

void writeOptionalData(json::Writer& writer, std::string_view key, const std::optional<Bytes>& data) {
    if (data) writer.key(key).data(*data);
}

}  // namespace

std::string_view rawValue(ImageJob::Status status) {
    for (const auto& [candidate, name] : statusNames)
        if (candidate == status) return name;
    // Reached only by a value without a row in the table; it still gives a name that
    // jobStatusFromRaw accepts.
    return "waiting";
}

std::optional<ImageJob::Status> jobStatusFromRaw(std::string_view raw) {
    for (const auto& [candidate, name] : statusNames)
        if (name == raw) return candidate;
    // Unlike rawValue there is no fallback here: an unknown name gives no status and the caller
    // has to deal with it.
    return std::nullopt;
}

std::int64_t ImageJob::outputBytes() const {
    std::int64_t total = 0;
    for (const auto& result : results)
        if (result.output) total += result.output->bytes;
    return total;
}

// The order of the checks settles mixed lists. Completed with failed gives partial, failed with
// skipped or cancelled gives failed, and skipped with cancelled falls through to cancelled. A job
// without results counts as completed.
ImageJob::Status finalStatus(const std::vector<OutputResult>& results) {
    using S = OutputResult::Status;
    auto all = [&](S s) {
        for (const auto& r : results)
            if (r.status != s) return false;
        return true;
    };
    auto any = [&](S s) {
        for (const auto& r : results)
            if (r.status == s) return true;
        return false;
    };
    if (results.empty() || all(S::completed)) return ImageJob::Status::completed;
    if (any(S::completed)) return ImageJob::Status::partial;
    if (all(S::skipped)) return ImageJob::Status::skipped;
    if (any(S::failed)) return ImageJob::Status::failed;
    return ImageJob::Status::cancelled;
}

// Not every member is stored: previewable, which the job builder sets, has no key here and is back
// at its default after decoding.
void ImageJob::encode(json::Writer& writer) const {
    writer.beginObject();
    writer.key("id").uuid(id);
    writer.key("batchID").uuid(batchID);
    writer.key("source").string(fileURLString(source));
    writer.key("preset");
    preset.encode(writer);
    writer.key("options");
    options.encode(writer);
    // An unset optional is left out, which decode takes as unset; required members below are
    // written even when zero or empty.
    if (root) writer.key("root").string(fileURLString(*root));
    if (watchID) writer.key("watchID").uuid(*watchID);
    if (clipboardFormat) writer.key("clipboardFormat").string(rawValue(*clipboardFormat));
    writeOptionalData(writer, "sourceBookmark", sourceBookmark);
    if (sourceDigest) writer.key("sourceDigest").string(*sourceDigest);
    writeOptionalData(writer, "watchBookmark", watchBookmark);
    writeOptionalData(writer, "rootBookmark", rootBookmark);
    writeOptionalData(writer, "sourceFolderBookmark", sourceFolderBookmark);
    // An empty list is still written, as an empty array, and decodes to a list that is set but
    // empty. That keeps it distinct from a job that has no list at all.
    if (outputDirectoryParts) {
        writer.key("outputDirectoryParts").beginArray();
        for (const auto& part : *outputDirectoryParts) writer.string(part);
        writer.endArray();
    }
    if (naming) {
        writer.key("naming");
        naming->encode(writer);
    }
    writer.key("needsResume").boolean(needsResume);
    writer.key("status").string(rawValue(status));
    writer.key("inputBytes").integer(inputBytes);
    writer.key("width").integer(width);
    writer.key("height").integer(height);
    writer.key("sourceFormat").string(sourceFormat);
    if (sourceFrameCount) writer.key("sourceFrameCount").integer(*sourceFrameCount);
    writer.key("results").beginArray();
    for (const auto& result : results) result.encode(writer);
    writer.endArray();
    if (error) writer.key("error").string(*error);
    writer.endObject();
}

// Nothing is caught here, so a missing required key or a bad value ends the decoding of this job.
// The journal's decodeAndRepair turns that into a rejection of the whole journal.
ImageJob ImageJob::decode(const json::Value& value) {
    const json::Object object(value);
    ImageJob job;
    job.id = object.uuid("id");
    job.batchID = object.uuid("batchID");
    job.source = decodeFileURL(object.at("source"));
    job.preset = Preset::decode(object.at("preset"));
    job.options = ProcessingOptions::decode(object.at("options"));
    // The key may be absent, but when present its value must be a file URL just like the source.
    if (const auto* root = object.find("root")) job.root = decodeFileURL(*root);
    job.watchID = object.optionalUuid("watchID");
    job.clipboardFormat = object.optionalEnumeration<ImageFormat>("clipboardFormat", imageFormatFromRaw);
    job.sourceBookmark = object.optionalData("sourceBookmark");
    job.sourceDigest = object.optionalString("sourceDigest");
    job.watchBookmark = object.optionalData("watchBookmark");
    job.rootBookmark = object.optionalData("rootBookmark");
    job.sourceFolderBookmark = object.optionalData("sourceFolderBookmark");
    if (const auto* parts = object.find("outputDirectoryParts")) {
        const auto& array = json::asArray(*parts);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < json::arraySize(array); ++i)
            names.push_back(json::asString(json::arrayElement(array, i)));
        // Assigned only when the key exists, so that an absent key leaves the optional unset.
        job.outputDirectoryParts = std::move(names);
    }
    if (const auto* naming = object.find("naming")) job.naming = OutputNamingContext::decode(*naming);
    // Read as stored; the journal sets the flag on every job it loads, whatever the value here.
    job.needsResume = object.boolean("needsResume");
    job.status = object.enumeration<ImageJob::Status>("status", jobStatusFromRaw);
    job.inputBytes = object.integer("inputBytes");
    job.width = object.integer("width");
    job.height = object.integer("height");
    job.sourceFormat = object.string("sourceFormat");
    job.sourceFrameCount = object.optionalInteger("sourceFrameCount");
    const auto& results = object.array("results");
    for (std::size_t i = 0; i < json::arraySize(results); ++i)
        job.results.push_back(OutputResult::decode(json::arrayElement(results, i)));
    job.error = object.optionalString("error");
    return job;
}

}  // namespace mirelo::app
