// Drives libjpeg for one image: silent errors that unwind by longjmp, a chunked memory destination.
#include "JpegCompressor.h"

#include <algorithm>
#include <csetjmp>

#include "JpegBackend.h"

namespace mirelo::native::jpeg {
namespace {

constexpr std::size_t chunkSize = 65536;
// Rows handed to the library per call; one MCU row at the largest sampling factor.
constexpr JDIMENSION rowsPerCall = 16;

// Library errors jump back to the frame that ran setjmp; an exception must never cross the C frames.
struct ErrorTrap {
    jpeg_error_mgr manager;  // first member: the library's pointer leads back to the trap
    std::jmp_buf jump;
};

[[noreturn]] void leaveOnError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorTrap*>(c->err)->jump, 1); }

void quiet(j_common_ptr) {}

// The compressed stream gathers in a fixed chunk that is flushed into the growing vector.
struct Destination {
    jpeg_destination_mgr manager;  // first member, as for the trap
    std::uint8_t* chunk;
    std::vector<std::uint8_t>* stream;
};

Destination& destinationOf(j_compress_ptr c) { return *reinterpret_cast<Destination*>(c->dest); }

bool append(std::vector<std::uint8_t>& stream, const std::uint8_t* bytes, std::size_t count) noexcept {
    try {
        stream.insert(stream.end(), bytes, bytes + count);
        return true;
    } catch (...) {
        return false;
    }
}

void startDestination(j_compress_ptr c) {
    Destination& d = destinationOf(c);
    d.manager.next_output_byte = d.chunk;
    d.manager.free_in_buffer = chunkSize;
}

boolean flushDestination(j_compress_ptr c) {
    Destination& d = destinationOf(c);
    if (!append(*d.stream, d.chunk, chunkSize)) c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    d.manager.next_output_byte = d.chunk;
    d.manager.free_in_buffer = chunkSize;
    return TRUE;
}

void finishDestination(j_compress_ptr c) {
    Destination& d = destinationOf(c);
    if (!append(*d.stream, d.chunk, chunkSize - d.manager.free_in_buffer))
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
}

// Everything the library touches, made before setjmp so a jump skips no C++ destructor.
struct Session {
    ErrorTrap trap;
    jpeg_compress_struct info;
    Destination destination;
};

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
    backend::useProgressiveScans(&info);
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

bool compress(const CompressRequest& request, std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> chunk(chunkSize);
    Session session{};
    session.info.err = backend::standardErrors(&session.trap.manager);
    session.trap.manager.error_exit = leaveOnError;
    session.trap.manager.output_message = quiet;
    session.destination.manager.init_destination = startDestination;
    session.destination.manager.empty_output_buffer = flushDestination;
    session.destination.manager.term_destination = finishDestination;
    session.destination.chunk = chunk.data();
    session.destination.stream = &stream;
    return run(session, request);
}

}  // namespace mirelo::native::jpeg
