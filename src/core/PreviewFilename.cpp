// The preset editor's file-name prediction, over the resize geometry.
#include "mirelo/core/Preset.h"
#include "mirelo/core/ResizeGeometry.h"

namespace mirelo {

// Predicts an output file name without reading an image, by computing the size with the resize
// geometry, resolving the target format from the source format and frame count, and handing both
// to filename.
std::optional<std::string> OutputSpec::previewFilename(std::string_view sourceName, ImageFormat sourceFormat,
                                                       std::int64_t sourceWidth, std::int64_t sourceHeight,
                                                       const OutputNamingContext& naming,
                                                       const ProcessingOptions& options,
                                                       std::int64_t frameCount) const {
    ResizeGeometry g;
    try {
        g = geometry(resize, sourceWidth, sourceHeight, options.resizeFit, options.allowUpscale);
    } catch (const CodecError&) {
        // A rule or source without a valid size gives no name; exceptions other than CodecError
        // still reach the caller.
        return std::nullopt;
    }
    ImageFormat target = mirelo::resolve(format, sourceFormat, frameCount);
    return filename(sourceName, target, naming, g.width, g.height);
}

}  // namespace mirelo
