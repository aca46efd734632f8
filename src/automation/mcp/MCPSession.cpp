// The MCP dispatcher: JSON-RPC checks, the handshake, notifications and the protocol replies.
#include "mirelo/automation/MCPSession.h"
#include "mirelo/core/Json.h"

#include <array>

#include "mcp/MCPReplies.h"
#include "mcp/MCPToolCatalogue.h"

namespace mirelo::automation {
namespace {

// Handles one JSON-RPC message at a time and moves the session from connecting through
// waitingForClient to ready. receive parses under the lock, dispatch checks the envelope and
// routes by method, and replies pass through sendResult or sendError into send, which adds the
// line feed and notes a broken channel. dispatch and the send helpers expect the lock to be held
// already, since the mutex is not recursive. The write and channelClosed callbacks run under it
// too, so they must not call back into the session.
constexpr std::array<std::string_view, 4> supportedVersions{"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

constexpr std::string_view instructions =
    "Supply absolute paths to inputs and an output directory. Folder structure is preserved. PDFs use the "
    "requested compression quality and stay PDFs; image resize and naming options do not apply to them. Review "
    "each result status.";

constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int notInitialized = -32002;

// A key present with a null value gives a non-null pointer; only a missing key gives nullptr. The
// pointer refers into `object` and must not outlive it.
const json::Value* member(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string initializeResult(std::string_view version) {
    json::Writer w;
    w.beginObject().key("protocolVersion").string(version);
    w.key("capabilities").beginObject();
    // Both capabilities are announced as empty objects; for resources, dispatch answers the two
    // list methods with empty arrays.
    w.key("tools").beginObject().endObject().key("resources").beginObject().endObject();
    w.endObject();
    w.key("serverInfo").beginObject().key("name").string("mirelo").key("version").string("1.0.0").endObject();
    w.key("instructions").string(instructions);
    w.endObject();
    return w.take();
}

}  // namespace

MCPSession::MCPSession(LineWriter write, MCPEngineFactory engines, std::function<void()> channelClosed)
    : write_(std::move(write)), engines_(std::move(engines)), channelClosed_(std::move(channelClosed)) {}

MCPSession::~MCPSession() { shutDown(); }

MCPSession::State MCPSession::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

bool MCPSession::channelBroken() const {
    std::lock_guard guard(lock_);
    return broken_;
}

void MCPSession::receive(std::string_view message) {
    std::lock_guard guard(lock_);
    json::Value parsed;
    try {
        // Text that does not parse has no readable id, so the reply to it carries a null one.
        parsed = json::parse(message);
    } catch (...) {
        sendError(std::nullopt, parseError, "Invalid JSON");
        return;
    }
    dispatch(parsed);
}

void MCPSession::refuseOversizedMessage() {
    std::lock_guard guard(lock_);
    sendError(std::nullopt, invalidRequest, "MCP message is too large");
}

void MCPSession::shutDown() {
    std::thread task;
    {
        std::lock_guard guard(lock_);
        if (work_) work_->cancellation->cancel();
        // Moving the thread out leaves batch_ empty, so a second call, such as the destructor's
        // after an explicit shutDown, finds nothing to join.
        task = std::move(batch_);
    }
    // Outside the lock: the batch takes it once more to clear its work.
    if (task.joinable()) task.join();
}

void MCPSession::dispatch(const json::Value& message) {
    if (!message.is_object()) return sendError(std::nullopt, invalidRequest, "Invalid JSON-RPC request");
    const json::Value* version = member(message, "jsonrpc");
    if (!version || !version->is_string() || version->get_ref<const std::string&>() != "2.0")
        return sendError(std::nullopt, invalidRequest, "Invalid JSON-RPC request");
    const json::Value* methodValue = member(message, "method");
    if (!methodValue || !methodValue->is_string())
        return sendError(std::nullopt, invalidRequest, "Invalid JSON-RPC request");
    const std::string& method = methodValue->get_ref<const std::string&>();

    const json::Value* params = member(message, "params");
    // Params of another type count as absent, so the handlers need to test only for a null
    // pointer.
    if (params && !params->is_object()) params = nullptr;

    const json::Value* idValue = member(message, "id");
    // A missing id marks a notification, which gets no reply. An id of null is present, so it goes
    // on and is refused as an invalid id.
    if (!idValue) return notification(method, params);
    const std::optional<MCPRequestID> id = MCPRequestID::from(idValue);
    if (!id) return sendError(std::nullopt, invalidRequest, "Invalid request ID");

    // Placed ahead of the state checks, so a ping is answered even before the handshake.
    if (method == "ping") return sendResult(*id, "{}");
    if (method == "initialize" && state_ == State::connecting) return initialize(*id, params);
    // A second initialize ends here while the session waits for the client; once it is ready, it
    // falls through to the unknown-method error.
    if (state_ != State::ready) return sendError(*id, notInitialized, "MCP session is not initialized");
    if (method == "tools/list") return sendResult(*id, "{\"tools\":" + mcp::toolDescriptors() + "}");
    if (method == "resources/list") return sendResult(*id, "{\"resources\":[]}");
    if (method == "resources/templates/list") return sendResult(*id, "{\"resourceTemplates\":[]}");
    if (method == "tools/call") return callTool(*id, params);
    sendError(*id, methodNotFound, "Unknown method");
}

void MCPSession::notification(std::string_view method, const json::Value* params) {
    if (method == "notifications/initialized") {
        // The notification counts only after a successful initialize; sent earlier or repeated
        // later, it changes nothing.
        if (state_ == State::waitingForClient) state_ = State::ready;
        return;
    }
    if (method == "notifications/cancelled") {
        if (!params) return;
        // Ids compare by kind as well as value, so cancelling "7" does not stop a batch started
        // with the integer 7. A missing or unusable requestId matches nothing.
        const std::optional<MCPRequestID> target = MCPRequestID::from(member(*params, "requestId"));
        // Work stays recorded until its thread ends, so a new batch waits for the old one to wind down.
        if (target && work_ && work_->id == *target) work_->cancellation->cancel();
    }
}

void MCPSession::initialize(const MCPRequestID& id, const json::Value* params) {
    const json::Value* requested = params ? member(*params, "protocolVersion") : nullptr;
    if (!requested || !requested->is_string()) return sendError(id, invalidParams, "Missing protocol version");
    // Set only after the version check, so a refused initialize leaves the session connecting and
    // the client can try again.
    state_ = State::waitingForClient;
    // A listed version is echoed, e.g. "2025-03-26"; for any other the first entry, "2025-11-25",
    // is offered, so the order of the list matters.
    std::string_view chosen = supportedVersions.front();
    for (std::string_view version : supportedVersions)
        if (requested->get_ref<const std::string&>() == version) chosen = version;
    sendResult(id, initializeResult(chosen));
}

void MCPSession::send(std::string line) {
    // Once a write has failed, later lines are dropped here, which is also what keeps
    // channelClosed_ from running twice.
    if (broken_) return;
    line.push_back('\n');
    if (write_(line)) return;
    // Nobody can hear the rest of this batch; stop it, and let the reader end the server.
    broken_ = true;
    if (work_) work_->cancellation->cancel();
    if (channelClosed_) channelClosed_();
}

void MCPSession::sendResult(const MCPRequestID& id, std::string_view resultJson) {
    try {
        send(mcp::resultEnvelope(id, resultJson));
    } catch (...) {
        // An exception from building or writing the reply stops here, so it ends neither the
        // reader nor the batch thread. The running batch is cancelled instead.
        if (work_) work_->cancellation->cancel();
    }
}

void MCPSession::sendError(const std::optional<MCPRequestID>& id, int code, std::string_view message) {
    try {
        send(mcp::errorEnvelope(id, code, message));
    } catch (...) {
        if (work_) work_->cancellation->cancel();
    }
}

void MCPSession::sendToolResult(const MCPRequestID& id, const std::string& recordJson) {
    // toolResult is evaluated before sendResult enters its try block, so its exception for an
    // unreadable record reaches the caller, which can still answer with a tool issue.
    sendResult(id, mcp::toolResult(recordJson));
}

void MCPSession::sendToolIssue(const MCPRequestID& id, const AutomationIssue& issue) {
    // The issue travels as a JSON-RPC result marked isError, not as a protocol error, so the
    // request itself counts as answered.
    sendResult(id, mcp::toolIssue(issue));
}

}  // namespace mirelo::automation
