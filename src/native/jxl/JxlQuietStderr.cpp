// Keeps libjxl's diagnostic prints off the process's standard error while a JPEG XL call runs.
#include "JxlQuietStderr.h"

#include <cstdio>
#include <mutex>

namespace mirelo::native::jxl {
namespace {

// The C stream is one per process, so the redirection is too: counted, and undone by the last guard.
struct Redirection {
    std::mutex lock;
    int holders = 0;
    std::FILE* original = nullptr;
    std::FILE* sink = nullptr;
};

Redirection& redirection() {
    static Redirection instance;
    return instance;
}

}  // namespace

QuietStderr::QuietStderr() {
    Redirection& r = redirection();
    std::lock_guard guard(r.lock);
    if (r.holders++ > 0) return;
    r.sink = std::fopen("/dev/null", "w");
    if (r.sink == nullptr) return;
    r.original = stderr;
    __atomic_store_n(&stderr, r.sink, __ATOMIC_SEQ_CST);
}

QuietStderr::~QuietStderr() {
    Redirection& r = redirection();
    std::lock_guard guard(r.lock);
    if (--r.holders > 0 || r.sink == nullptr) return;
    __atomic_store_n(&stderr, r.original, __ATOMIC_SEQ_CST);
    std::fclose(r.sink);
    r.sink = nullptr;
    r.original = nullptr;
}

}  // namespace mirelo::native::jxl
