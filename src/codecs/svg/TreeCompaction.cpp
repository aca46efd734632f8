// Compacting an SVG tree in place.
#include "TreeCompaction.h"

#include "TextCompaction.h"
#include "TextRules.h"
#include "XMLTree.h"

#include <array>
#include <string>
#include <string_view>

namespace mirelo::svg {
namespace {

// Shrinks a libxml2 tree in place through two separate entry points. `compact` descends from a
// node, rewriting attributes on the way and removing comments, blank text and optionally metadata,
// but stops at the elements listed here. `compactPaths` rewrites path data across the document.
// Both go through `rewrite`, which lets a text compactor work on a plain value and stores the
// result only if it changed.
constexpr std::array<std::string_view, 8> untouchedElements{"text",   "tspan",         "textPath", "style",
                                                            "script", "foreignObject", "title",    "desc"};
constexpr std::array<std::string_view, 6> colorAttributes{"fill",        "stroke",         "color",
                                                          "flood-color", "lighting-color", "stop-color"};
// clang-format off
constexpr std::array<std::string_view, 19> scalarAttributes{
    "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry", "width", "height", "opacity", "fill-opacity",
    "stroke-opacity", "stroke-width", "stroke-miterlimit", "offset"};
// clang-format on

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
    for (const auto entry : table) {
        if (entry == name) return true;
    }
    return false;
}

// Only plain text values are rewritten; a value built with entity references keeps its references.
bool isPlainText(const xmlAttr* attribute) {
    // No children means an empty value; a second child or an entity reference rules the attribute
    // out.
    return attribute->children == nullptr ||
           (attribute->children->type == XML_TEXT_NODE && attribute->children->next == nullptr);
}

void rewrite(xmlAttr* attribute, std::string (*compactor)(std::string_view)) {
    if (!isPlainText(attribute)) return;
    const std::string value = attributeText(attribute);
    std::string compacted = compactor(value);
    if (compacted != value) setAttributeText(attribute, compacted);
}

void compactAttributes(xmlNode* element) {
    xmlAttr* attribute = element->properties;
    while (attribute != nullptr) {
        // Read before the branches, because `xmlRemoveProp` frees the attribute.
        xmlAttr* next = attribute->next;
        const std::string_view name = localName(attribute);
        if (name == "version" && localName(element) == "svg" && attribute->ns == nullptr) {
            const std::string value = attributeText(attribute);
            // Other versions, such as "1.2", are kept.
            if (value == "1.0" || value == "1.1") xmlRemoveProp(attribute);
        } else if (name == "style") {
            rewrite(attribute, compactStyle);
        } else if (contains(colorAttributes, name)) {
            rewrite(attribute, compactColor);
        } else if (contains(scalarAttributes, name)) {
            rewrite(attribute, compactScalar);
        }
        attribute = next;
    }
}

bool isBlankText(const xmlNode* node) {
    // CDATA counts as text here, so a section of nothing but white space is dropped too.
    if (node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE) return false;
    return node->content == nullptr || isBlank(reinterpret_cast<const char*>(node->content));
}

}  // namespace

void compact(xmlNode* node, bool keepMetadata) {
    // Returning here skips the attributes as well as the children, so an x on a text element keeps
    // its spelling. Nodes that are not elements end the recursion.
    if (node->type != XML_ELEMENT_NODE || contains(untouchedElements, localName(node))) return;
    compactAttributes(node);
    xmlNode* child = node->children;
    while (child != nullptr) {
        // Taken before `removeNode` frees the child.
        xmlNode* next = child->next;
        const bool drop = child->type == XML_COMMENT_NODE ||
                          (!keepMetadata && child->type == XML_ELEMENT_NODE && localName(child) == "metadata") ||
                          isBlankText(child);
        if (drop) {
            removeNode(child);
        } else {
            compact(child, keepMetadata);
        }
        child = next;
    }
}

void compactPaths(xmlDoc* doc) {
    for (xmlNode* element : elementsNamed(doc, "path")) {
        for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
            // A d attribute with a namespace is not treated as path data.
            if (attribute->ns == nullptr && localName(attribute) == "d") rewrite(attribute, compactPath);
        }
    }
}

}  // namespace mirelo::svg
