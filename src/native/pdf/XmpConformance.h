// Whether an XMP packet claims PDF/A or PDF/X conformance, as opposed to merely mentioning those schemas.
#pragma once

#include <string_view>

namespace mirelo::native::pdf {

// True when the packet sets the PDF/A part (the "part" property of the PDF/A identification schema) or the
// PDF/X version ("GTS_PDFXVersion" of the PDF/X identification schema), as an element or an attribute, under
// whatever prefix the packet binds to that schema. A namespace declaration alone, or the names written as text
// inside an extension schema's description, claim nothing.
bool xmpClaimsConformance(std::string_view packet);

}  // namespace mirelo::native::pdf
