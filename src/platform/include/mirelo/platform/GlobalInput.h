// The desktop-wide pointer, Escape key and drag-offer readings the drop window follows during other programs' drags.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mirelo::platform {

// The pointer in desktop pixels, top-left origin, y growing downward.
struct PointerReading {
    int x = 0;
    int y = 0;
    bool primaryDown = false;
};

// A window's rectangle on the root window, in desktop pixels.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Read on the main thread only. Another program's drag grabs the pointer and keyboard, so these are
// read from the server's shared state rather than from events delivered to us.
class GlobalInput {
public:
    virtual ~GlobalInput() = default;

    virtual PointerReading pointer() = 0;
    virtual bool escapeDown() = 0;
    // Grows by one each time a drag offer starts (the drag selection gets a new owner).
    virtual std::uint64_t dragChangeCount() = 0;
    // The file list (text/uri-list) the drag's owner gives for the current offer, once it has given it. None
    // while no offer lists files, while the answer is on its way (ask again later), or when it was refused.
    virtual std::optional<std::string> draggedFileList() = 0;
    // Whether a compositing manager runs, so translucent windows show as such.
    virtual bool compositorRunning() = 0;
    // Where a window really is; a tray reparents its icons, so a toolkit's own idea of it may be stale.
    virtual std::optional<WindowFrame> windowFrame(std::uint64_t window) = 0;
    // Reads the notices that arrived; call when `eventDescriptor()` is readable.
    virtual void pump() = 0;
    // A descriptor that becomes readable when notices arrive, or -1 when there is none.
    virtual int eventDescriptor() const = 0;
};

// The X11 readings, or null when there is no X display (a Wayland session without X11 support).
std::unique_ptr<GlobalInput> openX11GlobalInput();

}  // namespace mirelo::platform
