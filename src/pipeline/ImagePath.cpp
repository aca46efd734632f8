// The image path: each output resized (or rasterised), encoded by target, named, conflict-checked and committed.
#include "OutputError.h"
#include "OutputFolder.h"
#include "SourceRun.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/core/ResizeGeometry.h"
#include "mirelo/imaging/Orientation.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>

namespace mirelo::pipeline {
namespace {
// Turns one decoded image into the results of a preset's outputs, in preset order. processImage
// finds which outputs can reuse an earlier result and which one is made last, then ImageOutputs
// takes each remaining output through making, naming, conflict check and commit. OutputMaker does
// the making and picks one of three encoding routes. The outputs share the decoded image by
// reference, and the last one may move its pixels out, so making order matters. An error while one
// output is made or committed becomes that output's result, and the outputs after it still run.
struct EncodedOutput {
    ByteString bytes;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool kept = false;
};

// Borrows the run and the decoded image, so both must outlive it. Once make has run with last set,
// the image may be moved-from and make must not be called again.
class OutputMaker {
public:
    OutputMaker(const SourceRun& run, DecodedImage& decoded) : run_(run), decoded_(decoded) {}

    // With last, no output follows and the decoded source may be consumed.
    EncodedOutput make(const OutputSpec& output, ImageFormat target, bool last) {
        const EncodeRequest request = requestFor(output, target);
        // The frame route leaves the switch and falls through to single, the one route that may
        // consume the decoded image.
        switch (ImageCodec::encodePath(decoded_, request)) {
            case ImageCodec::EncodePath::rasterise: return rasterised(request);
            case ImageCodec::EncodePath::document: return document(request);
            case ImageCodec::EncodePath::frame: break;
        }
        return single(request, last);
    }

private:
    // Target and resize rule come from the output, the rest from the run. The source bytes and the
    // cancellation flag are borrowed, so a request must not outlive the run.
    EncodeRequest requestFor(const OutputSpec& output, ImageFormat target) const {
        return {.target = target,
                .quality = run_.preset.quality,
                .keepMetadata = run_.options.keepMetadata,
                .matteHex = run_.options.matteHex,
                .resize = output.resize,
                .fit = run_.options.resizeFit,
                .allowUpscale = run_.options.allowUpscale,
                .source = run_.bytes,
                .cancellation = &run_.cancellation};
    }

    EncodedOutput rasterised(const EncodeRequest& request) const {
        // The drawing is made at the requested size, so no resize follows, and the reported size
        // is read from the raster itself.
        const SVGRaster raster = ImageCodec::rasterize(decoded_, request);
        return {ImageCodec::encodeFrame(raster.image, request), raster.image.image.width(),
                raster.image.image.height(), raster.kept};
    }

    // The multi-frame encoder resizes every frame itself; only the first frame's upright size is needed here.
    EncodedOutput document(const EncodeRequest& request) const {
        // The resize rule works on the size as seen, not as stored: an image stored as 4000x3000
        // with a quarter turn is measured as 3000x4000.
        const OrientedSize upright =
            orientedSize(decoded_.image.width(), decoded_.image.height(), decoded_.orientation());
        const ResizeGeometry g =
            geometry(request.resize, upright.width, upright.height, request.fit, request.allowUpscale);
        EncodedOutput encoded{{}, g.width, g.height, g.kept};
        encoded.bytes = ImageCodec::encode(decoded_, request);
        return encoded;
    }

    // Takes the request by value because the original PNG bytes may be added to it for this output
    // alone.
    EncodedOutput single(EncodeRequest request, bool last) {
        // An upright image that the rule leaves at its size is used as it is, without a copy.
        const std::int64_t w = decoded_.image.width(), h = decoded_.image.height();
        const bool upright = !isTransformingOrientation(decoded_.orientation());
        const OrientedSize shown = orientedSize(w, h, decoded_.orientation());
        const ResizeGeometry g = geometry(request.resize, shown.width, shown.height, request.fit, request.allowUpscale);
        // Equal dimensions are not enough to skip the resize. For an 800x600 image the draw
        // rectangle must also be 0, 0, 800, 600, since a shifted or scaled rectangle changes the
        // pixels within an unchanged canvas.
        const bool identity = upright && g.width == w && g.height == h &&
                              g.drawRect == DrawRect{0, 0, static_cast<double>(w), static_cast<double>(h)};
        // Orientation and format are copied here because the resize of the last output moves
        // decoded_ away, and both are still needed after it.
        const std::int64_t orientation = decoded_.orientation();
        const ImageFormat sourceFormat = decoded_.format;
        std::optional<ImageProcessor::ResizeResult> resized;
        // The by-value parameter decides the cost: passing decoded_ copies it for later outputs,
        // passing it moved gives it up.
        const auto resize = [&](DecodedImage source) {
            return ImageProcessor::resize(std::move(source), request.resize, request.fit, request.allowUpscale);
        };
        if (!identity) resized = last ? resize(std::move(decoded_)) : resize(decoded_);
        // Refers to the resized pixels if there are any, else to the shared source. The encoder
        // call below may therefore move from the source itself, which is allowed only for the last
        // output.
        DecodedImage& image = resized ? resized->image : decoded_;
        const bool kept = resized ? resized->kept : g.kept;
        // The size is read before the image can be moved into the encoder.
        const std::int64_t outWidth = image.image.width(), outHeight = image.image.height();

        const bool sameSize = outWidth == w && outHeight == h;
        // Compares with the stored size captured before any move. An 800x600 source with
        // orientation 1 passes at 800x600 and fails at 400x300.
        const bool sourceUntouched = orientation == 1 && sameSize;
        if (sourceFormat == ImageFormat::png && sourceUntouched) request.originalPNG = std::span(run_.bytes);

        // Resized pixels are this output's own, and the source is no longer needed after the last output.
        ByteString bytes = resized || last ? ImageCodec::encodeFrame(std::move(image), request)
                                           : ImageCodec::encodeFrame(std::as_const(image), request);
        // The source bytes take the place of the encoding on a tie too: for a 50,000-byte source,
        // an encoding of 50,000 bytes is replaced and one of 49,999 is kept. Metadata must be
        // wanted, because the source bytes bring theirs along.
        EncodedOutput encoded{std::move(bytes), outWidth, outHeight, kept};
        // A re-encoding into the source's own format that is not smaller than the untouched source only loses
        // quality and metadata.
        if (request.target == sourceFormat && request.keepMetadata && sourceUntouched &&
            encoded.bytes.size() >= run_.bytes.size())
            encoded.bytes = run_.bytes;
        return encoded;
    }

    const SourceRun& run_;
    DecodedImage& decoded_;
};

// An output made before its folder was opened: its encoding, or the error that ended the making.
struct MadeAhead {
    ImageFormat target = ImageFormat::png;
    EncodedOutput encoded;
    // Null when the making succeeded. When set, it is rethrown before the encoding is looked at.
    std::exception_ptr error;
};

// Runs the outputs one by one and remembers the paths already written, so that a later output of
// the same source does not overwrite an earlier one.
class ImageOutputs {
public:
    ImageOutputs(const SourceRun& run, DecodedImage& decoded)
        : run_(run), decoded_(decoded), maker_(run, decoded) {
        // Fixed names are compared before processing by validateTargets, so this check is needed
        // only when a name depends on the image. It then covers fixed names as well, since a
        // variable name can land on one of them.
        conflictCheck_ = run.preset.overwrite &&
                         std::any_of(run.preset.outputs.begin(), run.preset.outputs.end(),
                                     [](const OutputSpec& output) { return output.usesVariableNaming(); });
        // Files written by an earlier call for this source count as taken, so a retried output
        // cannot replace them.
        for (const OutputResult& earlier : run.extras.previous)
            if (earlier.output && earlier.output->url) claimed_.insert(claimKey(*earlier.output->url));
    }

    // Makes the output in memory now; its run later commits it, or ends with the error the making had.
    void makeAhead(std::size_t index, const OutputSpec& output, bool last) {
        // The entry is created before the making starts, so run finds it even if the making fails
        // and does not try again.
        MadeAhead& made = ahead_[index];
        try {
            made.target = resolve(output.format, decoded_.format, decoded_.frameCount);
            made.encoded = maker_.make(output, made.target, last);
        } catch (...) {
            // Cancellation is stored like any other error, and run turns it into this output's
            // result when its turn comes.
            made.error = std::current_exception();
        }
    }

    // Every temporary of the output (resized pixels, encoded bytes) is freed before the next one begins,
    // unless it was made ahead. With last, the decoded source is not read after this output and may be
    // consumed by it.
    OutputResult run(std::size_t index, const OutputSpec& output, bool last) {
        OutputResult result;
        try {
            run_.cancellation.check();
            run_.report({output.id, OutputResult::Status::processing, std::nullopt, std::nullopt});
            result = commitOutput(index, output, last);
        } catch (...) {
            // Errors from making, naming and committing stop here, which lets the next output
            // proceed.
            result = endedResult(output.id, std::current_exception());
        }
        // The final report stands outside the try, so an exception from the caller's onResult
        // leaves run and ends the whole source.
        run_.report(result);
        return result;
    }

private:
    OutputResult commitOutput(std::size_t index, const OutputSpec& output, bool last) {
        ImageFormat target{};
        EncodedOutput encoded;
        // An output made ahead must not touch decoded_ again, because the last making may have
        // consumed it. Target and bytes come from the stored entry instead.
        if (const auto made = ahead_.find(index); made != ahead_.end()) {
            MadeAhead ahead = std::move(made->second);
            // Erasing the entry leaves the bytes owned by this call alone, so they are freed when
            // the output ends.
            ahead_.erase(made);
            if (ahead.error) std::rethrow_exception(ahead.error);
            target = ahead.target;
            encoded = std::move(ahead.encoded);
        } else {
            target = resolve(output.format, decoded_.format, decoded_.frameCount);
            encoded = maker_.make(output, target, last);
        }
        // Encoding can take long, so cancellation is checked once more before a name is chosen and
        // a file written.
        run_.cancellation.check();

        // Comes after the making because the name may contain the encoded width and height.
        const std::string name = output.filename(run_.sourceName, target, run_.naming, encoded.width, encoded.height);
        const std::filesystem::path destination = run_.baseFolder / name;
        if (conflictCheck_ && claimed_.contains(claimKey(destination)))
            throw ProcessingError::invalidPreset("output_path_conflict");
        // Path, byte count and skipped flag are placeholders here; committedResult fills them in
        // once the outcome is known.
        const ProcessedOutput written{std::nullopt, target, 0, encoded.width, encoded.height, encoded.kept, false};
        const auto bytes = static_cast<std::int64_t>(encoded.bytes.size());
        const auto url = ImageProcessor::commit(encoded.bytes, destination, target, run_.preset.overwrite,
                                                run_.options.collision, run_.cancellation,
                                                run_.commitNotice(output.id, written, bytes));
        // Claims the path that commit returned. A skipped output has none and claims nothing.
        if (url && conflictCheck_) claimed_.insert(claimKey(*url));
        return committedResult(output.id, url, written, bytes);
    }

    const SourceRun& run_;
    const DecodedImage& decoded_;
    OutputMaker maker_;
    bool conflictCheck_ = false;
    std::set<std::string> claimed_;
    std::map<std::size_t, MadeAhead> ahead_;
};

}  // namespace

std::vector<OutputResult> processImage(SourceRun& run, DecodedImage&& decoded, const FolderOpener& openFolder) {
    ImageOutputs outputs(run, decoded);
    const std::vector<OutputSpec>& specs = run.preset.outputs;
    // The value specs.size() means that nothing has to be made. With three outputs of which the
    // third is reusable, the loop ends with 1, so the second output may consume the image.
    std::size_t lastMade = specs.size();
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (!run.reusable(specs[i].id)) lastMade = i;
    // All encodings are held in memory at once here, in exchange for having them ready when the
    // gate opens.
    if (run.extras.beforeFirstWrite)
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (!run.reusable(specs[i].id)) outputs.makeAhead(i, specs[i], i == lastMade);
    // A failure to open or create the folder is thrown to the caller and does not become a result
    // per output.
    run.baseFolder = openFolder();
    std::filesystem::create_directories(run.baseFolder);
    std::vector<OutputResult> results;
    results.reserve(specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Reused results keep their place in the list but are not reported through onResult again.
        if (auto earlier = run.reusable(specs[i].id)) {
            results.push_back(std::move(*earlier));
            continue;
        }
        results.push_back(outputs.run(i, specs[i], i == lastMade));
    }
    return results;
}

}  // namespace mirelo::pipeline
