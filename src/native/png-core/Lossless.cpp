// The lossless optimiser pass over still PNGs and APNGs.
#include "Lossless.h"

#include <algorithm>

#include "Deflate.h"
#include "Metadata.h"
#include "PngDecode.h"
#include "Reductions.h"
#include "RowFilters.h"

namespace mirelo::pngcore {
namespace {

using Clock = std::chrono::steady_clock;
namespace t = png::types;

// Used only to rank the filter strategies against each other; the winner is then compressed again
// at a higher level.
constexpr int quickEvaluationLevel = 4;

bool hasChunk(const std::vector<png::ChunkView>& chunks, png::ChunkType type) {
    return std::any_of(chunks.begin(), chunks.end(), [&](const auto& c) { return c.type == type; });
}

// The smallest zlib stream for the rows under the preset, within the deadline.
Bytes bestStream(const RawImage& image, bool rowsChanged, const LosslessSettings& settings,
                 Clock::time_point deadline) {
    const int stride = image.header.filterStride();
    // Palette indices and packed samples below 8 bits rarely gain from row prediction, so
    // keepFilters leaves such rows unfiltered when it has to filter anew.
    const bool lowDepth = image.header.colorType == 3 || image.header.bitDepth < 8;
    if (settings.preset == LosslessPreset::keepFilters) {
        // The file's own filtered bytes can be reused only while they still describe these rows;
        // after a reduction or de-interlacing they do not.
        if (!rowsChanged && !image.filtered.empty()) return libdeflateCompress(image.filtered, 10);
        const auto strategy = lowDepth ? FilterStrategy::none : FilterStrategy::minSum;
        return libdeflateCompress(filterImage(image.rows, image.rowBytes, image.header.height, stride, strategy), 10);
    }
    Bytes bestFiltered;
    std::size_t bestSize = SIZE_MAX;
    Bytes bestQuick;
    for (FilterStrategy strategy :
         {FilterStrategy::none, FilterStrategy::minSum, FilterStrategy::entropy, FilterStrategy::paeth}) {
        // The first strategy runs even when the deadline has passed, so there is always a stream
        // to return.
        if (!bestFiltered.empty() && Clock::now() >= deadline) break;
        Bytes filtered = filterImage(image.rows, image.rowBytes, image.header.height, stride, strategy);
        Bytes quick = libdeflateCompress(filtered, quickEvaluationLevel);
        if (quick.size() < bestSize) {
            bestSize = quick.size();
            bestFiltered = std::move(filtered);
            bestQuick = std::move(quick);
        }
    }
    // The quick stream is already complete and valid, so running out of time costs size, not
    // correctness.
    if (Clock::now() >= deadline) return bestQuick;
    Bytes final = libdeflateCompress(bestFiltered, 11);
    return final.size() < bestQuick.size() ? final : bestQuick;
}

// Decodes the image, reduces it where no other chunk forbids that, compresses the rows, then
// replays the source's chunks in order with the new header, palette and data put in their places.
std::optional<Bytes> optimiseStill(ByteView data, const LosslessSettings& settings, Clock::time_point deadline) {
    const auto chunks = png::readChunks(data);
    const png::FileLayout layout = png::parseFileLayout(data);
    const auto& frame = layout.frames.front();
    const bool keepFiltered = settings.preset == LosslessPreset::keepFilters;
    auto raw = decodeRaw(layout.header, frame.dataParts, settings.decompressedLimit, keepFiltered);
    if (!raw) return std::nullopt;
    const PaletteChunks source = paletteChunks(layout);

    // Chunks whose content depends on the colour type or palette indices would go stale if it changed.
    const bool colourBound = hasChunk(chunks, png::chunkType("bKGD")) || hasChunk(chunks, png::chunkType("sBIT")) ||
                             hasChunk(chunks, png::chunkType("hIST")) ||
                             (layout.header.colorType != 3 && hasChunk(chunks, t::PLTE));
    ReductionLimits limits;
    limits.allowBitDepthReduction = layout.header.bitDepth != 16;
    // A profile must fit the colour type written: a colour profile never lands on grey pixels, a grey one never
    // on a palette.
    limits.allowGreyConversion = !hasChunk(chunks, png::chunkType("iCCP"));
    limits.allowPalette = !hasGreyProfile(layout);
    std::optional<ReducedImage> reduced;
    if (!colourBound) reduced = reduceLosslessly(*raw, source.palette, source.transparency, limits);

    // Refers into reduced or raw without copying, so both must outlive the stream and header
    // written from it.
    const RawImage& image = reduced ? reduced->image : *raw;
    // An interlaced source stores its filtered bytes pass by pass, so they cannot serve for the
    // plain rows written here.
    const bool rowsChanged = reduced.has_value() || layout.header.interlace != 0;
    const Bytes stream = bestStream(image, rowsChanged, settings, deadline);

    Bytes out;
    out.reserve(stream.size() + 4096);
    png::appendSignature(out);
    png::appendChunk(out, t::IHDR, png::serialize(image.header));
    bool paletteWritten = false, dataWritten = false;
    // Called at the first source PLTE or tRNS, and again before the data. The second call covers a
    // truecolour source reduced to a palette, which has no PLTE of its own to replace. The flag
    // keeps the chunks from being written twice, and PLTE goes before tRNS as PNG requires.
    auto writePalette = [&] {
        if (paletteWritten || !reduced) return;
        paletteWritten = true;
        if (!reduced->palette.empty()) png::appendChunk(out, t::PLTE, reduced->palette);
        if (!reduced->transparency.empty()) png::appendChunk(out, t::tRNS, reduced->transparency);
    };
    // Starts at 1 because IHDR has already been written from the image's possibly changed header.
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        const auto& chunk = chunks[i];
        if (reduced && (chunk.type == t::PLTE || chunk.type == t::tRNS)) {
            writePalette();
            continue;
        }
        if (chunk.type == t::IDAT) {
            // The whole stream went out at the first IDAT, so the source's further IDAT chunks are
            // dropped.
            if (dataWritten) continue;
            writePalette();
            png::appendChunk(out, t::IDAT, stream);
            dataWritten = true;
            continue;
        }
        png::appendRawChunk(out, data, chunk);
    }
    return out;
}

// Recompresses every frame of an APNG in place; IHDR and the palette are shared by all frames, so no
// reduction is applied (one that changes IHDR would have to hold for every frame).
std::optional<Bytes> optimiseAnimation(ByteView data, const png::FileLayout& layout, const LosslessSettings& settings,
                                       Clock::time_point deadline) {
    const auto chunks = png::readChunks(data);
    std::vector<Bytes> streams;
    streams.reserve(layout.frames.size());
    // One allowance for all frames together: each frame's rows are taken off before the next is
    // decoded. The subtraction is capped, as an unsigned value would otherwise wrap to a huge
    // budget.
    std::uint64_t budget = settings.decompressedLimit;
    for (const auto& frame : layout.frames) {
        png::ImageHeader header = layout.header;
        // A frame can be smaller than the canvas and has its size in its own control chunk. A
        // default image without one keeps the IHDR size.
        if (frame.control) {
            header.width = frame.control->width;
            header.height = frame.control->height;
        }
        auto raw = decodeRaw(header, frame.dataParts, budget, settings.preset == LosslessPreset::keepFilters);
        if (!raw) return std::nullopt;
        budget -= std::min<std::uint64_t>(budget, raw->rows.size());
        streams.push_back(bestStream(*raw, header.interlace != 0, settings, deadline));
    }

    Bytes out;
    png::appendSignature(out);
    png::appendChunk(out, t::IHDR, png::serialize([&] {
                         auto h = layout.header;
                         // The frames were recompressed as plain rows, so the shared header must
                         // not announce interlacing.
                         h.interlace = 0;
                         return h;
                     }()));
    png::AnimationWriter writer(out);
    std::size_t frameCursor = 0;
    bool dataStarted = false, defaultWritten = false;
    bool frameDataWritten = false;
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        const auto& chunk = chunks[i];
        switch (chunk.type) {
            case t::fcTL:
                // An fcTL before IDAT belongs to stream 0, so the cursor stays. Each later one
                // opens the next frame: the first fcTL after IDAT selects stream 1, whether or not
                // IDAT had a control chunk of its own.
                if (dataStarted) {
                    ++frameCursor;
                    frameDataWritten = false;
                }
                writer.frameControl(png::parseFrameControl(chunk.data));
                break;
            case t::IDAT:
                dataStarted = true;
                if (!defaultWritten) writer.imageData(streams.at(0), true);
                defaultWritten = true;
                break;
            case t::fdAT:
                // Only the frame's first fdAT writes, since its stream holds all the data. A
                // cursor beyond the streams makes at() throw, and lossless() then returns the
                // input.
                if (!frameDataWritten) writer.imageData(streams.at(frameCursor), false);
                frameDataWritten = true;
                break;
            default: png::appendRawChunk(out, data, chunk);
        }
    }
    return out;
}

}  // namespace

// One deadline serves all frames. It is checked between compressions, so a running one finishes
// and the limit can be overshot.
Bytes lossless(ByteView data, LosslessSettings settings) {
    try {
        const auto deadline = Clock::now() + settings.timeLimit;
        const png::FileLayout layout = png::parseFileLayout(data);
        const auto result = layout.animation ? optimiseAnimation(data, layout, settings, deadline)
                                             : optimiseStill(data, settings, deadline);
        if (result && result->size() < data.size()) return *result;
    } catch (...) {
        // Anything the optimiser cannot handle leaves the file as it was.
    }
    return Bytes(data.begin(), data.end());
}

}  // namespace mirelo::pngcore
