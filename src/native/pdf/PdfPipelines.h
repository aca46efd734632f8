// Size-capped qpdf pipelines: every stream the optimiser decodes lands in one of these, never in an open buffer.
#pragma once

#include "PdfRun.h"

#include <qpdf/Pipeline.hh>

#include <cstdint>
#include <string>
#include <vector>

namespace mirelo::native::pdf {

// Receives one decoded image; more bytes than its dimensions allow end the run as damaged. With
// `allowEndOfLine`, one end-of-line marker past the pixels (CR, LF or CR LF, which some writers count in the
// /Length of an unfiltered stream) is taken off instead.
class ImageBuffer final : public Pipeline {
public:
    ImageBuffer(std::size_t expectedBytes, bool allowEndOfLine, RunState& run);
    ~ImageBuffer() final = default;
    void write(unsigned char const* data, size_t length) final;
    void finish() final {}

    // The pixels: at most the expected count, with an allowed end-of-line marker taken off.
    const std::vector<std::uint8_t>& bytes();
    std::size_t expectedBytes() const { return expected_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t expected_;
    std::size_t slack_;
    RunState& run_;
};

// Collects at most `limit` bytes and remembers whether more arrived, without failing the decode.
class BoundedBytes final : public Pipeline {
public:
    explicit BoundedBytes(std::uint64_t limit);
    ~BoundedBytes() final = default;
    void write(unsigned char const* data, size_t length) final;
    void finish() final {}

    const std::string& bytes() const { return bytes_; }
    bool overflowed() const { return overflowed_; }

private:
    std::string bytes_;
    std::uint64_t limit_;
    bool overflowed_ = false;
};

// Counts decoded bytes and ends the run as damaged past the limit.
class ByteBudget final : public Pipeline {
public:
    ByteBudget(std::uint64_t limit, RunState& run);
    ~ByteBudget() final = default;
    void write(unsigned char const* data, size_t length) final;
    void finish() final {}

private:
    std::uint64_t limit_;
    std::uint64_t seen_ = 0;
    RunState& run_;
};

}  // namespace mirelo::native::pdf
