// libarchive reading of .tar.gz with our own path checks before libarchive's secure-write flags.
#include "mirelo/update/ArchiveExtraction.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

namespace mirelo::update {
namespace {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// A relative path with no "." or ".." component, or no value.
std::optional<std::filesystem::path> safeRelative(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::filesystem::path result;
    for (const auto& part : std::filesystem::path(name)) {
        const std::string text = part.string();
        if (text == "..") return std::nullopt;
        if (text.empty() || text == ".") continue;
        result /= part;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

// The symbolic links laid down so far. Judging a link's target by its text alone holds only while every
// folder that target passes is a real one, so a link may not lead through another link, and no link may be
// laid where an earlier link's target passes.
class LinkChecks {
public:
    // True when a link at `entry` pointing to `target` stays inside the extraction folder, now and after
    // every later link; the link is then remembered.
    bool admit(const std::filesystem::path& entry, std::string_view target) {
        if (target.empty() || target.front() == '/' || passed_.count(entry.string())) return false;
        std::vector<std::string> walk;
        for (const auto& part : entry.parent_path()) {
            if (!part.empty() && part != ".") walk.push_back(part.string());
        }
        std::vector<std::string> passed;
        for (const auto& part : std::filesystem::path(target)) {
            const std::string text = part.string();
            if (text.empty() || text == ".") continue;
            if (text == "..") {
                if (walk.empty()) return false;
                walk.pop_back();
                continue;
            }
            walk.push_back(text);
            std::string joined;
            for (const auto& step : walk) joined += (joined.empty() ? "" : "/") + step;
            if (links_.count(joined)) return false;
            passed.push_back(std::move(joined));
        }
        passed_.insert(passed.begin(), passed.end());
        links_.insert(entry.string());
        return true;
    }

private:
    std::set<std::string> links_;   // where links are
    std::set<std::string> passed_;  // every path a link's target passes or ends at
};

}  // namespace

std::optional<std::string> extractArchive(const std::filesystem::path& archivePath, const std::filesystem::path& destination,
                                          const std::function<void(double)>& progress, ExtractionLimits limits) {
    std::unique_ptr<archive, ReadFree> reader(archive_read_new());
    std::unique_ptr<archive, WriteFree> writer(archive_write_disk_new());
    if (!reader || !writer) return "out of memory";
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Entries are checked above and written under `destination` by absolute path, so libarchive's own
    // absolute-path refusal stays off; it still refuses ".." and writing through a link.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return std::string("the archive cannot be read: ") + archive_error_string(reader.get());
    }
    std::error_code sizeError;
    const auto compressedSize = std::filesystem::file_size(archivePath, sizeError);

    std::uint64_t entries = 0;
    std::uint64_t unpacked = 0;
    LinkChecks links;
    std::vector<char> buffer(64 * 1024);
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status != ARCHIVE_OK) return std::string("the archive is damaged: ") + archive_error_string(reader.get());
        if (++entries > limits.maximumEntries) return "the archive has too many entries";

        const char* rawName = archive_entry_pathname(entry);
        const auto relative = safeRelative(rawName ? rawName : "");
        if (!relative) return std::string("the archive holds an unsafe path: ") + (rawName ? rawName : "");
        if (archive_entry_hardlink(entry)) return "the archive holds a hard link";
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!links.admit(*relative, target ? target : "")) {
                return "the archive holds a link that points outside: " + relative->string();
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return "the archive holds a special file: " + relative->string();
        }
        if (type == AE_IFREG) {
            unpacked += static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
            if (unpacked > limits.maximumBytes) return "the archive unpacks to more than allowed";
        }
        // Owner-only files and folders, whatever the archive says; executables keep their execute bit.
        const mode_t mode = archive_entry_perm(entry);
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0700 : ((mode & 0100) ? 0700 : 0600));
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);
        const std::string full = (destination / *relative).string();
        archive_entry_set_pathname(entry, full.c_str());

        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return std::string("cannot unpack ") + relative->string() + ": " + archive_error_string(writer.get());
        }
        if (type == AE_IFREG) {
            std::uint64_t written = 0;
            for (;;) {
                const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
                if (got < 0) return std::string("the archive is damaged: ") + archive_error_string(reader.get());
                if (got == 0) break;
                written += static_cast<std::uint64_t>(got);
                if (written > limits.maximumBytes) return "the archive unpacks to more than allowed";
                if (archive_write_data(writer.get(), buffer.data(), static_cast<size_t>(got)) < 0) {
                    return std::string("cannot unpack ") + relative->string() + ": " + archive_error_string(writer.get());
                }
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return std::string("cannot unpack ") + relative->string() + ": " + archive_error_string(writer.get());
        }
        if (progress && !sizeError && compressedSize > 0) {
            const double done = static_cast<double>(archive_filter_bytes(reader.get(), -1)) / compressedSize;
            progress(std::min(done, 1.0));
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) return std::string("cannot finish unpacking: ") + archive_error_string(writer.get());
    return std::nullopt;
}

}  // namespace mirelo::update
