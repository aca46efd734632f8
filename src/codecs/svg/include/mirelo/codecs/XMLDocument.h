// An owned libxml2 document and the error type for XML that does not parse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mirelo/platform/Error.h"

struct _xmlDoc;

namespace mirelo {

// The XML parser's own report, passed on unchanged.
class XMLError : public Error {
public:
    explicit XMLError(const std::string& message) : Error("invalid_xml", message) {}
};

class XMLDocument {
public:
    struct Free {
        void operator()(_xmlDoc* doc) const;
    };

    explicit XMLDocument(_xmlDoc* doc, bool hadDeclaration = true) : doc_(doc), hadDeclaration_(hadDeclaration) {}

    _xmlDoc* get() const { return doc_.get(); }

    // The document as parsed: no reformatting, internal entities expanded, the XML declaration only when
    // the source had one (or the encoding is not UTF-8).
    std::vector<std::uint8_t> serialized() const;

private:
    std::unique_ptr<_xmlDoc, Free> doc_;
    bool hadDeclaration_;
};

}  // namespace mirelo
