// The quiet error handlers and the chunked memory destination shared by both compression paths.
#include "JpegSession.h"

namespace mirelo::native::jpeg {
namespace {

// Lets a libjpeg compressor write into a std::vector while no exception crosses its C frames. The
// library fills a fixed chunk; each full chunk is appended to the vector, and the remainder when
// compression finishes. A failed append is raised as a library error, which longjmps to the frame
// that ran setjmp, so setjmp must come before the first library call.
[[noreturn]] void leaveOnError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorTrap*>(c->err)->jump, 1); }

void quiet(j_common_ptr) {}

Destination& destinationOf(j_compress_ptr c) { return *reinterpret_cast<Destination*>(c->dest); }

bool append(std::vector<std::uint8_t>& stream, const std::uint8_t* bytes, std::size_t count) noexcept {
    try {
        stream.insert(stream.end(), bytes, bytes + count);
        return true;
    } catch (...) {
        // The handler is left before the caller raises the library error, so longjmp does not jump
        // out of an active catch.
        return false;
    }
}

void startDestination(j_compress_ptr c) {
    Destination& d = destinationOf(c);
    d.manager.next_output_byte = d.chunk;
    d.manager.free_in_buffer = destinationChunkSize;
}

boolean flushDestination(j_compress_ptr c) {
    Destination& d = destinationOf(c);
    // libjpeg calls this when the chunk is full and expects all of it to be written, whatever
    // free_in_buffer says.
    if (!append(*d.stream, d.chunk, destinationChunkSize)) c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    d.manager.next_output_byte = d.chunk;
    d.manager.free_in_buffer = destinationChunkSize;
    return TRUE;
}

void finishDestination(j_compress_ptr c) {
    Destination& d = destinationOf(c);
    // Only the used part is appended: 65,000 bytes still free leave 536 to write.
    if (!append(*d.stream, d.chunk, destinationChunkSize - d.manager.free_in_buffer))
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
}

}  // namespace

void prepareSession(Session& session, std::uint8_t* chunk, std::vector<std::uint8_t>& stream) {
    session.info.err = backend::standardErrors(&session.trap.manager);
    session.trap.manager.error_exit = leaveOnError;
    session.trap.manager.output_message = quiet;
    session.destination.manager.init_destination = startDestination;
    session.destination.manager.empty_output_buffer = flushDestination;
    session.destination.manager.term_destination = finishDestination;
    session.destination.chunk = chunk;
    session.destination.stream = &stream;
}

}  // namespace mirelo::native::jpeg
