// A photo-like JPEG made on the spot, so the imaging benchmarks need no sample files.
#pragma once

#include "mirelo/imaging/Properties.h"

namespace mirelo::bench {

// Smooth gradients with fine noise at quality 90, about as costly to decode as a real photo.
ByteString syntheticPhotoJPEG(int width, int height);

}  // namespace mirelo::bench
