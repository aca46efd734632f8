// Writing, recovering and folding the commit notes of running jobs.
#include "mirelo/app/CommitLog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "mirelo/core/FileURL.h"
#include "mirelo/core/Json.h"
#include "mirelo/platform/AtomicFile.h"

namespace mirelo::app::CommitLog {
namespace {

// Keeps one file of JSON lines per job, each line pairing a pending rename with the result it will
// produce. Writer::note appends and syncs a line; recover and fold later read the lines back and
// compare them with the disk to learn which renames took place. A note has to be stored before its
// temporary file is renamed, because recovery can only find renames it has a note for. Files are
// recognised by device, inode and size, so an output that ended up under another name in the same
// folder is still found.
constexpr const char* suffix = ".jsonl";

struct Note {
    ImageProcessor::PendingCommit pending;
    OutputResult committed;
};

// A malformed line, such as one cut short when the process was killed, gives no note instead of an
// exception, so the lines around it still count.
std::optional<Note> parseNote(const std::string& line) {
    try {
        const json::Value value = json::parse(line);
        const json::Object object(value);
        Note note;
        const auto temporary = pathFromFileURL(object.string("temporary"));
        const auto destination = pathFromFileURL(object.string("destination"));
        if (!temporary || !destination) return std::nullopt;
        note.pending.temporary = *temporary;
        note.pending.destination = *destination;
        note.pending.device = object.unsignedInteger("device");
        note.pending.inode = object.unsignedInteger("inode");
        note.pending.bytes = object.integer("bytes");
        note.committed = OutputResult::decode(object.at("result"));
        return note;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The inode alone is not enough, since a file system may give a deleted file's number to a new
// one; type and size must match too. The facts come from lstat, so a symbolic link to the file
// does not pass.
bool sameFile(const struct stat& facts, const ImageProcessor::PendingCommit& pending) {
    return static_cast<std::uint64_t>(facts.st_dev) == pending.device &&
           static_cast<std::uint64_t>(facts.st_ino) == pending.inode && S_ISREG(facts.st_mode) &&
           static_cast<std::int64_t>(facts.st_size) == pending.bytes;
}

// Where the noted file lives now: the destination itself, or the numbered name a keep-both rename took.
// Each folder is listed at most once per recovery.
class Finder {
public:
    std::optional<std::filesystem::path> find(const ImageProcessor::PendingCommit& pending) {
        struct stat facts {};
        // One lstat settles the usual case; the folder is listed only when the destination is
        // missing or is another file.
        if (::lstat(pending.destination.c_str(), &facts) == 0 && sameFile(facts, pending)) return pending.destination;
        const auto& files = listing(pending.destination.parent_path());
        const auto found = files.find({pending.device, pending.inode});
        if (found == files.end()) return std::nullopt;
        // The listing is cached and keyed without the size, so the path is checked afresh before
        // it is trusted as the noted file.
        if (::lstat(found->second.c_str(), &facts) != 0 || !sameFile(facts, pending)) return std::nullopt;
        return found->second;
    }

private:
    using Identity = std::pair<std::uint64_t, std::uint64_t>;
    const std::map<Identity, std::filesystem::path>& listing(const std::filesystem::path& folder) {
        // The entry is added before the folder is read, so an unreadable folder is remembered as
        // empty and not tried again. References into a std::map stay valid when later folders are
        // added.
        auto [entry, added] = folders_.try_emplace(folder);
        if (!added) return entry->second;
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            struct stat facts {};
            if (::lstat(it->path().c_str(), &facts) == 0 && S_ISREG(facts.st_mode))
                entry->second.emplace(Identity{facts.st_dev, facts.st_ino}, it->path());
        }
        return entry->second;
    }
    std::map<std::filesystem::path, std::map<Identity, std::filesystem::path>> folders_;
};

std::vector<OutputResult> recoverWith(const std::filesystem::path& file, Finder& finder) {
    std::string text;
    try {
        text = platform::readTextFile(file);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<OutputResult> results;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto note = parseNote(line);
        if (!note) continue;
        struct stat facts {};
        // A temporary name that still exists means this note gives no result, and the file is
        // removed only if it is still the noted one.
        if (::lstat(note->pending.temporary.c_str(), &facts) == 0) {
            // Killed before the rename: nothing was committed, and the hidden file is ours to remove.
            if (sameFile(facts, note->pending)) ::unlink(note->pending.temporary.c_str());
            continue;
        }
        const auto url = finder.find(note->pending);
        if (!url) continue;
        OutputResult result = note->committed;
        // The note holds the planned location; the result must carry the name the file was found
        // under.
        if (result.output) result.output->url = *url;
        // A later note for the same result replaces the earlier one, so a result id appears once
        // and in the place of its last note.
        std::erase_if(results, [&](const OutputResult& r) { return r.id == result.id; });
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace

std::filesystem::path fileFor(const std::filesystem::path& dataDirectory, const Uuid& jobID) {
    return dataDirectory / folderName / (jobID.string() + suffix);
}

// True means the whole line was written and synced; every failure, exceptions included, comes back
// as false. The file is opened at the first note and kept open, so a job that reaches no commit
// creates none.
bool Writer::note(const ImageProcessor::PendingCommit& pending, const OutputResult& committed) {
    try {
        json::Writer writer;
        writer.beginObject();
        // As file URLs, so names that are not UTF-8 keep every byte.
        writer.key("temporary").string(fileURLString(pending.temporary));
        writer.key("destination").string(fileURLString(pending.destination));
        writer.key("device").unsignedInteger(pending.device);
        writer.key("inode").unsignedInteger(pending.inode);
        writer.key("bytes").integer(pending.bytes);
        writer.key("result");
        committed.encode(writer);
        writer.endObject();
        const std::string line = writer.take() + "\n";

        if (!fd_.valid()) {
            std::filesystem::create_directories(file_.parent_path());
            // O_APPEND puts new lines after those of an earlier run of the same job instead of
            // overwriting them.
            fd_ = platform::FileDescriptor(::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
            if (!fd_.valid()) return false;
        }
        std::size_t written = 0;
        while (written < line.size()) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped,
            // and a call interrupted by a signal is repeated.
            const ssize_t n = ::write(fd_.get(), line.data() + written, line.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            written += static_cast<std::size_t>(n);
        }
        return ::fdatasync(fd_.get()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<OutputResult> recover(const std::filesystem::path& file) {
    Finder finder;
    return recoverWith(file, finder);
}

// The returned set has the id of each note file, even when its job is not in the list or its notes
// recover nothing. One Finder serves all the files, so a folder shared by several jobs is listed
// once.
std::set<Uuid> fold(std::vector<ImageJob>& jobs, const std::filesystem::path& dataDirectory) {
    std::set<Uuid> noted;
    Finder finder;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dataDirectory / folderName, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() != suffix) continue;
        const auto id = Uuid::parse(it->path().stem().string());
        if (!id) continue;
        noted.insert(*id);
        const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const ImageJob& j) { return j.id == *id; });
        if (job == jobs.end()) continue;
        for (OutputResult& result : recoverWith(it->path(), finder)) {
            // Replacing by id means that a result the job already holds is not doubled, and
            // folding the same notes again adds nothing.
            std::erase_if(job->results, [&](const OutputResult& r) { return r.id == result.id; });
            job->results.push_back(std::move(result));
        }
    }
    return noted;
}

void discard(const std::filesystem::path& dataDirectory, const Uuid& jobID) {
    std::error_code ignored;
    // The error_code overload does not throw, and a job without a note file is no error.
    std::filesystem::remove(fileFor(dataDirectory, jobID), ignored);
}

}  // namespace mirelo::app::CommitLog
