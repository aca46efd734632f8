// The C-side state of one libjpeg compression: silent errors that unwind by longjmp, a chunked memory destination.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "JpegBackend.h"

namespace mirelo::native::jpeg {

// The compressed stream gathers in this fixed chunk before it is flushed into the growing vector.
inline constexpr std::size_t destinationChunkSize = 65536;

// Library errors jump back to the frame that ran setjmp; an exception must never cross the C frames.
struct ErrorTrap {
    jpeg_error_mgr manager;  // first member: the library's pointer leads back to the trap
    std::jmp_buf jump;
};

struct Destination {
    jpeg_destination_mgr manager;  // first member, as for the trap
    std::uint8_t* chunk;
    std::vector<std::uint8_t>* stream;
};

// Everything the library touches, made before setjmp so a jump skips no C++ destructor.
struct Session {
    ErrorTrap trap;
    jpeg_compress_struct info;
    Destination destination;
};

// Wires the quiet error handlers and the destination writing through `chunk` (destinationChunkSize bytes)
// into `stream`. The caller then runs setjmp on session.trap.jump, creates the compressor (which clears
// everything but the error manager) and only then points info.dest at session.destination.manager.
void prepareSession(Session& session, std::uint8_t* chunk, std::vector<std::uint8_t>& stream);

}  // namespace mirelo::native::jpeg
