// Whole writes to the command line's descriptors.
#pragma once

#include <string_view>

#include "mirelo/platform/Error.h"

namespace mirelo::automation::cli {

// Writes every byte, retrying short writes and interruptions; false when the descriptor refuses.
bool writeAll(int fd, std::string_view text);

// Standard output could not take the command's answer.
class OutputWriteError : public Error {
public:
    OutputWriteError() : Error("standard_output_failed", "The result could not be written to standard output.") {}
};

// writeAll to standard output, throwing OutputWriteError when it fails.
void writeResult(int fd, std::string_view text);

}  // namespace mirelo::automation::cli
