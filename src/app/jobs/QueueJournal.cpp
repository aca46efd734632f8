// Writing the queue journal, and its strict reading and repair at start-up.
#include "mirelo/app/QueueJournal.h"

#include <exception>
#include <unordered_set>

#include "mirelo/core/Json.h"
#include "mirelo/platform/AtomicFile.h"

namespace mirelo::app::QueueJournal {
namespace {

// A job whose names depend on its batch position cannot be run again without that position.
bool needsNaming(const Preset& preset) {
    for (const auto& output : preset.outputs)
        if (output.filenameMode != FilenameMode::original || output.usesVariableNaming()) return true;
    return false;
}

}  // namespace

// Completed, cancelled and skipped jobs are left out and so do not return after a restart. The
// encoders below share this test, which keeps their journals alike.
bool isJournalled(ImageJob::Status status) {
    using S = ImageJob::Status;
    return status == S::waiting || status == S::processing || status == S::partial || status == S::failed;
}

std::string encode(const std::vector<ImageJob>& jobs) {
    json::Writer writer;
    writer.beginObject();
    writer.key("schemaVersion").integer(writtenSchemaVersion);
    writer.key("jobs").beginArray();
    for (const auto& job : jobs)
        if (isJournalled(job.status)) job.encode(writer);
    writer.endArray();
    writer.endObject();
    return writer.take();
}

void write(const std::filesystem::path& file, const std::vector<ImageJob>& jobs) { write(file, encode(jobs)); }

void write(const std::filesystem::path& file, const std::string& text) {
    // The folder may not exist at the first write; failing to create it throws to the caller.
    std::filesystem::create_directories(file.parent_path());
    platform::writeFileAtomically(file, text);
}

JournalTexts encodeEach(const std::vector<ImageJob>& jobs) {
    JournalTexts texts;
    texts.reserve(jobs.size());
    for (const auto& job : jobs)
        if (isJournalled(job.status))
            texts.insert_or_assign(job.id, std::make_shared<const std::string>(json::encodeToText(job)));
    return texts;
}

// Builds the same document as encode, but from job texts made earlier, which are copied in
// unchanged. The reserve counts one separator per job, with 64 more bytes for the surrounding
// object.
std::string join(const TextsToWrite& taken) {
    json::Writer writer;
    writer.reserve(taken.bytes + 64);
    writer.beginObject();
    writer.key("schemaVersion").integer(writtenSchemaVersion);
    writer.key("jobs").beginArray();
    for (const JobText& text : taken.texts) writer.raw(*text);
    writer.endArray();
    writer.endObject();
    return writer.take();
}

// A cached text is found by id alone and not compared with the job, so a changed job must be
// forgotten first or its old text is written again. The texts are shared, so those taken outlive
// their removal from the cache.
TextsToWrite EncodedJobs::take(const std::vector<ImageJob>& jobs) {
    TextsToWrite taken;
    taken.texts.reserve(texts_.size());
    for (const auto& job : jobs) {
        if (!isJournalled(job.status)) continue;
        auto text = texts_.find(job.id);
        if (text == texts_.end())
            text = texts_.emplace(job.id, std::make_shared<const std::string>(json::encodeToText(job))).first;
        taken.bytes += text->second->size() + 1;
        taken.texts.push_back(text->second);
    }
    // Texts of jobs that left the list without being forgotten go; the owner forgets changed and removed
    // jobs, so this is rare.
    if (texts_.size() > taken.texts.size()) {
        // With unique ids each journalled job now has an entry, so a surplus means leftovers:
        // three texts for two jobs leave one to erase.
        std::unordered_set<Uuid> listed;
        for (const auto& job : jobs)
            if (isJournalled(job.status)) listed.insert(job.id);
        std::erase_if(texts_, [&](const auto& entry) { return listed.count(entry.first) == 0; });
    }
    return taken;
}

// All or nothing: one job that fails to decode or validate rejects the whole journal, and no
// partial list is returned.
std::vector<ImageJob> decodeAndRepair(std::string_view text) {
    std::vector<ImageJob> jobs;
    try {
        const json::Value root = json::parse(text);
        const json::Object object(root);
        const std::int64_t schema = object.integer("schemaVersion");
        const auto& array = object.array("jobs");
        for (std::size_t i = 0; i < json::arraySize(array); ++i)
            jobs.push_back(ImageJob::decode(json::arrayElement(array, i)));
        if (schema != 1 && schema != 2) throw JournalError("schema version");
        for (const auto& job : jobs) {
            job.preset.validate();
            if (needsNaming(job.preset) && !job.naming) throw JournalError("naming missing");
        }
    } catch (const JournalError&) {
        throw;
    } catch (const std::exception& error) {
        // Parsing, decoding and validation errors all leave as JournalError, so a caller has one
        // type to catch.
        throw JournalError(error.what());
    }
    for (auto& job : jobs) {
        // A job cut off while processing has to start over, while partial and failed jobs keep
        // their status.
        if (job.status == ImageJob::Status::processing) job.status = ImageJob::Status::waiting;
        // nextAdmission passes over waiting jobs with this flag, so restored jobs do not start
        // until it is cleared.
        job.needsResume = true;
    }
    return jobs;
}

std::vector<ImageJob> read(const std::filesystem::path& file) {
    std::string text;
    try {
        text = platform::readTextFile(file);
    } catch (const std::exception& error) {
        // An unreadable file is reported as an error and not taken for an empty queue.
        throw JournalError(error.what());
    }
    return decodeAndRepair(text);
}

}  // namespace mirelo::app::QueueJournal
