// Which formats the system writes, and the route to each writer.
#include "mirelo/codecs/SystemImageWriter.h"

#include "HeifWriter.h"
#include "TiffWriter.h"

namespace mirelo {

// Decides which formats can be written and hands the frames to the matching writer. HEIC depends
// on libheif having an HEVC encoder at run time.
bool SystemImageWriter::canWrite(ImageFormat format) {
    switch (format) {
        case ImageFormat::heic: return writers::canWriteHEIC();
        case ImageFormat::tiff: return true;
        default: return false;
    }
}

ByteString SystemImageWriter::write(ImageFormat format, std::span<const SystemFrame> frames,
                                    std::optional<double> lossyQuality) {
    if (!canWrite(format)) throw CodecError::unsupportedFormat(std::string(rawValue(format)));
    if (format == ImageFormat::heic) return writers::writeHEIC(frames, lossyQuality);
    // `canWrite` has left only TIFF here, so a format added there needs its own route too.
    return writers::writeTIFF(frames);
}

}  // namespace mirelo
