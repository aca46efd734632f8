// Whether JPEG data decodes in full, established by entropy decoding alone.
#include "mirelo/imaging/JpegCheck.h"

#include "source/JpegDecompressor.h"

namespace mirelo::imaging {

bool jpegDecodes(std::span<const std::uint8_t> data) {
    jpeg::Decompressor d;
    jpeg::Header header;
    // A side beyond libjpeg's bound is read as a header without components; nothing decodes it.
    if (!jpeg::readHeader(d, data, header) || header.components == 0) return false;
    if (setjmp(d.errors.jump)) return false;
    if (jpeg_read_coefficients(&d.info) == nullptr) return false;
    jpeg_finish_decompress(&d.info);
    return !d.errors.truncated;
}

}  // namespace mirelo::imaging
