// The image path: each output resized (or rasterised), encoded by target, named, conflict-checked and committed.
#include "OutputError.h"
#include "OutputFolder.h"
#include "SourceRun.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/ImageCodecEncode.h"
#include "mirelo/codecs/SVGCodec.h"
#include "mirelo/core/ResizeGeometry.h"
#include "mirelo/imaging/Orientation.h"

#include <algorithm>
#include <set>

namespace mirelo::pipeline {
namespace {

bool isMultiFrameTarget(ImageFormat format) {
    return format == ImageFormat::apng || format == ImageFormat::gif || format == ImageFormat::tiff ||
           format == ImageFormat::svg || format == ImageFormat::jxl;
}

bool takesMatteFromSVG(ImageFormat format) { return format == ImageFormat::jpeg || format == ImageFormat::heic; }

struct EncodedOutput {
    ByteString bytes;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool kept = false;
};

class OutputMaker {
public:
    OutputMaker(const SourceRun& run, const DecodedImage& decoded) : run_(run), decoded_(decoded) {}

    EncodedOutput make(const OutputSpec& output, ImageFormat target) const {
        if (decoded_.format == ImageFormat::svg && target != ImageFormat::svg) return rasterised(output, target);
        if (isMultiFrameTarget(target) || decoded_.frameCount >= 2) return document(output, target);
        return single(output, target);
    }

private:
    EncodedOutput rasterised(const OutputSpec& output, ImageFormat target) const {
        std::optional<std::string> matte;
        if (takesMatteFromSVG(target)) matte = run_.options.matteHex;
        const SVGRaster raster =
            SVGCodec::rasterize(run_.bytes, output.resize, run_.options.resizeFit, run_.options.allowUpscale, matte);
        return {encodeSingle(raster.image, target, std::nullopt), raster.image.image.width(),
                raster.image.image.height(), raster.kept};
    }

    // The multi-frame encoder resizes every frame itself; only the first frame's upright size is needed here.
    EncodedOutput document(const OutputSpec& output, ImageFormat target) const {
        const OrientedSize upright =
            orientedSize(decoded_.image.width(), decoded_.image.height(), decoded_.orientation());
        const ResizeGeometry g =
            geometry(output.resize, upright.width, upright.height, run_.options.resizeFit, run_.options.allowUpscale);
        EncodedOutput encoded{{}, g.width, g.height, g.kept};
        encoded.bytes = EncodeRoutes::document(decoded_, run_.bytes, target, output.resize, run_.options.resizeFit,
                                               run_.options.allowUpscale, run_.preset.quality,
                                               run_.options.keepMetadata, run_.cancellation);
        return encoded;
    }

    EncodedOutput single(const OutputSpec& output, ImageFormat target) const {
        // An upright image that the rule leaves at its size is used as it is, without a copy.
        const std::int64_t w = decoded_.image.width(), h = decoded_.image.height();
        const bool upright = !isTransformingOrientation(decoded_.orientation());
        const OrientedSize shown = orientedSize(w, h, decoded_.orientation());
        const ResizeGeometry g =
            geometry(output.resize, shown.width, shown.height, run_.options.resizeFit, run_.options.allowUpscale);
        const bool identity = upright && g.width == w && g.height == h &&
                              g.drawRect == DrawRect{0, 0, static_cast<double>(w), static_cast<double>(h)};
        std::optional<ImageProcessor::ResizeResult> resized;
        if (!identity)
            resized = ImageProcessor::resize(decoded_, output.resize, run_.options.resizeFit, run_.options.allowUpscale);
        const DecodedImage& image = resized ? resized->image : decoded_;
        const bool kept = resized ? resized->kept : g.kept;

        const bool sameSize = image.image.width() == w && image.image.height() == h;
        const bool sourceUntouched = decoded_.orientation() == 1 && sameSize;
        std::optional<std::span<const std::uint8_t>> originalPNG;
        if (decoded_.format == ImageFormat::png && sourceUntouched) originalPNG = std::span(run_.bytes);

        EncodedOutput encoded{encodeSingle(image, target, originalPNG), image.image.width(), image.image.height(), kept};
        // A re-encoding that is not smaller than an untouched JPEG source only loses quality and metadata.
        if (target == ImageFormat::jpeg && decoded_.format == ImageFormat::jpeg && run_.options.keepMetadata &&
            sourceUntouched && encoded.bytes.size() >= run_.bytes.size())
            encoded.bytes = run_.bytes;
        return encoded;
    }

    ByteString encodeSingle(const DecodedImage& image, ImageFormat target,
                            std::optional<std::span<const std::uint8_t>> originalPNG) const {
        if (target == ImageFormat::png)
            return EncodeRoutes::png(image, run_.preset.quality, run_.options.keepMetadata, originalPNG);
        return ImageCodec::encode(image, target, run_.preset.quality, run_.options.keepMetadata, run_.options.matteHex);
    }

    const SourceRun& run_;
    const DecodedImage& decoded_;
};

class ImageOutputs {
public:
    ImageOutputs(const SourceRun& run, const DecodedImage& decoded)
        : run_(run), decoded_(decoded), maker_(run, decoded) {
        conflictCheck_ = run.preset.overwrite &&
                         std::any_of(run.preset.outputs.begin(), run.preset.outputs.end(),
                                     [](const OutputSpec& output) { return output.usesVariableNaming(); });
        for (const OutputResult& earlier : run.extras.previous)
            if (earlier.output && earlier.output->url) claimed_.insert(claimKey(*earlier.output->url));
    }

    // Every temporary of the output (resized pixels, encoded bytes) is freed before the next one begins.
    OutputResult run(const OutputSpec& output) {
        OutputResult result;
        try {
            run_.cancellation.check();
            run_.report({output.id, OutputResult::Status::processing, std::nullopt, std::nullopt});
            result = commitOutput(output);
        } catch (...) {
            result = endedResult(output.id, std::current_exception());
        }
        run_.report(result);
        return result;
    }

private:
    OutputResult commitOutput(const OutputSpec& output) {
        const ImageFormat target = resolve(output.format, decoded_.format, decoded_.frameCount);
        EncodedOutput encoded = maker_.make(output, target);
        run_.cancellation.check();

        const std::string name = output.filename(run_.sourceName, target, run_.naming, encoded.width, encoded.height);
        const std::filesystem::path destination = run_.baseFolder / name;
        if (conflictCheck_ && claimed_.contains(claimKey(destination)))
            throw ProcessingError::invalidPreset("output_path_conflict");
        const auto url = ImageProcessor::commit(encoded.bytes, destination, target, run_.preset.overwrite,
                                                run_.options.collision, run_.cancellation);
        if (url && conflictCheck_) claimed_.insert(claimKey(*url));
        ProcessedOutput written{std::nullopt, target, 0, encoded.width, encoded.height, encoded.kept, false};
        return committedResult(output.id, url, written, static_cast<std::int64_t>(encoded.bytes.size()));
    }

    const SourceRun& run_;
    const DecodedImage& decoded_;
    OutputMaker maker_;
    bool conflictCheck_ = false;
    std::set<std::string> claimed_;
};

}  // namespace

std::vector<OutputResult> processImage(const SourceRun& run, const DecodedImage& decoded) {
    std::filesystem::create_directories(run.baseFolder);
    ImageOutputs outputs(run, decoded);
    std::vector<OutputResult> results;
    results.reserve(run.preset.outputs.size());
    for (const OutputSpec& output : run.preset.outputs) {
        if (auto earlier = run.reusable(output.id)) {
            results.push_back(std::move(*earlier));
            continue;
        }
        results.push_back(outputs.run(output));
    }
    return results;
}

}  // namespace mirelo::pipeline
