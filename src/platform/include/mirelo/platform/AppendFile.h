// A file of whole lines that grows only at its end: each append is written and fsynced before it returns,
// and a line cut short by a crash is dropped by the next append and never read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo::platform {

// Appends `lines` (each ended by "\n") in one write and fsyncs; the file is made (0666 minus the umask)
// when missing. A last line without its "\n" (an append cut short) is cut off first. Returns the file's
// size afterwards. Callers serialise appends (the inter-process lock). Throws
// std::filesystem::filesystem_error; a failed append leaves the lines before it whole.
std::uint64_t appendLines(const std::filesystem::path& path, std::string_view lines);

// The complete lines past `offset`, up to the last "\n"; `end` is the offset after them, `file` the
// file's (device, inode). No value when the file is missing. Refuses a file that is not a regular file
// or whose unread part is larger than `maximum` bytes. Throws std::filesystem::filesystem_error.
struct LinesRead {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;  // the whole file's size when it was read
    std::uint64_t end = 0;
    std::string text;
};
std::optional<LinesRead> readLinesFrom(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t maximum);

// Cuts the file to nothing (a missing file is fine) and fsyncs. Throws std::filesystem::filesystem_error.
void emptyFile(const std::filesystem::path& path);

}  // namespace mirelo::platform
