// Hands the RGBX rows to the library's own encoder, with its tables and progressive level.
#include "ScanlineCompressor.h"

#include <algorithm>

#include "JpegSession.h"

namespace mirelo::native::jpeg {
namespace {

// Rows handed to the library per call; one MCU row at the largest sampling factor.
constexpr JDIMENSION rowsPerCall = 16;

void configure(Session& s, const CompressRequest& request) {
    jpeg_compress_struct& info = s.info;
    info.image_width = request.width;
    info.image_height = request.height;
    info.input_components = 4;
    info.in_color_space = backend::rgbxColorSpace;
    backend::setDefaults(&info);
    backend::setQuality(&info, request.quality);
    // High qualities keep full chroma resolution; below that the library's default sampling stands.
    if (request.quality >= 85) {
        for (int i = 0; i < info.num_components; ++i) {
            info.comp_info[i].h_samp_factor = 1;
            info.comp_info[i].v_samp_factor = 1;
        }
    }
    info.optimize_coding = TRUE;
    if (request.progressive) backend::useProgressiveScans(&info);
    info.dest = &s.destination.manager;
}

void writeRows(jpeg_compress_struct& info, const CompressRequest& request) {
    JSAMPROW rows[rowsPerCall];
    while (info.next_scanline < info.image_height) {
        const JDIMENSION first = info.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(rowsPerCall, info.image_height - first);
        // The library only reads the rows; its interface is not const-correct.
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(request.pixels + request.stride * (first + i));
        backend::writeRows(&info, rows, count);
    }
}

// Holds the only setjmp; no object with a destructor lives in this frame.
bool run(Session& s, const CompressRequest& request) {
    if (setjmp(s.trap.jump) != 0) {
        backend::destroy(&s.info);
        return false;
    }
    backend::create(&s.info);
    configure(s, request);
    backend::start(&s.info);
    if (!request.icc.empty())
        backend::writeIccProfile(&s.info, request.icc.data(), static_cast<unsigned int>(request.icc.size()));
    writeRows(s.info, request);
    backend::finish(&s.info);
    backend::destroy(&s.info);
    return true;
}

}  // namespace

bool compressScanlines(const CompressRequest& request, std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> chunk(destinationChunkSize);
    Session session{};
    prepareSession(session, chunk.data(), stream);
    return run(session, request);
}

}  // namespace mirelo::native::jpeg
