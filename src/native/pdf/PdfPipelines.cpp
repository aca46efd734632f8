// Size-capped qpdf pipelines for images, profiles, content and metadata.
#include "PdfPipelines.h"

#include <string_view>

namespace mirelo::native::pdf {

// Three end points for qpdf decoding, each checking a write against the room left before it stores
// or counts anything. The image buffer and the byte budget throw through RunState, and since qpdf
// can swallow that exception, callers need rethrowPending after piping. The bounded collector only
// sets a flag and lets decoding run on.
ImageBuffer::ImageBuffer(std::size_t expectedBytes, bool allowEndOfLine, RunState& run)
    : Pipeline("PDF image", nullptr), expected_(expectedBytes), slack_(allowEndOfLine ? 2 : 0), run_(run) {
    bytes_.reserve(expectedBytes + slack_);
}

void ImageBuffer::write(unsigned char const* data, size_t length) {
    run_.pollCancellation();
    // The stored size never passes the cap, so this subtraction cannot wrap. With 12 expected
    // bytes and slack 2, a 3-byte write after the first 12 fails.
    if (length > expected_ + slack_ - bytes_.size()) run_.fail(MIRL_PDF_INVALID);
    bytes_.insert(bytes_.end(), data, data + length);
}

const std::vector<std::uint8_t>& ImageBuffer::bytes() {
    if (bytes_.size() > expected_) {
        const std::string_view extra(reinterpret_cast<const char*>(bytes_.data()) + expected_, bytes_.size() - expected_);
        if (extra != "\n" && extra != "\r" && extra != "\r\n") run_.fail(MIRL_PDF_INVALID);
        bytes_.resize(expected_);
    }
    return bytes_;
}

BoundedBytes::BoundedBytes(std::uint64_t limit) : Pipeline("PDF bounded bytes", nullptr), limit_(limit) {}

void BoundedBytes::write(unsigned char const* data, size_t length) {
    if (overflowed_) return;
    if (length > limit_ - bytes_.size()) {
        overflowed_ = true;
        // Nothing partial survives an overflow: bytes() is empty from here on.
        bytes_.clear();
        bytes_.shrink_to_fit();
        return;
    }
    bytes_.append(reinterpret_cast<const char*>(data), length);
}

ByteBudget::ByteBudget(std::uint64_t limit, RunState& run)
    : Pipeline("PDF byte budget", nullptr), limit_(limit), run_(run) {}

void ByteBudget::write(unsigned char const*, size_t length) {
    if (length > limit_ - seen_) run_.fail(MIRL_PDF_INVALID);
    seen_ += length;
}

}  // namespace mirelo::native::pdf
