// Whole-line writes to the MCP output.
#include "mcp/MCPChannel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace mirelo::automation::mcp {

// Loops on write until the view is empty, dropping the accepted bytes after each pass: 10 bytes of
// which 4 are taken leave 6 for the next one.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Waits without a timeout for room instead of spinning; a poll interrupted by a signal
            // just leads to another write.
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return false;
            if ((writable.revents & (POLLERR | POLLNVAL)) != 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace mirelo::automation::mcp
