// Recording stand-ins for the optimiser's image and cancel callbacks.
#pragma once

#include "mirl_pdf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mirelo::testing {

// The member order matters: the image callback fills this aggregate by position. Only the size of
// the pixel data is stored, not the pixels.
struct ImageCall {
    std::int32_t width, height, components;
    std::size_t pixelBytes;
    bool hasProfile;
    double drawnWidth, drawnHeight;
};

// Answers every image with `answer`; a positive answer hands back `encodedLength` bytes at `scale` of the size.
struct RecordingCallbacks {
    std::int32_t answer = 1;
    std::size_t encodedLength = 64;
    // Applied to width and height separately, then rounded up by adding 0.999 and truncating: 305
    // pixels give 31.499 and so 31, and 4 pixels give 1 and not 0.
    double scale = 0.1;
    // Counts the polls allowed before cancelling: 0 cancels at the first poll, 2 lets two pass and
    // cancels from the third on.
    long cancelAfterPolls = -1;  // never
    long polls = 0;
    std::vector<ImageCall> calls;

    static std::int32_t image(void* context, const std::uint8_t* pixels, std::size_t pixelBytes, std::int32_t width,
                              std::int32_t height, std::int32_t components, const std::uint8_t* icc,
                              std::size_t iccBytes, double drawnWidth, double drawnHeight, std::uint8_t** outData,
                              std::size_t* outLength, std::int32_t* outWidth, std::int32_t* outHeight) {
        auto& self = *static_cast<RecordingCallbacks*>(context);
        // Recorded before the answer is looked at, so images that are declined appear in `calls`
        // as well.
        self.calls.push_back({width, height, components, pixelBytes, icc != nullptr && iccBytes > 0, drawnWidth,
                              drawnHeight});
        // Zero or a negative answer returns with the four out parameters untouched.
        if (self.answer <= 0) return self.answer;
        // Ownership of this block passes to the caller through outData. Its content is filler, not
        // a decodable image.
        auto* block = static_cast<std::uint8_t*>(std::malloc(self.encodedLength));
        std::memset(block, 0xAB, self.encodedLength);
        *outData = block;
        *outLength = self.encodedLength;
        *outWidth = static_cast<std::int32_t>(width * self.scale + 0.999);
        *outHeight = static_cast<std::int32_t>(height * self.scale + 0.999);
        return self.answer;
    }
    static std::int32_t cancel(void* context) {
        auto& self = *static_cast<RecordingCallbacks*>(context);
        ++self.polls;
        return self.cancelAfterPolls >= 0 && self.polls > self.cancelAfterPolls ? 1 : 0;
    }
};

// `bytes` is filled only on success. `null` tells whether the library handed back a pointer, which
// an empty vector alone could not show.
struct Compressed {
    std::vector<std::uint8_t> bytes;
    std::int32_t status = 0;
    bool null = true;
};

inline Compressed compress(const std::vector<std::uint8_t>& source, std::int32_t level, bool keepMetadata,
                           RecordingCallbacks& callbacks) {
    Compressed result;
    // Both start with values a failure must not leave, so a call that forgets to reset them is
    // noticed below.
    std::uint8_t* output = reinterpret_cast<std::uint8_t*>(1);
    std::size_t length = 99;
    result.status = mirl_pdf_compress(source.data(), source.size(), level, keepMetadata ? 1 : 0,
                                      &RecordingCallbacks::image, &RecordingCallbacks::cancel, &callbacks, &output,
                                      &length);
    result.null = output == nullptr;
    // The data is copied here because the library's buffer is released before returning.
    if (result.status == MIRL_PDF_OK && output != nullptr) result.bytes.assign(output, output + length);
    else if (output != nullptr || length != 0) result.status = -1000;  // a failure must leave null and 0 behind
    mirl_pdf_free(output);
    return result;
}

}  // namespace mirelo::testing
