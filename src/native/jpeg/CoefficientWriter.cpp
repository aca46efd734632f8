// One libjpeg session over virtual block arrays that the encoder fills with its own quantised values.
#include "CoefficientWriter.h"

#include <algorithm>
#include <cstring>

#include "JpegSession.h"

#if !defined(MIRELO_JPEG_JPEGLI)

namespace mirelo::native::jpeg {
namespace {

// Writes already quantised blocks as a JPEG through libjpeg's transcoding path, which skips its
// own colour conversion, DCT and quantisation. The order in run matters: the arrays are requested
// before jpeg_write_coefficients, which allocates them, and filled after it, while the coding
// itself happens in jpeg_finish_compress. A library error at any of these steps jumps back to the
// setjmp in run.
void configure(jpeg_compress_struct& info, const QuantisedImage& image, std::span<const jpeg_scan_info> script) {
    info.image_width = image.layout.width;
    info.image_height = image.layout.height;
    info.input_components = 3;
    info.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&info);
    for (int c = 0; c < 3; ++c) {
        // Set after jpeg_set_defaults, which would otherwise put its own sampling factors and
        // quantisation tables over these.
        info.comp_info[c].h_samp_factor = image.layout.components[c].horizontal;
        info.comp_info[c].v_samp_factor = image.layout.components[c].vertical;
    }
    for (int t = 0; t < 2; ++t) {
        unsigned int basic[64];
        std::copy(image.tables[t].begin(), image.tables[t].end(), basic);
        // A scale of 100 percent keeps the entries as they are, so the file carries the very steps
        // the blocks were quantised with.
        jpeg_add_quant_table(&info, t, basic, 100, TRUE);
    }
    info.optimize_coding = TRUE;
    if (!script.empty()) {
        // The library keeps this pointer rather than a copy, so the script must outlive
        // jpeg_finish_compress.
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
}

// Arrays as the library lays them out: whole MCUs of blocks; the padding blocks it codes itself.
void requestArrays(jpeg_compress_struct& info, const QuantisedImage& image, jvirt_barray_ptr* arrays) {
    for (int c = 0; c < 3; ++c) {
        const ComponentLayout& component = image.layout.components[c];
        // Rounds up to a multiple of the sampling factor: 5 blocks at factor 2 become 6, at factor
        // 1 they stay 5.
        const auto roundUp = [](JDIMENSION n, int m) { return static_cast<JDIMENSION>((n + m - 1) / m * m); };
        arrays[c] = info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE,
                                                  roundUp(component.blocksWide, component.horizontal),
                                                  roundUp(component.blocksHigh, component.vertical),
                                                  static_cast<JDIMENSION>(component.vertical));
    }
}

void fillArrays(jpeg_compress_struct& info, const QuantisedImage& image, jvirt_barray_ptr* arrays) {
    for (int c = 0; c < 3; ++c) {
        const ComponentLayout& component = image.layout.components[c];
        const std::size_t rowValues = std::size_t{component.blocksWide} * blockSize;
        for (JDIMENSION row = 0; row < component.blocksHigh; ++row) {
            JBLOCKARRAY rows = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c], row, 1, TRUE);
            // Only the image's own blocks are copied; the rounded-up remainder of the array keeps
            // the zeros it was requested with.
            std::memcpy(rows[0], image.blocks[c].data() + rowValues * row, rowValues * sizeof(JCOEF));
        }
    }
}

// Holds the only setjmp; no object with a destructor lives in this frame.
bool run(Session& s, const QuantisedImage& image, std::span<const jpeg_scan_info> script,
         std::span<const std::uint8_t> icc) {
    // Set before the create call, so that an error raised there already has somewhere to land.
    if (setjmp(s.trap.jump) != 0) {
        jpeg_destroy_compress(&s.info);
        return false;
    }
    jpeg_create_compress(&s.info);
    s.info.dest = &s.destination.manager;
    configure(s.info, image, script);
    jvirt_barray_ptr arrays[3];
    requestArrays(s.info, image, arrays);
    jpeg_write_coefficients(&s.info, arrays);
    // The profile's markers have to follow the file header, written by the call above, and precede
    // the frame header, written while finishing.
    if (!icc.empty()) jpeg_write_icc_profile(&s.info, icc.data(), static_cast<unsigned int>(icc.size()));
    fillArrays(s.info, image, arrays);
    jpeg_finish_compress(&s.info);
    jpeg_destroy_compress(&s.info);
    return true;
}

}  // namespace

bool writeCoefficients(const QuantisedImage& image, std::span<const jpeg_scan_info> script,
                       std::span<const std::uint8_t> icc, std::vector<std::uint8_t>& stream) {
    // Buffer and session belong to this frame, outside the one that is jumped into, so their
    // destructors run after a library error too.
    std::vector<std::uint8_t> chunk(destinationChunkSize);
    Session session{};
    prepareSession(session, chunk.data(), stream);
    return run(session, image, script, icc);
}

}  // namespace mirelo::native::jpeg

#endif
