// A private X server for one test process: Xvfb on a display number it picks itself, stopped on exit.
#pragma once

#include <string>

#include <sys/types.h>

namespace mirelo::testing {

class XvfbServer {
public:
    // Starts Xvfb with one 1600 × 1200 screen of 24-bit colour; throws when it cannot.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace mirelo::testing
