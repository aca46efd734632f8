// The MCP tool calls: argument checks, the preset listing and the one file-tool batch at a time.
#include <algorithm>
#include <stdexcept>

#include "mcp/MCPToolCatalogue.h"
#include "mirelo/automation/FailureText.h"
#include "mirelo/automation/MCPSession.h"
#include "mirelo/core/Json.h"

namespace mirelo::automation {
namespace {

// Checks the arguments of a tool call and answers it, on the calling thread for list_presets and
// from a batch thread for preview_files and process_files. fileRequest turns the raw arguments
// into an AutomationRequest, startBatch records the work and starts the thread, and runBatch calls
// the engine without the lock, then takes it to reply and clear the work. Refused arguments and
// engine failures go back as tool issues, while an unknown tool name is a protocol error.
// callTool, listPresets and startBatch run with the lock already held by receive.
constexpr int invalidParams = -32602;

AutomationIssue badFileArguments() {
    return {"invalid_arguments",
            "Check the tool parameters and supply absolute input paths and an absolute output directory."};
}

const json::Value* member(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// The arguments as a request, or nothing when a name, a type or a path is refused.
std::optional<AutomationRequest> fileRequest(const json::Value* params) {
    const json::Value* arguments = params ? member(*params, "arguments") : nullptr;
    if (!arguments || !arguments->is_object()) return std::nullopt;
    // One unlisted name refuses the whole call, so a misspelt option is reported instead of
    // silently ignored.
    for (const auto& [name, value] : arguments->items()) {
        if (std::find(mcp::fileArgumentNames.begin(), mcp::fileArgumentNames.end(), name) ==
            mcp::fileArgumentNames.end())
            return std::nullopt;
    }
    AutomationRequest request;
    try {
        // The details of what decode throws are dropped: the refusal becomes nullopt, and the
        // client gets the general message from badFileArguments.
        request = AutomationRequest::decode(*arguments);
    } catch (...) {
        return std::nullopt;
    }
    // Tests for a leading slash only: "/a/b" passes, while "a/b", "~/a" and an empty string are
    // refused. One such path refuses the whole request.
    if (!std::all_of(request.inputs.begin(), request.inputs.end(), isAbsolute)) return std::nullopt;
    if (!isAbsolute(request.outputDirectory)) return std::nullopt;
    return request;
}

}  // namespace

void MCPSession::callTool(const MCPRequestID& id, const json::Value* params) {
    const json::Value* name = params ? member(*params, "name") : nullptr;
    if (!name || !name->is_string()) return sendError(id, invalidParams, "Unknown tool");
    const std::string& tool = name->get_ref<const std::string&>();
    if (tool == "list_presets") return listPresets(id, params);
    if (tool == "preview_files") return startBatch(id, FileTool::preview, params);
    if (tool == "process_files") return startBatch(id, FileTool::process, params);
    sendError(id, invalidParams, "Unknown tool");
}

void MCPSession::listPresets(const MCPRequestID& id, const json::Value* params) {
    const json::Value* arguments = params ? member(*params, "arguments") : nullptr;
    // Absent arguments and an empty object are both accepted; an object with any member is
    // refused.
    if (arguments && arguments->is_object() && !arguments->empty())
        return sendToolIssue(id, {"invalid_arguments", "list_presets takes no arguments."});
    try {
        const std::unique_ptr<MCPEngine> engine = engines_();
        if (!engine) throw std::runtime_error("The automation engine is unavailable.");
        const std::vector<AutomationPreset> presets = engine->presets();
        // Kept inside the try, so a listing that does not read back as JSON is also answered with
        // an issue.
        sendToolResult(id, "{\"presets\":" + toJson(presets) + "}");
    } catch (...) {
        sendToolIssue(id, toolIssueFor(std::current_exception(), "preset_load_error"));
    }
}

void MCPSession::startBatch(const MCPRequestID& id, FileTool tool, const json::Value* params) {
    std::optional<AutomationRequest> request = fileRequest(params);
    if (!request) return sendToolIssue(id, badFileArguments());
    // The arguments are checked first, so a malformed call reports invalid_arguments even while a
    // batch is running.
    if (work_) return sendToolIssue(id, {"batch_in_progress", "Wait for the current batch before starting another."});

    // The previous batch cleared its work as its last step under this lock, so it has ended or is
    // returning; joining it here keeps at most one batch thread alive.
    if (batch_.joinable()) batch_.join();
    auto flag = std::make_shared<CancellationFlag>();
    // Recorded before the thread starts; the lock held by the caller keeps runBatch from clearing
    // it too early. The record and the thread share one flag, so cancelling through work_ reaches
    // the engine.
    work_ = Work{id, flag};
    // The thread gets its own copy of the id, because `id` refers to a local of dispatch that is
    // gone once the call returns.
    batch_ = std::thread(&MCPSession::runBatch, this, id, tool, std::move(*request), flag);
}

void MCPSession::runBatch(MCPRequestID id, FileTool tool, AutomationRequest request,
                          std::shared_ptr<CancellationFlag> flag) {
    std::string record;
    std::exception_ptr failure;
    try {
        const std::unique_ptr<MCPEngine> engine = engines_();
        if (!engine) throw std::runtime_error("The automation engine is unavailable.");
        record = tool == FileTool::preview ? toJson(engine->preview(request, *flag))
                                           : toJson(engine->process(request, *flag));
    } catch (...) {
        // Held until the lock is taken for the reply. Catching everything also matters because an
        // exception leaving a thread function ends the process.
        failure = std::current_exception();
    }

    std::lock_guard guard(lock_);
    // A cancelled call gets no reply: the client asked for it, the input ended, or nobody is listening.
    if (!flag->isCancelled()) {
        if (failure) {
            sendToolIssue(id, toolIssueFor(failure, "processing_failed"));
        } else {
            try {
                // An unreadable record throws before any line is written, so the issue sent below
                // is then the only reply for this id.
                sendToolResult(id, record);
            } catch (...) {
                if (!flag->isCancelled())
                    sendToolIssue(id, toolIssueFor(std::current_exception(), "processing_failed"));
            }
        }
    }
    // Reached for cancelled and failed batches too; if the work stayed recorded, later file calls
    // would be refused with batch_in_progress.
    work_.reset();
}

}  // namespace mirelo::automation
