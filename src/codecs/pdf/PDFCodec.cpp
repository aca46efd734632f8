// PDFCodec detection, digest and compression through the native optimiser.
#include "mirelo/codecs/PDFCodec.h"

#include "PDFCompressionCallbacks.h"
#include "mirl_pdf.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>

namespace mirelo {
namespace {

// Recognises PDFs by their first bytes, hashes data as SHA-256 text and shrinks a PDF by handing
// it to the native optimiser. A compress call puts the quality and cancellation flag in a context
// on its own stack, which the optimiser passes back to the image and cancel callbacks. The result
// is then copied, validated against the source and returned, unless the size rule prefers the
// source bytes.
struct NativeResultDeleter {
    void operator()(std::uint8_t* buffer) const { mirl_pdf_free(buffer); }
};
using NativeResult = std::unique_ptr<std::uint8_t, NativeResultDeleter>;

// The default also covers a success status that came with a null buffer, which compress reports as
// an encoding error.
PDFCompressionError errorForStatus(std::int32_t status) {
    switch (status) {
    case MIRL_PDF_INVALID: return PDFCompressionError::invalid();
    case MIRL_PDF_ENCRYPTED: return PDFCompressionError::encrypted();
    case MIRL_PDF_SIGNED: return PDFCompressionError::signedDocument();
    case MIRL_PDF_UNSUPPORTED: return PDFCompressionError::unsupported();
    case MIRL_PDF_VALIDATION: return PDFCompressionError::validation();
    default: return PDFCompressionError::encoding();
    }
}

}  // namespace

bool PDFCodec::isPDF(std::span<const std::uint8_t> data) {
    return data.size() >= 5 && std::memcmp(data.data(), "%PDF-", 5) == 0;
}

std::string PDFCodec::digest(std::span<const std::uint8_t> data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), hash.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw PDFCompressionError::encoding();
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned int index = 0; index < length; ++index) {
        // High nibble first, so byte 0xA7 becomes "a7" and the 32 bytes give 64 characters.
        text.push_back(hex[hash[index] >> 4]);
        text.push_back(hex[hash[index] & 0x0F]);
    }
    return text;
}

Bytes PDFCodec::compress(std::span<const std::uint8_t> data, Quality quality, bool keepMetadata,
                         const CancellationFlag& cancellation) {
    cancellation.check();
    if (!isPDF(data)) throw PDFCompressionError::invalid();
    pdf::PDFCompressionContext context{quality, cancellation};
    std::uint8_t* out = nullptr;
    std::size_t length = 0;
    const std::int32_t status =
        mirl_pdf_compress(data.data(), data.size(), static_cast<std::int32_t>(rawValue(quality)), keepMetadata ? 1 : 0,
                          &pdf::reencodeImage, &pdf::isCancelled, &context, &out, &length);
    // Owns the buffer before the status is examined, so every throw below still releases it
    // through mirl_pdf_free.
    NativeResult result(out);
    if (status != MIRL_PDF_OK || !result) {
        if (status == MIRL_PDF_CANCELLED) throw CancellationError();
        throw errorForStatus(status);
    }
    cancellation.check();
    Bytes output(result.get(), result.get() + length);
    // Drops the native buffer early, so validation does not run with two copies of the output in
    // memory.
    result.reset();
    validate(output, data);
    // A rewrite never costs the user bytes, whatever the level or the metadata setting.
    if (sourceBeatsOutput(output.size(), data.size(), keepMetadata)) return Bytes(data.begin(), data.end());
    return output;
}

}  // namespace mirelo
