// Measuring an SVG's own size from its root element.
#include "OwnSize.h"

#include "EmbeddedRaster.h"
#include "RenderTree.h"
#include "mirelo/core/Format.h"
#include "mirelo/imaging/Bitmap.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>

namespace mirelo::svg {

std::int64_t wholePixels(double side) {
    // Beyond 10^15 (far past any limit) the side is named as that many pixels.
    return static_cast<std::int64_t>(std::min(std::ceil(side), 1e15));
}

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
    const PixelExtent extent{wholePixels(size.width), wholePixels(size.height)};
    if (extent.width < 1 || extent.height < 1) throw CodecError::invalidSize();
    checkImageSize(extent.width, extent.height, rasterLimits.maxSide, rasterLimits.maxPixels);
    return extent;
}

}  // namespace mirelo::svg
