// libtiff's client callbacks over memory, shared by the TIFF reader and the TIFF writer.
#include "mirelo/imaging/TiffMemory.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace mirelo::imaging {
namespace {

// Classic TIFF addresses 4 GiB; nothing a writer of ours produces comes near it.
constexpr toff_t maxWrittenSize = 0xFFFFFFFFull;

// The handle is the address given to TIFFClientOpenExt, so the TiffMemoryFile must neither move
// nor be destroyed while the TIFF is open.
TiffMemoryFile& fileOf(thandle_t handle) { return *static_cast<TiffMemoryFile*>(handle); }

// Fetched anew in each callback, because a write may grow the buffer and move its bytes. A written
// buffer takes precedence over data.
std::span<const std::uint8_t> bytesOf(const TiffMemoryFile& file) {
    return file.written ? std::span<const std::uint8_t>(*file.written) : file.data;
}

tmsize_t readMemory(thandle_t handle, void* out, tmsize_t size) {
    TiffMemoryFile& file = fileOf(handle);
    const std::span<const std::uint8_t> bytes = bytesOf(file);
    if (size <= 0 || file.position >= bytes.size()) return 0;
    // Reads stop short at the end: from position 90 of 100 bytes, a request for 20 gives 10, and
    // the next gives 0.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(size), bytes.size() - file.position);
    std::memcpy(out, bytes.data() + file.position, n);
    file.position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeMemory(thandle_t handle, void* data, tmsize_t size) {
    TiffMemoryFile& file = fileOf(handle);
    if (!file.written) return 0;
    if (size < 0) return -1;
    const auto n = static_cast<toff_t>(size);
    // Written as a subtraction so that position + n cannot wrap before it is compared with the
    // limit.
    if (file.position > maxWrittenSize || n > maxWrittenSize - file.position) return -1;
    try {
        if (file.position + n > file.written->size()) file.written->resize(static_cast<std::size_t>(file.position + n));
    } catch (...) {
        // An exception must not pass through libtiff's C code, so a failed allocation becomes an
        // error return with the position unchanged.
        return -1;
    }
    std::memcpy(file.written->data() + file.position, data, static_cast<std::size_t>(n));
    file.position += n;
    return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
    TiffMemoryFile& file = fileOf(handle);
    const toff_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? bytesOf(file).size() : 0;
    // The limit holds for writers alone. A reader may seek beyond the end, where readMemory
    // returns 0. Checking offset first keeps the subtraction from wrapping, and a refused seek
    // leaves the position as it was.
    if (file.written && (offset > maxWrittenSize || base > maxWrittenSize - offset)) return static_cast<toff_t>(-1);
    file.position = base + offset;
    return file.position;
}

// The bytes belong to the caller, so there is nothing to close.
int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return bytesOf(fileOf(handle)).size(); }
// Returning 0 says that mapping is unavailable, and libtiff then goes through readMemory.
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// libtiff reports through handlers; these keep it silent (per-handle extended handlers need 4.5).
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using Options = std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)>;

TiffHandle open(TiffMemoryFile& file, const char* mode, std::int64_t maxSingleAllocation) {
    // A few libtiff messages bypass the per-handle handlers; silence the process-wide ones once.
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
    const Options options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return nullptr;
    // The 1 that quiet returns tells libtiff the message is dealt with, so it goes no further.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    if (maxSingleAllocation > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxSingleAllocation);
    return TiffHandle(TIFFClientOpenExt("memory", mode, &file, readMemory, writeMemory, seekMemory, closeNothing,
                                        sizeOf, mapNothing, unmapNothing, options.get()));
}

}  // namespace

// Closing a writer flushes what is pending through writeMemory, so the file and its buffer must
// still exist at this point.
void TiffCloser::operator()(::tiff* handle) const { TIFFClose(handle); }

TiffHandle openTiffReader(TiffMemoryFile& file, std::int64_t maxSingleAllocation) {
    // Clearing written makes the callbacks serve data and refuse writes.
    file.written = nullptr;
    return open(file, "rm", maxSingleAllocation);
}

// A writer needs its output buffer set beforehand; the 0 leaves libtiff's single allocations
// uncapped.
TiffHandle openTiffWriter(TiffMemoryFile& file) { return file.written ? open(file, "w", 0) : nullptr; }

}  // namespace mirelo::imaging
