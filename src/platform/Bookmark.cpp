// The Linux bookmark blob: "MRLOBKMK", version 1, device, inode, path length and path bytes.
#include "mirelo/platform/Bookmark.h"

#include <cstring>

#include "mirelo/platform/FileStat.h"

namespace mirelo::platform {
namespace {

// Stores an item's resolved path together with its device and inode, and later checks whether that
// path still leads to the same item. Integers are written lowest byte first at fixed offsets, so
// writer and reader must agree on order and widths.
constexpr char magic[8] = {'M', 'R', 'L', 'O', 'B', 'K', 'M', 'K'};
constexpr std::uint8_t version = 1;
// The fixed part is 8 + 1 + 8 + 8 + 4 = 29 bytes; the path follows directly.
constexpr std::size_t headerSize = sizeof magic + 1 + 8 + 8 + 4;

// For example, 300 in four bytes becomes 2C 01 00 00.
void putLE(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t getLE(std::span<const std::uint8_t> in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(in[at + i]) << (8 * i);
    return value;
}

}  // namespace

std::vector<std::uint8_t> makeBookmark(const std::filesystem::path& path) {
    // Resolving links first means the attributes read next, which do not follow links, belong to
    // the target itself.
    std::filesystem::path resolved = std::filesystem::canonical(path);  // throws filesystem_error
    FileAttributes attributes = readFileAttributes(resolved);
    std::string text = resolved.string();
    std::vector<std::uint8_t> out(magic, magic + sizeof magic);
    out.push_back(version);
    putLE(out, attributes.device, 8);
    putLE(out, attributes.identity, 8);
    putLE(out, text.size(), 4);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

ResolvedBookmark resolveBookmark(std::span<const std::uint8_t> bytes) {
    // The size is checked first, so the fixed fields read below all lie within the span.
    if (bytes.size() < headerSize || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
        throw BookmarkError("not a bookmark");
    if (bytes[sizeof magic] != version) throw BookmarkError("unsupported bookmark version");
    std::size_t at = sizeof magic + 1;
    std::uint64_t device = getLE(bytes, at, 8);
    std::uint64_t inode = getLE(bytes, at + 8, 8);
    std::uint64_t length = getLE(bytes, at + 16, 4);
    // Extra bytes after the path are refused as well as missing ones.
    if (bytes.size() != headerSize + length) throw BookmarkError("truncated bookmark");
    std::string text(reinterpret_cast<const char*>(bytes.data() + headerSize), length);
    // A zero byte would end the path early in system calls, which would then look at another item
    // than the text names.
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        throw BookmarkError("damaged bookmark path");
    ResolvedBookmark resolved;
    resolved.path = text;
    FileAttributes now = readFileAttributes(resolved.path);  // throws for a vanished item
    // A different item at the path is reported as stale, not thrown, and the path is still
    // returned.
    resolved.stale = now.device != device || now.identity != inode;
    return resolved;
}

}  // namespace mirelo::platform
