// A private X server for one test process: Xvfb on a display number it picks itself, stopped on exit and
// ending by itself when the process dies without stopping it.
#pragma once

#include <string>

#include <sys/types.h>

namespace mirelo::testing {

class XvfbServer {
public:
    // Starts Xvfb with one screen of 24-bit colour, 1600 × 1200 unless `size` ("1366x768") says otherwise;
    // throws when it cannot.
    explicit XvfbServer(const std::string& size = "1600x1200");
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
