// The SVG-to-SVG path: resizing through the root's view box, then compacting the text.
#include "mirelo/codecs/SVGCodec.h"

#include "mirelo/core/ResizeGeometry.h"

#include "OwnSize.h"
#include "TreeCompaction.h"
#include "XMLTree.h"

#include <string>

namespace mirelo {
namespace {

// Rewrites an SVG as SVG: the text is parsed, given a new size on its root element when one is
// asked for, compacted, serialised and parsed once more as a check. Resizing touches only root
// attributes and leaves the scaling to whoever displays the file. It comes before compaction,
// which is skipped for documents with scripts and leaves paths alone when there are style
// elements.
bool hasPlainAttribute(const xmlNode* element, std::string_view name) {
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (attribute->ns == nullptr && svg::localName(attribute) == name) return true;
    }
    return false;
}

void setPlainAttribute(xmlNode* element, const char* name, const std::string& value) {
    xmlSetProp(element, BAD_CAST name, BAD_CAST value.c_str());
}

// "none" stretches both axes independently, "slice" fills the box and crops, and "meet" fits the
// drawing inside it. The last return covers values outside the enumerators.
const char* aspectRatioFor(ResizeFit fit) {
    switch (fit) {
        case ResizeFit::fill: return "none";
        case ResizeFit::cover: return "xMidYMid slice";
        case ResizeFit::contain:
        case ResizeFit::inside:
        case ResizeFit::outside: return "xMidYMid meet";
    }
    return "xMidYMid meet";
}

void applyResize(const XMLDocument& document, const ResizeSpec& resize, ResizeFit fit, bool allowUpscale) {
    // Measured before the attributes below are changed, since the size comes from those same root
    // attributes.
    const svg::PixelExtent own = svg::ownPixelSize(document);
    const ResizeGeometry target = geometry(resize, own.width, own.height, fit, allowUpscale);
    xmlNode* root = xmlDocGetRootElement(document.get());
    // Without a view box, a new width and height would crop or extend the canvas instead of
    // scaling the drawing. A 200 × 100 document resized to 100 × 50 gets "0 0 200 100" and so
    // shows at half scale.
    if (!hasPlainAttribute(root, "viewBox")) {
        setPlainAttribute(root, "viewBox", "0 0 " + std::to_string(own.width) + " " + std::to_string(own.height));
    }
    // Only a box with both sides given can differ in shape from the document, so in other cases
    // its own preserveAspectRatio stays.
    if (resize.mode == ResizeMode::dimensions && !target.kept && resize.width && resize.height) {
        setPlainAttribute(root, "preserveAspectRatio", aspectRatioFor(fit));
        if (fit == ResizeFit::cover) setPlainAttribute(root, "overflow", "hidden");
    }
    setPlainAttribute(root, "width", std::to_string(target.width));
    setPlainAttribute(root, "height", std::to_string(target.height));
}

}  // namespace

ByteString SVGCodec::optimize(std::span<const std::uint8_t> data, const ResizeSpec& resize, ResizeFit fit,
                              bool allowUpscale, bool keepMetadata) {
    const XMLDocument parsed = document(data);
    if (resize.mode != ResizeMode::original) applyResize(parsed, resize, fit, allowUpscale);

    xmlDoc* doc = parsed.get();
    // Scripts may read the document's text, so a scripted document is only resized.
    if (svg::elementsNamed(doc, "script").empty()) {
        xmlNode* root = xmlDocGetRootElement(doc);
        svg::compact(root, keepMetadata);
        svg::optimizeEmbeddedPNGs(root);
        // Style sheets may select on path data, so it is left alone when there are any.
        if (svg::elementsNamed(doc, "style").empty()) svg::compactPaths(doc);
    }

    // Parsed again right after: document throws if the new text is no longer well-formed SVG, so a
    // broken result is not returned.
    ByteString result = parsed.serialized();
    (void)document(result);
    // The input is returned only when nothing but size was at stake. After a resize or with
    // metadata to remove, the new text is used even if it is longer.
    if (resize.mode == ResizeMode::original && keepMetadata && result.size() >= data.size()) {
        return ByteString(data.begin(), data.end());
    }
    return result;
}

}  // namespace mirelo
