// Sanitising an SVG document before it is rendered.
#include "Sanitizer.h"

#include "mirelo/platform/Base64.h"
#include "DataURL.h"
#include "EmbeddedRaster.h"
#include "StyleReferences.h"
#include "TextRules.h"
#include "XMLTree.h"
#include "mirelo/codecs/SVGCodec.h"

#include <array>
#include <set>
#include <string>

namespace mirelo::svg {
namespace {

// Parses SVG bytes and returns a tree with its references checked, throwing CodecError when
// something has to be refused. `rasterDocument` starts `sanitized` at depth 0, and
// `checkEmbeddedData` calls back into it one level deeper for an SVG held in a data URL. The order
// of steps matters: identifiers are collected after elements are removed, so a reference to a
// removed element counts as missing, and the document type goes last, while the checks can still
// read through entities.
constexpr std::array<std::string_view, 5> removedElements{"animate", "animateTransform", "animateMotion", "set",
                                                          "script"};
constexpr std::array<std::string_view, 9> styleReferenceAttributes{
    "style", "fill", "stroke", "filter", "clip-path", "mask", "marker-start", "marker-mid", "marker-end"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
    for (const auto entry : table) {
        if (entry == name) return true;
    }
    return false;
}

// Follows the parent links upwards; a node does not count as inside itself.
bool isInside(const xmlNode* node, const xmlNode* ancestor) {
    for (const xmlNode* p = node->parent; p != nullptr; p = p->parent) {
        if (p == ancestor) return true;
    }
    return false;
}

void removeActiveElements(xmlDoc* doc) {
    // Collected first and freed afterwards, so the walk does not read a freed node. In document
    // order the descendants of an element come straight after it, so comparing with the last entry
    // is enough: for a script holding a set, followed by an animate, the set is skipped and the
    // animate is added.
    std::vector<xmlNode*> doomed;
    for (xmlNode* element : elementsInOrder(doc)) {
        if (!contains(removedElements, localName(element))) continue;
        // A descendant goes with its removed ancestor; freeing it twice would be fatal.
        if (!doomed.empty() && isInside(element, doomed.back())) continue;
        doomed.push_back(element);
    }
    for (xmlNode* element : doomed) removeNode(element);
}

std::set<std::string, std::less<>> identifiers(xmlDoc* doc) {
    // `std::less<>` lets the checks look up a string_view without building a string. Duplicates
    // collapse, and an id attribute with a namespace is not counted.
    std::set<std::string, std::less<>> ids;
    for (xmlNode* element : elementsInOrder(doc)) {
        for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
            if (attribute->ns == nullptr && localName(attribute) == "id") ids.insert(attributeText(attribute));
        }
    }
    return ids;
}

// Declared early because `checkEmbeddedData` recurses into it.
XMLDocument sanitized(std::span<const std::uint8_t> data, int depth);

void checkEmbeddedData(xmlAttr* href, std::string_view value, int depth) {
    const std::string_view owner = localName(href->parent);
    const auto url = splitDataURL(value);
    if ((owner != "image" && owner != "feImage") || !url) {
        throw CodecError::encodingFailed("SVG embedded resource is not supported");
    }
    const auto payload = decodedPayload(*url);
    if (!payload) throw CodecError::invalidInput();
    if (url->header.starts_with("data:image/svg+xml")) {
        // Tested before the recursion, which bounds it: an SVG embedded in a document at depth 15
        // is processed at depth 16, and one embedded in that is refused.
        if (depth >= maxEmbeddingDepth)
            throw CodecError::encodingFailed("SVG embedded image is invalid or unsupported");
        const auto inner = sanitized(*payload, depth + 1).serialized();
        // The attribute receives the sanitised inner document in place of the original payload;
        // media type parameters are dropped with the old header.
        setAttributeText(href, "data:image/svg+xml;base64," + base64Encode(inner));
        return;
    }
    if (!isAcceptableEmbeddedRaster(url->mediaType(), *payload)) {
        throw CodecError::encodingFailed("SVG embedded image is invalid or unsupported");
    }
}

void checkReferences(xmlDoc* doc, const std::set<std::string, std::less<>>& ids, int depth) {
    for (xmlNode* element : elementsInOrder(doc)) {
        for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
            if (localName(attribute) != "href") continue;
            // Hyperlinks are never followed by the renderer.
            if (localName(element) == "a") continue;
            // `value` is a view into `text`, so this copy must outlive the checks, even when
            // `checkEmbeddedData` overwrites the attribute.
            const std::string text = attributeText(attribute);
            const std::string_view value = trimmedWhitespaceView(text);
            const bool isData = startsWithNoCase(value, "data:");
            // Passing forms are an empty value, a fragment and a data URL; "photo.png" or an
            // absolute address throws.
            if (!value.empty() && !value.starts_with('#') && !isData) {
                throw CodecError::encodingFailed("SVG external image or resource is unavailable");
            }
            if (value.starts_with('#') && !ids.contains(value.substr(1))) {
                throw CodecError::encodingFailed("SVG referenced resource is missing");
            }
            if (isData) checkEmbeddedData(attribute, value, depth);
        }
    }
}

// Paint servers are the one kind of reference that renderers skip when it names nothing: the shape is drawn
// without that paint, as with "none".
bool isPaintProperty(std::string_view property) { return property == "fill" || property == "stroke"; }

void checkStyleReferences(std::string_view text, std::string_view attribute,
                          const std::set<std::string, std::less<>>& ids) {
    for (const StyleReference& found : styleURLReferences(text)) {
        const std::string_view reference = found.reference;
        if (reference.starts_with('#')) {
            // For style="fill: url(#a)" the scanner reports "fill"; for fill="url(#a)" it finds no
            // property and the attribute's name stands in. With #a missing, both pass, whereas
            // filter="url(#a)" throws.
            const std::string_view property = found.property.empty() ? attribute : std::string_view(found.property);
            if (!ids.contains(reference.substr(1)) && !isPaintProperty(property)) {
                throw CodecError::encodingFailed("SVG referenced resource is missing");
            }
        } else if (!startsWithNoCase(reference, "data:")) {
            throw CodecError::encodingFailed("SVG external style resource is unavailable");
        }
    }
}

void checkStyles(xmlDoc* doc, const std::set<std::string, std::less<>>& ids) {
    std::string text;
    const auto check = [&](const std::string& source, std::string_view attribute) {
        checkStyleReferences(source, attribute, ids);
        // The line break keeps the end of one source and the start of the next from forming
        // "@import" together.
        if (!text.empty()) text.push_back('\n');
        text += source;
    };
    const auto elements = elementsInOrder(doc);
    for (xmlNode* element : elements) {
        for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
            const std::string_view name = localName(attribute);
            if (contains(styleReferenceAttributes, name)) check(attributeText(attribute), name);
        }
    }
    for (xmlNode* element : elements) {
        if (localName(element) == "style") check(elementText(element), {});
    }
    bool stylesheet = asciiLowered(text).find("@import") != std::string::npos;
    // Processing instructions beside the root element are not children of an element, so the
    // document's own child list is searched before the elements' lists.
    for (xmlNode* node = doc->children; node != nullptr && !stylesheet; node = node->next) {
        stylesheet = node->type == XML_PI_NODE && localName(node) == "xml-stylesheet";
    }
    for (xmlNode* element : elementsInOrder(doc)) {
        for (xmlNode* child = element->children; child != nullptr && !stylesheet; child = child->next) {
            stylesheet = child->type == XML_PI_NODE && localName(child) == "xml-stylesheet";
        }
    }
    if (stylesheet) throw CodecError::encodingFailed("SVG external stylesheet is unavailable");
}

// Entity references point into the declarations; they keep only their names once the DTD is gone.
void detachEntityReferences(xmlNode* first) {
    for (xmlNode* node = first; node != nullptr; node = node->next) {
        if (node->type == XML_ENTITY_REF_NODE) {
            // The declaration belongs to the DTD, so the link is cleared and nothing is freed;
            // otherwise it would dangle after `xmlFreeDtd`.
            node->children = nullptr;
            node->last = nullptr;
        } else if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
                detachEntityReferences(attribute->children);
            }
            detachEntityReferences(node->children);
        }
    }
}

void dropDocumentType(xmlDoc* doc) {
    xmlDtd* dtd = xmlGetIntSubset(doc);
    if (dtd == nullptr) return;
    detachEntityReferences(doc->children);
    // Unlinking also clears the document's pointer to the subset, so `xmlFreeDoc` does not free it
    // a second time.
    xmlUnlinkNode(reinterpret_cast<xmlNode*>(dtd));
    xmlFreeDtd(dtd);
}

void setUTF8(xmlDoc* doc) {
    // The document owns this string, so the old one is released first. The new name makes
    // `serialized` write UTF-8 whatever the source encoding was.
    if (doc->encoding != nullptr) xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
}

XMLDocument sanitized(std::span<const std::uint8_t> data, int depth) {
    XMLDocument document = SVGCodec::document(data);
    xmlDoc* doc = document.get();
    if (!elementsNamed(doc, "foreignObject").empty()) {
        throw CodecError::encodingFailed("SVG foreignObject content is not supported");
    }
    removeActiveElements(doc);
    const auto ids = identifiers(doc);
    checkReferences(doc, ids, depth);
    checkStyles(doc, ids);
    dropDocumentType(doc);
    setUTF8(doc);
    return document;
}

}  // namespace

XMLDocument rasterDocument(std::span<const std::uint8_t> data) {
    return sanitized(data, 0);
}

}  // namespace mirelo::svg
