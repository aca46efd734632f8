// Walking and editing a libxml2 tree: element order, local names, attribute text.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

namespace mirelo::svg {

inline std::string_view localName(const xmlNode* node) {
    return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}
inline std::string_view localName(const xmlAttr* attribute) {
    return attribute->name ? std::string_view(reinterpret_cast<const char*>(attribute->name)) : std::string_view();
}

// Every element of the document in document order. Entity references are not entered: their content
// belongs to the declaration, not to the tree.
std::vector<xmlNode*> elementsInOrder(xmlDoc* doc);
std::vector<xmlNode*> elementsBelow(xmlNode* element);
std::vector<xmlNode*> elementsNamed(xmlDoc* doc, std::string_view name);

// The attribute's text with character and entity references resolved.
std::string attributeText(const xmlAttr* attribute);
// Replaces the attribute's text, keeping its name, prefix and place.
void setAttributeText(xmlAttr* attribute, const std::string& text);

// The concatenated text of the element's descendants.
std::string elementText(const xmlNode* element);

void removeNode(xmlNode* node);

}  // namespace mirelo::svg
