// Tree walks without recursion and attribute editing on libxml2 nodes.
#include "XMLTree.h"

#include <memory>

namespace mirelo::svg {
namespace {

// Flattens parts of a libxml2 tree into vectors of element pointers and reads or edits the nodes
// found. One iterative walk serves the listings, and the search by local name filters its finished
// result. The vectors borrow nodes the document still owns, so removing a node leaves stale
// entries for it and its descendants. Strings allocated by libxml2 are copied and then released
// through the deleter here.
struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Document-order walk of the elements under `first` and its following siblings, down to `stop`.
void collectElements(xmlNode* start, std::vector<xmlNode*>& out) {
    xmlNode* node = start;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            out.push_back(node);
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            // Climbing ends at the parent of the starting node, so siblings of that parent are not
            // visited.
            if (node == nullptr || node->type != XML_ELEMENT_NODE || node == start->parent) return;
        }
        if (node == nullptr) return;
        node = node->next;
    }
}

}  // namespace

std::vector<xmlNode*> elementsInOrder(xmlDoc* doc) {
    std::vector<xmlNode*> out;
    if (xmlNode* root = xmlDocGetRootElement(doc)) {
        out.push_back(root);
        if (root->children) collectElements(root->children, out);
    }
    return out;
}

std::vector<xmlNode*> elementsBelow(xmlNode* element) {
    std::vector<xmlNode*> out;
    if (element->children) collectElements(element->children, out);
    return out;
}

std::vector<xmlNode*> elementsNamed(xmlDoc* doc, std::string_view name) {
    std::vector<xmlNode*> out;
    for (xmlNode* node : elementsInOrder(doc)) {
        if (localName(node) == name) out.push_back(node);
    }
    return out;
}

std::string attributeText(const xmlAttr* attribute) {
    std::unique_ptr<xmlChar, XmlCharFree> text(xmlNodeListGetString(attribute->doc, attribute->children, 1));
    return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
}

void setAttributeText(xmlAttr* attribute, const std::string& text) {
    // The lookup goes through the parent element by name and namespace, so the attribute must
    // still be attached; the existing one is then rewritten.
    xmlSetNsProp(attribute->parent, attribute->ns, attribute->name, BAD_CAST text.c_str());
}

std::string elementText(const xmlNode* element) {
    std::unique_ptr<xmlChar, XmlCharFree> text(xmlNodeGetContent(element));
    return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
}

void removeNode(xmlNode* node) {
    // Freeing does not unlink: without this step the neighbours would keep pointers to freed
    // memory.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

}  // namespace mirelo::svg
