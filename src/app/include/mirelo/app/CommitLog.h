// Commit notes: one durable line for every output about to be renamed into place, so that a restart knows a
// job's committed outputs even when the process died between the rename and the next journal write.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

#include "mirelo/app/ImageJob.h"
#include "mirelo/pipeline/ImageProcessor.h"
#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::app::CommitLog {

// Beside the journal: one file per job that has committed outputs since the journal last held them.
inline constexpr const char* folderName = "pending-commits";
std::filesystem::path fileFor(const std::filesystem::path& dataDirectory, const Uuid& jobID);

// One job's notes, written from the job's one background task; the file is made at the first note.
class Writer {
public:
    explicit Writer(std::filesystem::path file) : file_(std::move(file)) {}
    // Appends one line and flushes it to the disk before the caller renames; false when that failed
    // (the commit goes on: the output matters more than its note).
    bool note(const ImageProcessor::PendingCommit& pending, const OutputResult& committed);

private:
    std::filesystem::path file_;
    platform::FileDescriptor fd_;
};

// The outputs a job's notes show as committed, each with the name its file has now (found by the file's
// identity, which the rename keeps); the last result per output wins. A temporary file the crash left
// before its rename is removed. A cut-off or unreadable line is passed over.
std::vector<OutputResult> recover(const std::filesystem::path& file);

// Puts every recovered output into the results of its listed job; returns the ids of all jobs with notes,
// listed or not, so that their files can go once a journal holds what they say.
std::set<Uuid> fold(std::vector<ImageJob>& jobs, const std::filesystem::path& dataDirectory);

// Removes a job's notes; a missing file is no error.
void discard(const std::filesystem::path& dataDirectory, const Uuid& jobID);

}  // namespace mirelo::app::CommitLog
