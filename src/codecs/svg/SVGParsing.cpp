// Detection of SVG-looking data and parsing under fixed, safe libxml2 options.
#include "mirelo/codecs/SVGCodec.h"

#include "TextRules.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <string>

namespace mirelo {
namespace {

constexpr std::string_view svgNamespace = "http://www.w3.org/2000/svg";

struct ParserContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// No network, no DTD loading, the default size and entity-amplification limits; internal entities are
// expanded (the declarations that reach the parser are internal ones only, see refuseExternalEntities).
// Errors are collected, not printed. Blanks and CDATA sections stay as written.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Set on the context by a declaration this system will not load.
struct ParseRefusal {
    bool externalEntity = false;
};

void refuseExternalEntity(void* userData) {
    auto* context = static_cast<xmlParserCtxt*>(userData);
    static_cast<ParseRefusal*>(context->_private)->externalEntity = true;
    xmlStopParser(context);
}

// Internal entities (general and parameter) are declared as libxml2 would; an external one (general,
// parameter or unparsed) stops the parse before anything could load it. The external DTD subset is never read.
void declareInternalEntitiesOnly(void* userData, const xmlChar* name, int type, const xmlChar* publicId,
                                 const xmlChar* systemId, xmlChar* content) {
    if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
        xmlSAX2EntityDecl(userData, name, type, publicId, systemId, content);
        return;
    }
    refuseExternalEntity(userData);
}

void refuseUnparsedEntity(void* userData, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    refuseExternalEntity(userData);
}

void readNoExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

xmlParserInputPtr resolveNothing(void*, const xmlChar*, const xmlChar*) { return nullptr; }

void refuseExternalEntities(xmlParserCtxt* context, ParseRefusal& refusal) {
    context->_private = &refusal;
    context->sax->entityDecl = declareInternalEntitiesOnly;
    context->sax->unparsedEntityDecl = refuseUnparsedEntity;
    context->sax->externalSubset = readNoExternalSubset;
    context->sax->resolveEntity = resolveNothing;
}

bool beginsWithDeclaration(std::span<const std::uint8_t> data) {
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text.size() > 5 && text.starts_with("<?xml") &&
           (text[5] == ' ' || text[5] == '\t' || text[5] == '\r' || text[5] == '\n');
}

// libxml2's one-time set-up is not safe to race, so it runs once before any thread parses.
void initialiseParserOnce() {
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

// Nothing libxml2 reports during a call reaches the process's standard error; errors are read from the
// parser context instead. The previous handler comes back afterwards.
class QuietGenericErrors {
public:
    QuietGenericErrors() : handler_(xmlGenericError), context_(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, ignore);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(context_, handler_); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    static void ignore(void*, const char*, ...) {}
    xmlGenericErrorFunc handler_;
    void* context_;
};

std::string parserMessage(xmlParserCtxt* context) {
    const xmlError* error = xmlCtxtGetLastError(context);
    if (error == nullptr || error->message == nullptr) return "XML document could not be parsed";
    return std::string(trimmedWhitespaceView(error->message));
}

}  // namespace

bool SVGCodec::isSVG(std::span<const std::uint8_t> data) {
    if (data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        return true;
    }
    const auto head = data.first(std::min<std::size_t>(data.size(), 512));
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    // Leading white space and byte-order marks; the first other character decides.
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (const std::size_t n = whitespaceLengthAt(text, pos)) {
            pos += n;
        } else if (text.substr(pos).starts_with("\xEF\xBB\xBF")) {
            pos += 3;
        } else {
            break;
        }
    }
    return pos < text.size() && text[pos] == '<';
}

XMLDocument SVGCodec::document(std::span<const std::uint8_t> data) {
    if (data.size() > static_cast<std::size_t>(INT_MAX)) throw XMLError("XML document is too large");
    initialiseParserOnce();
    const QuietGenericErrors quiet;
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    if (!context) throw XMLError("XML parser could not be created");
    ParseRefusal refusal;
    refuseExternalEntities(context.get(), refusal);
    xmlDoc* parsed = xmlCtxtReadMemory(context.get(), reinterpret_cast<const char*>(data.data()),
                                       static_cast<int>(data.size()), nullptr, nullptr, parseOptions);
    XMLDocument doc(parsed, beginsWithDeclaration(data));
    if (refusal.externalEntity) throw CodecError::encodingFailed("SVG external image or resource is unavailable");
    if (parsed == nullptr || !context->wellFormed) throw XMLError(parserMessage(context.get()));

    const xmlNode* root = xmlDocGetRootElement(parsed);
    if (root == nullptr || std::string_view(reinterpret_cast<const char*>(root->name)) != "svg") {
        throw CodecError::invalidInput();
    }
    if (root->ns != nullptr && root->ns->href != nullptr && root->ns->href[0] != 0 &&
        std::string_view(reinterpret_cast<const char*>(root->ns->href)) != svgNamespace) {
        throw CodecError::invalidInput();
    }
    return doc;
}

}  // namespace mirelo
