// The queue journal "pending-tasks-v1.json": the unfinished part of the job list, kept across restarts.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mirelo/app/ImageJob.h"
#include "mirelo/platform/Error.h"

namespace mirelo::app {

// The journal on disk cannot be accepted: unreadable, undecodable, another schema, or a job that fails checks.
class JournalError : public Error {
public:
    explicit JournalError(const std::string& message) : Error("journal_unreadable", message) {}
};

namespace QueueJournal {

inline constexpr const char* fileName = "pending-tasks-v1.json";
inline constexpr std::int64_t writtenSchemaVersion = 2;

// Only these statuses are written; completed, cancelled and skipped jobs live in memory only.
bool isJournalled(ImageJob::Status status);

// {"schemaVersion":2,"jobs":[…]} with the journalled jobs of `jobs`, in order.
std::string encode(const std::vector<ImageJob>& jobs);
// Creates the folder and replaces the file atomically; throws std::filesystem::filesystem_error.
void write(const std::filesystem::path& file, const std::vector<ImageJob>& jobs);
void write(const std::filesystem::path& file, const std::string& text);

// The encoded text of every journalled job, kept from one write to the next, so that a write of a long
// queue encodes only the jobs that changed since the last one. The owner forgets a job whenever it
// changes, and everything when the list is replaced. A text never changes once made, so a write under
// way on another thread shares it with the kept ones.
using JobText = std::shared_ptr<const std::string>;
using JournalTexts = std::unordered_map<Uuid, JobText>;

// Each job's journal text, made where the jobs are built, so that the main thread does not encode them.
JournalTexts encodeEach(const std::vector<ImageJob>& jobs);

// The texts of one write, in order: taking them costs a pointer a job, and joining them is left to the
// thread that writes.
struct TextsToWrite {
    std::vector<JobText> texts;
    std::size_t bytes = 0;
};
// The same text as encode() of the jobs the texts were taken from.
std::string join(const TextsToWrite& taken);

class EncodedJobs {
public:
    // Takes texts made by encodeEach for jobs about to be listed as they were encoded.
    void adopt(JournalTexts texts) { texts_.merge(texts); }
    void forget(const Uuid& id) { texts_.erase(id); }
    void clear() { texts_.clear(); }
    // The journalled jobs' texts, encoding those not kept; keeps only the texts of the jobs it took.
    TextsToWrite take(const std::vector<ImageJob>& jobs);
    // The same text as encode(jobs).
    std::string encode(const std::vector<ImageJob>& jobs) { return join(take(jobs)); }

private:
    JournalTexts texts_;
};

// Decodes and checks a whole journal, then repairs it: processing becomes waiting and every job is marked
// as needing a resume. Any failure rejects the whole journal with JournalError.
std::vector<ImageJob> decodeAndRepair(std::string_view text);
// Reads the file and decodes it as above; a read failure is a JournalError too.
std::vector<ImageJob> read(const std::filesystem::path& file);

}  // namespace QueueJournal
}  // namespace mirelo::app
