// Size-capped qpdf pipelines: every stream the optimiser decodes lands in one of these, never in an open buffer.
#pragma once

#include "PdfRun.h"

#include <qpdf/Pipeline.hh>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::native::pdf {

// Receives one decoded image; more bytes than its dimensions allow end the run as damaged.
class ImageBuffer final : public Pipeline {
public:
    ImageBuffer(std::size_t expectedBytes, RunState& run);
    ~ImageBuffer() final = default;
    void write(unsigned char const* data, size_t length) final;
    void finish() final {}

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t expectedBytes() const { return expected_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t expected_;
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

// Searches a decoded stream for byte patterns as it flows, holding only a short overlap; the run ends as damaged
// past the limit.
class PatternScanner final : public Pipeline {
public:
    PatternScanner(std::vector<std::string_view> patterns, std::uint64_t limit, RunState& run);
    ~PatternScanner() final = default;
    void write(unsigned char const* data, size_t length) final;
    void finish() final {}

    bool found() const { return found_; }

private:
    std::vector<std::string_view> patterns_;
    std::size_t overlap_ = 0;
    std::string window_;
    std::uint64_t limit_;
    std::uint64_t seen_ = 0;
    bool found_ = false;
    RunState& run_;
};

}  // namespace mirelo::native::pdf
