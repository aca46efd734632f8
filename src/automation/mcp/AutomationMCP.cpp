// The MCP transport: the read loop over standard input and the server's lifetime.
#include "mirelo/automation/AutomationMCP.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "mcp/MCPChannel.h"
#include "mirelo/platform/FileDescriptor.h"
#include "mirelo/automation/MCPLineBuffer.h"
#include "mirelo/automation/MCPSession.h"

namespace mirelo::automation {
namespace {

// Reads until the input ends, the unterminated rest outgrows the limit, or the output breaks (the
// session then pokes `wake`). Lines are dispatched one at a time, each after the previous returned.
void readLoop(int input, int wake, MCPSession& session) {
    MCPLineBuffer buffer;
    std::array<char, 65536> chunk;
    while (!session.channelBroken()) {
        std::array<pollfd, 2> watched{pollfd{input, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[1].revents != 0) break;
        if (watched[0].revents == 0) continue;
        const ssize_t got = ::read(input, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // A failing read ends the input just as its end does.
        if (got <= 0) break;
        buffer.append(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
        while (std::optional<MCPLineBuffer::Line> line = buffer.take()) {
            if (line->tooLarge) session.refuseOversizedMessage();
            else session.receive(line->bytes);
            if (session.channelBroken()) return;
        }
        if (buffer.overflowed()) {
            session.refuseOversizedMessage();
            return;
        }
    }
}

}  // namespace

void AutomationMCP::serve(int input, int output, MCPEngineFactory engines) {
    // A client that has gone away must show as a failed write, not end the process.
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    platform::FileDescriptor wakeRead;
    platform::FileDescriptor wakeWrite;
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = platform::FileDescriptor(ends[0]);
        wakeWrite = platform::FileDescriptor(ends[1]);
    }
    const int wakeFd = wakeWrite.get();
    MCPSession session([output](std::string_view line) { return mcp::writeAll(output, line); }, std::move(engines),
                       [wakeFd] {
                           const char byte = 1;
                           if (wakeFd >= 0) (void)!::write(wakeFd, &byte, 1);
                       });
    // The loop runs on a thread of its own, as the batches do, so the calling thread only waits.
    std::thread reader([&] {
        readLoop(input, wakeRead.get(), session);
        session.shutDown();
    });
    reader.join();
}

int AutomationMCP::serve() {
    // Keep the protocol on a private copy of descriptor 1 and point 1 itself at /dev/null: a library
    // that prints can then never corrupt the channel.
    platform::FileDescriptor output(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
    if (platform::FileDescriptor sink(::open("/dev/null", O_WRONLY | O_CLOEXEC)); sink.valid() && output.valid())
        ::dup2(sink.get(), STDOUT_FILENO);
    serve(STDIN_FILENO, output.get(), localEngines());
    return 0;
}

}  // namespace mirelo::automation
