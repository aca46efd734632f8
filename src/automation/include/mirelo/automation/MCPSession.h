// The MCP server object: session state, the running batch and the dispatch of one message at a time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "mirelo/automation/AutomationIssue.h"
#include "mirelo/automation/AutomationRequest.h"
#include "mirelo/automation/MCPEngine.h"
#include "mirelo/automation/MCPRequestID.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/JsonFwd.h"

namespace mirelo::automation {

// A serial object: every operation holds its lock, so replies never interleave. A file tool's batch
// runs on a thread of its own and takes the lock only to reply, so later messages are answered while
// it runs.
class MCPSession {
public:
    enum class State { connecting, waitingForClient, ready };

    // Puts one whole line (line feed included) on the channel; false when it cannot.
    using LineWriter = std::function<bool(std::string_view line)>;

    // `channelClosed` runs once, on the first failed write, so that the reader can stop.
    MCPSession(LineWriter write, MCPEngineFactory engines, std::function<void()> channelClosed = {});
    // Cancels a running batch and waits for it.
    ~MCPSession();
    MCPSession(const MCPSession&) = delete;
    MCPSession& operator=(const MCPSession&) = delete;

    // One message without its line feed. Sends at most one reply; none for a notification. A file
    // tool's call returns once its batch has started.
    void receive(std::string_view message);
    // The reply to a line over the size limit, which is never parsed.
    void refuseOversizedMessage();
    // End of input: cancel the running batch, if any, and wait until it has wound down.
    void shutDown();

    State state() const;
    bool channelBroken() const;

private:
    enum class FileTool { preview, process };
    struct Work {
        MCPRequestID id;
        std::shared_ptr<CancellationFlag> cancellation;
    };

    void dispatch(const json::Value& message);
    void notification(std::string_view method, const json::Value* params);
    void initialize(const MCPRequestID& id, const json::Value* params);
    void callTool(const MCPRequestID& id, const json::Value* params);
    void listPresets(const MCPRequestID& id, const json::Value* params);
    void startBatch(const MCPRequestID& id, FileTool tool, const json::Value* params);
    void runBatch(MCPRequestID id, FileTool tool, AutomationRequest request, std::shared_ptr<CancellationFlag> flag);

    void send(std::string line);
    void sendResult(const MCPRequestID& id, std::string_view resultJson);
    void sendError(const std::optional<MCPRequestID>& id, int code, std::string_view message);
    // The record (already encoded) as text and as structured content; throws when it does not re-read.
    void sendToolResult(const MCPRequestID& id, const std::string& recordJson);
    void sendToolIssue(const MCPRequestID& id, const AutomationIssue& issue);

    LineWriter write_;
    MCPEngineFactory engines_;
    std::function<void()> channelClosed_;

    mutable std::mutex lock_;
    State state_ = State::connecting;
    std::optional<Work> work_;
    bool broken_ = false;
    // The thread of the last batch; joined before the next starts and at shut-down.
    std::thread batch_;
};

}  // namespace mirelo::automation
