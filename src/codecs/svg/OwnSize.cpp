// Measuring an SVG's own size from its root element.
#include "OwnSize.h"

#include "EmbeddedRaster.h"
#include "RenderTree.h"
#include "mirelo/core/Format.h"

#include <libxml/tree.h>

#include <cmath>

namespace mirelo::svg {

PixelExtent ownPixelSize(const XMLDocument& document) {
    XMLDocument skeleton(xmlNewDoc(BAD_CAST "1.0"), false);
    if (skeleton.get() == nullptr) throw CodecError::invalidInput();
    // 2: the attributes and namespace declarations, without children.
    xmlNode* root = xmlDocCopyNode(xmlDocGetRootElement(document.get()), skeleton.get(), 2);
    if (root == nullptr) throw CodecError::invalidInput();
    xmlDocSetRootElement(skeleton.get(), root);

    IntrinsicSize size;
    try {
        size = RenderTree::parse(skeleton.serialized()).intrinsicSize();
    } catch (const CodecError&) {
        throw CodecError::invalidInput();
    }
    const double width = std::ceil(size.width);
    const double height = std::ceil(size.height);
    if (!(width >= 1 && width <= RasterLimits::maxSide && height >= 1 && height <= RasterLimits::maxSide)) {
        throw CodecError::invalidSize();
    }
    const PixelExtent extent{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
    if (extent.width * extent.height > RasterLimits::maxPixels) throw CodecError::invalidSize();
    return extent;
}

}  // namespace mirelo::svg
