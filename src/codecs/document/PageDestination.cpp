// The page formats of the system writers (TIFF, HEIC): frames are kept and written as one file at the end.
#include "FrameDestination.h"

#include "mirelo/codecs/SystemImageWriter.h"

#include <vector>

namespace mirelo::documents {
namespace {

// Collects frames with their properties and encodes them together, in the order added, when
// finalize is called. Every page therefore stays in memory until then, and errors from the system
// writer surface only at that point. Container properties are ignored; only what comes with each
// frame reaches the writer.
class PageDestination final : public FrameDestination {
public:
    explicit PageDestination(ImageFormat format) : format_(format) {}

    void setProperties(const PropertyMap&) override {}

    void addFrame(Bitmap frame, const PropertyMap& properties) override {
        pages_.push_back({std::move(frame), properties});
    }

    ByteString finalize() override {
        std::vector<SystemFrame> frames;
        frames.reserve(pages_.size());
        for (const auto& page : pages_) frames.push_back({page.image, page.properties});
        try {
            return SystemImageWriter::write(format_, frames, std::nullopt);
        } catch (const CodecError& error) {
            // An encoding failure is raised again under the name of the target format; other kinds
            // of codec error pass through unchanged.
            if (error.kind() == CodecError::Kind::encodingFailed)
                throw CodecError::encodingFailed(std::string(rawValue(format_)));
            throw;
        }
    }

private:
    struct Page {
        Bitmap image;
        PropertyMap properties;
    };
    ImageFormat format_;
    std::vector<Page> pages_;
};

}  // namespace

std::unique_ptr<FrameDestination> makePageDestination(ImageFormat format) {
    return std::make_unique<PageDestination>(format);
}

}  // namespace mirelo::documents
