// The frame structure of PNG and APNG files, standalone frame files, and numbered APNG chunk writing.
#include "mirelo/imaging/PNGChunks.h"

#include <algorithm>

namespace mirelo::png {

// Splits a PNG or APNG file into its header, the chunks common to its frames and one entry per
// frame, and turns frames back into files or chunks. parseFileLayout makes a single pass over the
// chunks, and standaloneFramePNG rewraps one entry of the result as an ordinary PNG. The chunk
// views refer to the file's bytes, which must outlive the layout. AnimationWriter works in the
// other direction; its two methods draw on one sequence counter, so they must be called in the
// order the chunks are to appear.
std::uint32_t FrameLayout::width() const { return control ? control->width : 0; }
std::uint32_t FrameLayout::height() const { return control ? control->height : 0; }

// In an animated file the first entry has a frame control only if an fcTL came before the IDAT
// data. Without one the default image is a fallback outside the animation. A still image counts as
// its own first frame.
bool FileLayout::defaultImageIsFirstFrame() const {
    return !animation || (!frames.empty() && frames.front().control.has_value());
}

std::size_t FileLayout::animationFrameCount() const {
    // frames includes the fallback image when there is one, so 4 entries with a separate default
    // image mean 3 animation frames. The subtraction relies on parseFileLayout rejecting files
    // without any frame.
    return defaultImageIsFirstFrame() ? frames.size() : frames.size() - 1;
}

FileLayout parseFileLayout(ByteView file) {
    const auto chunks = readChunks(file);
    // front() is valid because readChunks returns only after storing an IEND chunk, so the list is
    // not empty.
    if (chunks.front().type != types::IHDR) throw ChunkError("IHDR must come first");
    FileLayout layout;
    layout.header = parseImageHeader(chunks.front().data);

    enum class Stage { beforeData, inData, afterData } stage = Stage::beforeData;
    std::optional<AnimationControl> animation;
    std::optional<FrameControl> pendingControl;  // an fcTL read before IDAT
    // fcTL and fdAT chunks share this one count, starting at 0 in file order. A gap, repeat or
    // swap in either kind makes checkSequence throw.
    std::uint32_t expectedSequence = 0;
    bool sawFrameControl = false;

    auto checkSequence = [&](std::uint32_t sequence) {
        if (sequence != expectedSequence) throw ChunkError("APNG sequence number out of order");
        ++expectedSequence;
    };
    auto checkFits = [&](const FrameControl& control) {
        if (!control.fits(layout.header.width, layout.header.height)) throw ChunkError("fcTL outside canvas");
    };

    for (std::size_t i = 1; i < chunks.size(); ++i) {
        const ChunkView& chunk = chunks[i];
        switch (chunk.type) {
            case types::IHDR: throw ChunkError("second IHDR");
            case types::IEND: break;
            case types::acTL:
                // An acTL after the image data has begun is ignored, not rejected. The break
                // leaves the switch, and the loop goes on.
                if (stage != Stage::beforeData) break;  // too late to make the file animated
                if (animation) throw ChunkError("second acTL");
                animation = parseAnimationControl(chunk.data);
                break;
            case types::fcTL: {
                FrameControl control = parseFrameControl(chunk.data);
                checkSequence(control.sequenceNumber);
                checkFits(control);
                sawFrameControl = true;
                if (stage == Stage::beforeData) {
                    if (pendingControl) throw ChunkError("two fcTL before IDAT");
                    // An fcTL before IDAT describes the default image, whose size is fixed by
                    // IHDR, so a smaller or shifted frame would contradict its own data.
                    if (control.width != layout.header.width || control.height != layout.header.height ||
                        control.xOffset != 0 || control.yOffset != 0)
                        throw ChunkError("first fcTL must cover the canvas");
                    pendingControl = control;
                } else {
                    // The previous frame must have received data before another opens. The last
                    // frame has no successor, so the loop after the chunk walk checks it.
                    if (!layout.frames.empty() && layout.frames.back().dataParts.empty())
                        throw ChunkError("frame without data");
                    stage = Stage::afterData;
                    layout.frames.push_back(FrameLayout{control, {}});
                }
                break;
            }
            case types::IDAT:
                if (stage == Stage::afterData) throw ChunkError("IDAT chunks not contiguous");
                if (stage == Stage::beforeData) {
                    // The first IDAT opens entry 0 and hands it the waiting fcTL, if any. An empty
                    // control here is what later marks the default image as outside the animation.
                    layout.frames.push_back(FrameLayout{pendingControl, {}});
                    stage = Stage::inData;
                }
                layout.frames.back().dataParts.push_back(chunk.data);
                break;
            case types::fdAT: {
                // Entry 0 takes its data from IDAT alone, so fdAT needs at least a second entry,
                // opened by an fcTL after the image data.
                if (stage != Stage::afterData || layout.frames.size() < 2 || !layout.frames.back().control)
                    throw ChunkError("fdAT without fcTL");
                const FrameDataView part = parseFrameData(chunk.data);
                checkSequence(part.sequenceNumber);
                layout.frames.back().dataParts.push_back(part.data);
                break;
            }
            default:
                if (stage == Stage::beforeData) {
                    layout.sharedChunks.push_back(chunk);
                } else {
                    // Any other chunk ends the IDAT run, so a later IDAT is reported as not
                    // contiguous. Critical chunks found after the data are not kept.
                    if (stage == Stage::inData) stage = Stage::afterData;
                    if (isAncillary(chunk.type)) layout.trailingChunks.push_back(chunk);
                }
        }
    }
    if (layout.frames.empty()) throw ChunkError("no IDAT");
    for (const auto& frame : layout.frames)
        if (frame.dataParts.empty()) throw ChunkError("frame without data");

    // The file counts as animated only with both an acTL and an fcTL. The frame count is compared
    // with the entries that have a control, which leaves out a separate default image.
    if (animation && sawFrameControl) {
        std::size_t animated = 0;
        for (const auto& frame : layout.frames) animated += frame.control.has_value();
        if (animated != animation->frameCount) throw ChunkError("acTL frame count does not match");
        layout.animation = animation;
    } else {
        // Frame controls without an acTL (or an acTL without frames): a still image, the default image only.
        FrameLayout still{std::nullopt, std::move(layout.frames.front().dataParts)};
        // The default image's data has already been moved into still, so clearing the list here
        // loses only the other frames.
        layout.frames.clear();
        layout.frames.push_back(std::move(still));
    }
    return layout;
}

// The frame's own size replaces the canvas size, while depth, colour type and interlacing stay
// those of the file. Offset, timing and blending are not carried over. An index out of range
// throws from at().
Bytes standaloneFramePNG(const FileLayout& layout, std::size_t frameIndex) {
    const FrameLayout& frame = layout.frames.at(frameIndex);
    ImageHeader header = layout.header;
    if (frame.control) {
        header.width = frame.control->width;
        header.height = frame.control->height;
    }
    std::size_t dataSize = 0;
    for (auto part : frame.dataParts) dataSize += part.size();
    Bytes out;
    out.reserve(dataSize + 1024);
    appendSignature(out);
    appendChunk(out, types::IHDR, serialize(header));
    for (const auto& chunk : layout.sharedChunks) appendChunk(out, chunk.type, chunk.data);
    // The fdAT sequence numbers were stripped in parsing, so the parts can be written as IDAT and
    // together form the same compressed stream.
    for (auto part : frame.dataParts) appendChunk(out, types::IDAT, part);
    appendChunk(out, types::IEND, {});
    return out;
}

void AnimationWriter::frameControl(FrameControl control) {
    // The caller's sequence number is overwritten, so it need not be set.
    control.sequenceNumber = sequence_++;
    appendChunk(out_, types::fcTL, serialize(control));
}

void AnimationWriter::imageData(ByteView stream, bool asDefaultImage, std::size_t maxPart) {
    // Four bytes of an fdAT payload go to the sequence number, so the limit is reduced by that
    // much. Zero means no limit of the caller's own. A 25-byte stream with maxPart 10 is split
    // into 10, 10 and 5.
    if (maxPart == 0 || maxPart > maxChunkLength - 4) maxPart = maxChunkLength - 4;
    std::size_t offset = 0;
    // The body runs at least once, so even an empty stream produces one data chunk.
    do {
        const std::size_t n = std::min(maxPart, stream.size() - offset);
        const ByteView part = stream.subspan(offset, n);
        if (asDefaultImage) {
            appendChunk(out_, types::IDAT, part);
        } else {
            Bytes payload;
            payload.reserve(n + 4);
            // Each fdAT part uses up a sequence number; IDAT parts have none and leave the counter
            // alone.
            appendBE32(payload, sequence_++);
            payload.insert(payload.end(), part.begin(), part.end());
            appendChunk(out_, types::fdAT, payload);
        }
        offset += n;
    } while (offset < stream.size());
}

}  // namespace mirelo::png
