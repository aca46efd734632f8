// The pipeline's one way to the PDF codec; every call fails with "No encoder available for pdf" while the
// codec is not part of the build.
#pragma once

#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mirelo::pipeline::pdf {

struct PageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

std::string digest(std::span<const std::uint8_t> data);
PageSize firstPageSize(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data, Quality quality, bool keepMetadata,
                                   const CancellationFlag& cancellation);
// Throws the codec's validation error when the bytes are not a sound PDF.
void validate(std::span<const std::uint8_t> data);
// The codec's "source changed" error.
[[noreturn]] void throwSourceChanged();

}  // namespace mirelo::pipeline::pdf
