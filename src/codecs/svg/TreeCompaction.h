// The optimiser's tree rewrites: compacting a subtree and recompressing embedded PNG images.
#pragma once

#include <libxml/tree.h>

namespace mirelo::svg {

// Drops comments, blank text and (without keepMetadata) metadata elements, and compacts colour, number
// and style attributes; text, style, script, foreignObject, title and desc elements are left whole.
void compact(xmlNode* node, bool keepMetadata);

// Rewrites PNG data hrefs of image elements below `element` losslessly when that makes them smaller.
void optimizeEmbeddedPNGs(xmlNode* element);

// Replaces the d attribute of every path element by its compact form.
void compactPaths(xmlDoc* doc);

}  // namespace mirelo::svg
