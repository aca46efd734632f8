// Fuzzes the SVG codec: parsing, the sanitiser, decoding, the optimiser and a small rasterisation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "Sanitizer.h"
#include "mirelo/codecs/SVGCodec.h"

using namespace mirelo;

namespace {

// Small outputs keep rasterisation cheap; the first byte picks the rule and the flags.
ResizeSpec ruleFor(std::uint8_t pick) {
    ResizeSpec sizing;
    switch (pick % 4) {
    case 0: sizing.mode = ResizeMode::original; break;
    case 1: sizing.mode = ResizeMode::scale; sizing.value = 1 + pick % 50; break;
    case 2: sizing.mode = ResizeMode::width; sizing.value = 1 + pick % 64; break;
    default: sizing.mode = ResizeMode::dimensions; sizing.width = 1 + pick % 48; sizing.height = 1 + (pick >> 2) % 48; break;
    }
    return sizing;
}

template <class F>
void attempt(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const ResizeSpec rule = ruleFor(pick);
    const ResizeFit fit = allResizeFits[(pick >> 4) % allResizeFits.size()];
    const bool keepMetadata = pick & 0x80;

    (void)SVGCodec::isSVG(bytes);
    attempt([&] { (void)SVGCodec::document(bytes).serialized(); });
    attempt([&] { (void)svg::rasterDocument(bytes).serialized(); });
    attempt([&] {
        const ByteString once = SVGCodec::optimize(bytes, rule, fit, true, keepMetadata);
        // The output is optimised again: it may be refused (an enlarged size can pass the limits), never crash.
        (void)SVGCodec::optimize(std::span<const std::uint8_t>(once.data(), once.size()), rule, fit, true,
                                 keepMetadata);
    });
    // Drawing at the document's own size could be huge; only the small rules are rasterised.
    if (rule.mode != ResizeMode::original) {
        attempt([&] {
            (void)SVGCodec::rasterize(bytes, rule, fit, pick & 0x40, std::optional<std::string>("ff8800"));
        });
    }
    return 0;
}
