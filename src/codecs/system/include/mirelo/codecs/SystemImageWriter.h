// The system's own image writers: HEIC through libheif and TIFF through libtiff, from frames and properties.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/Properties.h"

#include <optional>
#include <span>

namespace mirelo {

// One frame handed to a system writer: its pixels, written as given (never re-oriented), and the
// property map to carry (outputProperties' form).
struct SystemFrame {
    const Bitmap& image;
    const PropertyMap& properties;
};

class SystemImageWriter {
public:
    SystemImageWriter() = delete;

    // The formats this system writes: heic while libheif has an HEVC encoder, and tiff.
    static bool canWrite(ImageFormat format);

    // Every frame into one file of the format. The orientation of each frame's properties travels as the
    // format's own tag; lossyQuality (0–1) applies to formats that take one (heic). The profile of the
    // frame's colour space is always embedded; EXIF, resolution and the TIFF texts come from the properties.
    // Throws CodecError::unsupportedFormat(raw value) for a format it cannot write, encodingFailed
    // ("destination creation") when no frames are given or the writer cannot start, and
    // encodingFailed("finalize " + raw value) when the encoder fails.
    static ByteString write(ImageFormat format, std::span<const SystemFrame> frames,
                            std::optional<double> lossyQuality);
};

}  // namespace mirelo
