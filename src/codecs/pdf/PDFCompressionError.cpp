// Raw values of PDFCompressionError.
#include "mirelo/codecs/PDFCompressionError.h"

#include <array>
#include <string>
#include <utility>

namespace mirelo {
namespace {

// Ties each error kind to its stable text in one table that is searched in both directions. The
// constructor looks up the text for the base class, and fromRawValue turns a text back into an
// error. A new kind needs a row here, or it is reported through the fallback.
constexpr std::array<std::pair<PDFCompressionError::Kind, std::string_view>, 7> rawValues{{
    {PDFCompressionError::Kind::invalid, "pdf_invalid"},
    {PDFCompressionError::Kind::encrypted, "pdf_encrypted"},
    {PDFCompressionError::Kind::signedDocument, "pdf_signed"},
    {PDFCompressionError::Kind::unsupported, "pdf_unsupported"},
    {PDFCompressionError::Kind::encoding, "pdf_encoding_failed"},
    {PDFCompressionError::Kind::validation, "pdf_validation_failed"},
    {PDFCompressionError::Kind::sourceChanged, "pdf_source_changed"},
}};

}  // namespace

std::string_view rawValue(PDFCompressionError::Kind kind) {
    for (const auto& [candidate, raw] : rawValues)
        if (candidate == kind) return raw;
    // A kind without a row shares the encoding text, so reading it back would give encoding.
    return "pdf_encoding_failed";
}

PDFCompressionError::PDFCompressionError(Kind kind)
    : Error(std::string(mirelo::rawValue(kind)), std::string(mirelo::rawValue(kind))), kind_(kind) {}

std::string_view PDFCompressionError::rawValue() const { return mirelo::rawValue(kind_); }

std::optional<PDFCompressionError> PDFCompressionError::fromRawValue(std::string_view raw) {
    for (const auto& [kind, candidate] : rawValues)
        if (candidate == raw) return PDFCompressionError(kind);
    // The match is exact, including case; unknown text gives nothing instead of the fallback kind.
    return std::nullopt;
}

}  // namespace mirelo
