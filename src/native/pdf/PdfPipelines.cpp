// Size-capped qpdf pipelines for images, profiles, content and metadata.
#include "PdfPipelines.h"

#include <algorithm>

namespace mirelo::native::pdf {

ImageBuffer::ImageBuffer(std::size_t expectedBytes, RunState& run)
    : Pipeline("PDF image", nullptr), expected_(expectedBytes), run_(run) {
    bytes_.reserve(expectedBytes);
}

void ImageBuffer::write(unsigned char const* data, size_t length) {
    run_.pollCancellation();
    if (length > expected_ - bytes_.size()) run_.fail(MIRL_PDF_INVALID);
    bytes_.insert(bytes_.end(), data, data + length);
}

BoundedBytes::BoundedBytes(std::uint64_t limit) : Pipeline("PDF bounded bytes", nullptr), limit_(limit) {}

void BoundedBytes::write(unsigned char const* data, size_t length) {
    if (overflowed_) return;
    if (length > limit_ - bytes_.size()) {
        overflowed_ = true;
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

PatternScanner::PatternScanner(std::vector<std::string_view> patterns, std::uint64_t limit, RunState& run)
    : Pipeline("PDF pattern scanner", nullptr), patterns_(std::move(patterns)), limit_(limit), run_(run) {
    for (auto pattern : patterns_) overlap_ = std::max(overlap_, pattern.size());
    if (overlap_ > 0) --overlap_;
}

void PatternScanner::write(unsigned char const* data, size_t length) {
    if (length > limit_ - seen_) run_.fail(MIRL_PDF_INVALID);
    seen_ += length;
    if (found_) return;
    window_.append(reinterpret_cast<const char*>(data), length);
    const std::string_view view(window_);
    for (auto pattern : patterns_) {
        if (view.find(pattern) != std::string_view::npos) {
            found_ = true;
            window_.clear();
            return;
        }
    }
    // Keep only what a pattern split across two writes could still need.
    if (window_.size() > overlap_) window_.erase(0, window_.size() - overlap_);
}

}  // namespace mirelo::native::pdf
