// The typed failure of the PDF codec, carrying the optimiser's refusals to the callers as text keys.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "mirelo/platform/Error.h"

namespace mirelo {

class PDFCompressionError : public Error {
public:
    // `signedDocument` stands for the case whose raw value is "pdf_signed" (`signed` is a C++ keyword).
    enum class Kind { invalid, encrypted, signedDocument, unsupported, encoding, validation, sourceChanged };

    static PDFCompressionError invalid() { return PDFCompressionError(Kind::invalid); }
    static PDFCompressionError encrypted() { return PDFCompressionError(Kind::encrypted); }
    static PDFCompressionError signedDocument() { return PDFCompressionError(Kind::signedDocument); }
    static PDFCompressionError unsupported() { return PDFCompressionError(Kind::unsupported); }
    static PDFCompressionError encoding() { return PDFCompressionError(Kind::encoding); }
    static PDFCompressionError validation() { return PDFCompressionError(Kind::validation); }
    static PDFCompressionError sourceChanged() { return PDFCompressionError(Kind::sourceChanged); }

    explicit PDFCompressionError(Kind kind);
    // Exactly the seven raw values.
    static std::optional<PDFCompressionError> fromRawValue(std::string_view raw);

    Kind kind() const { return kind_; }
    std::string_view rawValue() const;
    // code() and errorDescription() are the raw value: a text key the application translates.

    bool operator==(const PDFCompressionError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

std::string_view rawValue(PDFCompressionError::Kind kind);

}  // namespace mirelo

template <>
struct std::hash<mirelo::PDFCompressionError> {
    std::size_t operator()(const mirelo::PDFCompressionError& error) const noexcept {
        return std::hash<std::string_view>{}(error.rawValue());
    }
};
