// Freeing and serialising an owned libxml2 document.
#include "mirelo/codecs/XMLDocument.h"

#include <libxml/xmlsave.h>

#include <cstring>

namespace mirelo {
namespace {

// Writes a document into a byte vector through libxml2's save callbacks, keeping the document's
// own encoding, and turns failures into XMLError; the document itself is freed by the deleter.
int appendToVector(void* context, const char* buffer, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + length);
    return length;
}

int closeNothing(void*) {
    return 0;
}

bool isUTF8Name(const xmlChar* encoding) {
    // A document that names no encoding is treated as UTF-8.
    return encoding == nullptr || xmlStrcasecmp(encoding, BAD_CAST "UTF-8") == 0 ||
           xmlStrcasecmp(encoding, BAD_CAST "UTF8") == 0;
}

}  // namespace

void XMLDocument::Free::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

std::vector<std::uint8_t> XMLDocument::serialized() const {
    std::vector<std::uint8_t> out;
    xmlDoc* doc = doc_.get();
    const bool utf8 = isUTF8Name(doc->encoding);
    int options = 0;
    // Another encoding needs the declaration, or a reader would take the bytes for UTF-8.
    if (!hadDeclaration_ && utf8) options |= XML_SAVE_NO_DECL;
    const char* encoding = utf8 ? "UTF-8" : reinterpret_cast<const char*>(doc->encoding);
    xmlSaveCtxtPtr save = xmlSaveToIO(appendToVector, closeNothing, &out, encoding, options);
    if (save == nullptr) throw XMLError("XML serialisation could not start");
    const long written = xmlSaveDoc(save, doc);
    // Closing flushes the remaining bytes and frees the context, so it runs even after a failed
    // save.
    const int closed = xmlSaveClose(save);
    if (written < 0 || closed < 0) throw XMLError("XML serialisation failed");
    return out;
}

}  // namespace mirelo
