// Descriptor writes and the private copy of standard output.
#include "cli/Console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "mirelo/automation/AutomationCLI.h"

namespace mirelo::automation {

namespace cli {

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void writeResult(int fd, std::string_view text) {
    if (!writeAll(fd, text)) throw OutputWriteError();
}

}  // namespace cli

ConsoleStreams ConsoleStreams::takeStandardOutput() {
    ConsoleStreams streams;
    const int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept < 0) {
        // No standard output at all: our writes fail and say so, and descriptor 1 is taken by /dev/null
        // so that no file opened later can land on it and receive a library's chatter.
        streams.out = -1;
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0 && null != STDOUT_FILENO) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
        return streams;
    }
    streams.out = kept;
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    return streams;
}

}  // namespace mirelo::automation
