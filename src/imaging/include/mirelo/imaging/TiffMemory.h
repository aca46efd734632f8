// libtiff over bytes in memory, silent: one reader of a byte span and one writer into a growing buffer.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <memory>
#include <span>

struct tiff;

namespace mirelo::imaging {

struct TiffCloser {
    void operator()(::tiff* handle) const;
};
using TiffHandle = std::unique_ptr<::tiff, TiffCloser>;

// The bytes behind a handle and its position in them; must outlive the handle. A reader reads `data`; a
// writer reads and writes `written`, which grows as libtiff writes.
struct TiffMemoryFile {
    std::span<const std::uint8_t> data;
    ByteString* written = nullptr;
    std::uint64_t position = 0;
};

// A handle reading the file's data, with libtiff's allocations capped at `maxSingleAllocation` bytes;
// null when libtiff refuses the header.
TiffHandle openTiffReader(TiffMemoryFile& file, std::int64_t maxSingleAllocation);
// A handle writing classic TIFF into `*file.written`; null when libtiff cannot start. The bytes are complete
// once the handle is closed.
TiffHandle openTiffWriter(TiffMemoryFile& file);

}  // namespace mirelo::imaging
