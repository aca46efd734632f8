// Draining a closed libjxl encoder into one growing byte buffer.
#include "JxlOutput.h"

namespace mirelo::native::jxl {

// Collects the encoder's output in a vector by letting libjxl advance a write pointer, then trims
// the vector to the bytes written.
bool drainEncoder(JxlEncoder* encoder, std::vector<std::uint8_t>& output) {
    output.assign(65'536, 0);
    std::uint8_t* next = output.data();
    size_t available = output.size();
    for (;;) {
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &available);
        const size_t written = static_cast<size_t>(next - output.data());
        if (status == JXL_ENC_NEED_MORE_OUTPUT) {
            output.resize(output.size() * 2);
            // Resizing can move the storage, so the pointer is rebuilt from the saved offset:
            // 65,536 bytes written leave 65,536 free of 131,072.
            next = output.data() + written;
            available = output.size() - written;
            continue;
        }
        if (status != JXL_ENC_SUCCESS) return false;
        output.resize(written);
        return true;
    }
}

}  // namespace mirelo::native::jxl
