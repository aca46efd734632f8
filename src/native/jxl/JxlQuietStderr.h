// Keeps libjxl's diagnostic prints off the process's standard error while a JPEG XL call runs.
#pragma once

namespace mirelo::native::jxl {

// libjxl 0.7 as packaged writes a line to the C `stderr` stream for every malformed input, and has no
// switch for it. While at least one of these guards lives, the C `stderr` stream points at /dev/null;
// the descriptor and C++ streams (which hold their own handle) are untouched, so other output survives.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

}  // namespace mirelo::native::jxl
