// Chooses the compression path: our coefficient encoder over libjpeg-turbo, or jpegli's own encoder.
#include "JpegCompressor.h"

#include "CoefficientCompressor.h"
#include "ScanlineCompressor.h"

namespace mirelo::native::jpeg {

bool compress(const CompressRequest& request, std::vector<std::uint8_t>& stream) {
    return compress(request, defaultTuning(), stream);
}

bool compress(const CompressRequest& request, [[maybe_unused]] const EncoderTuning& tuning,
              std::vector<std::uint8_t>& stream) {
#if defined(MIRELO_JPEG_JPEGLI)
    // jpegli quantises adaptively itself; it gets the rows.
    return compressScanlines(request, stream);
#else
    return compressCoefficients(request, tuning, stream);
#endif
}

}  // namespace mirelo::native::jpeg
