// How much each block's surroundings hide coding error: the per-block factor on the trellis rate weight.
#pragma once

#include <vector>

#include "BlockLayout.h"
#include "BlockTransform.h"
#include "EncoderTuning.h"

namespace mirelo::native::jpeg {

// One factor per block of each component, in block order. Busy texture hides error, so its blocks
// trade more distortion for bits (more coefficients zeroed); flat blocks and blocks next to flat ones
// (where ringing around an edge shows) are spared. Chroma blocks take the factor of the luma they cover.
std::array<std::vector<float>, 3> maskingFactors(const CoefficientPlanes& planes, const FrameLayout& layout,
                                                 const EncoderTuning& tuning);

}  // namespace mirelo::native::jpeg
