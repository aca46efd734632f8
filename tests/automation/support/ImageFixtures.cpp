// A minimal PNG writer over zlib, and folder chains deeper than any path can name.
#include "ImageFixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace mirelo::testing {
namespace {

// Builds small RGB PNG files byte by byte, and makes and removes folder chains whose full path is
// longer than PATH_MAX. The image path runs from raw rows through zlib into length-prefixed chunks
// with checksums. The folder functions go down one component at a time relative to an open
// descriptor, so no over-long path is ever handed to the system.
void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the CRC covers the four type letters and the data. IEND
// therefore has length 0 but still a CRC over its name.
void appendChunk(std::string& out, const char* kind, const std::string& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(kind, 4) + data;
    out += body;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

void writePNG(const std::filesystem::path& path, int width, int height, int seed) {
    std::string rows;
    for (int y = 0; y < height; ++y) {
        // Each row starts with filter type 0 (unfiltered), so a row 64 pixels wide takes 1 + 64 ×
        // 3 = 193 bytes.
        rows.push_back(0);
        for (int x = 0; x < width; ++x) {
            rows.push_back(static_cast<char>((x * 4 + seed * 29) & 0xFF));
            rows.push_back(static_cast<char>((y * 4 + seed * 53) & 0xFF));
            rows.push_back(static_cast<char>(((x ^ y) * 3 + seed * 7) & 0xFF));
        }
    }
    // compressBound gives the worst case; compress then writes the real length into `size`, and
    // the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(size, '\0');
    if (::compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                   static_cast<uLong>(rows.size())) != Z_OK)
        throw std::runtime_error("compress");
    packed.resize(size);

    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // Bit depth 8 and colour type 2 (RGB), then default compression, filtering and no interlacing.
    // The explicit length 5 is needed because the literal contains zero bytes.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");

    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << png;
}

std::filesystem::path makeTooDeepFolder(const std::filesystem::path& parent, const std::string& name) {
    const std::filesystem::path first = parent / name;
    std::filesystem::create_directories(first);
    int folder = ::open(first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string component(200, 'd');
    // `length` follows the path in characters, 201 more per level. From a first folder of 40
    // characters, with PATH_MAX at 4096, 22 levels are made and the path ends at 4462.
    for (std::size_t length = first.string().size(); length <= PATH_MAX + 256; length += component.size() + 1) {
        ::mkdirat(folder, component.c_str(), 0755);
        const int next = ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    ::close(folder);
    return first;
}

namespace {

void removeInside(int folder) {
    // closedir also closes the descriptor it was given, so the listing gets a duplicate and
    // `folder` stays usable for the calls below.
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing) return;
    // Names are collected first, so nothing is removed while the listing is still being read.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    for (const auto& name : names) {
        struct stat info {};
        // Links are not followed: a link to a folder is unlinked itself and its target stays
        // untouched. A real folder is first made accessible to its owner, or its contents could
        // not be listed.
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            ::fchmodat(folder, name.c_str(), 0700, 0);
            const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) {
                removeInside(child);
                ::close(child);
            }
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

}  // namespace

void removeTree(const std::filesystem::path& path) {
    // O_NOFOLLOW and O_DIRECTORY make the open fail for a link or a plain file, which is then
    // simply unlinked.
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder < 0) {
        ::unlink(path.c_str());
        return;
    }
    removeInside(folder);
    ::close(folder);
    ::rmdir(path.c_str());
}

}  // namespace mirelo::testing
