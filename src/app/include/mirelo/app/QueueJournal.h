// The queue journal "pending-tasks-v1.json": the unfinished part of the job list, kept across restarts.
#pragma once

#include <filesystem>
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

// Decodes and checks a whole journal, then repairs it: processing becomes waiting and every job is marked
// as needing a resume. Any failure rejects the whole journal with JournalError.
std::vector<ImageJob> decodeAndRepair(std::string_view text);
// Reads the file and decodes it as above; a read failure is a JournalError too.
std::vector<ImageJob> read(const std::filesystem::path& file);

}  // namespace QueueJournal
}  // namespace mirelo::app
