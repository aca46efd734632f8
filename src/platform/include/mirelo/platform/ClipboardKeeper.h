// Keeping the clipboard's contents after this program exits, on X11, where the clipboard lives in the
// program that wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirelo::platform {

// One form of the contents: a MIME type and its bytes.
struct ClipboardTarget {
    std::string type;
    std::vector<std::uint8_t> data;
};

// True when a clipboard manager runs on the X display (it owns CLIPBOARD_MANAGER). The toolkit then hands
// it the contents through SAVE_TARGETS as its display connection closes.
bool clipboardManagerRuns();

// Starts a detached process that owns the clipboard with these contents and hands them to whoever asks,
// until another program copies or the display closes. It keeps no descriptor of this process open, so
// no lock of ours outlives us in it. False when it could not start (no display, no process).
bool keepClipboard(std::vector<ClipboardTarget> targets);

}  // namespace mirelo::platform
