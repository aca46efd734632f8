// An MCP server run in-process over two pipes, driven line by line as a client drives it, and a fake
// engine whose batches can be held open.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mirelo/automation/AutomationIssue.h"
#include "mirelo/automation/AutomationMCP.h"
#include "mirelo/automation/MCPEngine.h"
#include "mirelo/core/Json.h"

namespace mirelo::automation::testing {

// A process call that waits until the test opens the gate or the batch is cancelled.
struct BatchGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    bool finished = false;
    bool sawCancellation = false;

    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    void waitUntilEntered() {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return entered; }));
    }
    void waitUntilFinished() {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return finished; }));
    }
    // Returns whether the batch was cancelled rather than released.
    bool hold(const CancellationFlag& flag) {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        // The flag has no way to wake us, so look at it between short waits.
        while (!open && !flag.isCancelled()) changed.wait_for(guard, std::chrono::milliseconds(5));
        sawCancellation = flag.isCancelled();
        finished = true;
        changed.notify_all();
        return sawCancellation;
    }
};

struct FakeEngineScript {
    std::vector<AutomationPreset> presets;
    std::function<void()> presetsFailure;  // throws, when set
    std::function<AutomationPlan(const AutomationRequest&)> preview = [](const AutomationRequest&) {
        return AutomationPlan{};
    };
    std::function<AutomationReport(const AutomationRequest&)> process = [](const AutomationRequest& request) {
        AutomationReport report;
        for (const std::string& input : request.inputs) {
            AutomationReport::File file;
            file.inputPath = input;
            report.files.push_back(file);
        }
        return report;
    };
    std::shared_ptr<BatchGate> gate;  // process waits here when set
    std::atomic<int> enginesBuilt{0};
    std::vector<AutomationRequest> requests;
    std::mutex requestsLock;
};

class FakeEngine : public MCPEngine {
public:
    explicit FakeEngine(FakeEngineScript& script) : script_(script) {}
    std::vector<AutomationPreset> presets() override {
        if (script_.presetsFailure) script_.presetsFailure();
        return script_.presets;
    }
    AutomationPlan preview(const AutomationRequest& request, const CancellationFlag&) override {
        remember(request);
        return script_.preview(request);
    }
    AutomationReport process(const AutomationRequest& request, const CancellationFlag& cancellation) override {
        remember(request);
        if (script_.gate && script_.gate->hold(cancellation)) throw CancellationError();
        return script_.process(request);
    }

private:
    void remember(const AutomationRequest& request) {
        std::lock_guard guard(script_.requestsLock);
        script_.requests.push_back(request);
    }
    FakeEngineScript& script_;
};

inline MCPEngineFactory fakeEngines(FakeEngineScript& script) {
    return [&script] {
        ++script.enginesBuilt;
        return std::make_unique<FakeEngine>(script);
    };
}

// Pipes in both directions and the server on a thread of its own.
class TestServer {
public:
    explicit TestServer(MCPEngineFactory engines) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        toServer_ = in[1];
        fromServer_ = out[0];
        serverIn_ = in[0];
        serverOut_ = out[1];
        thread_ = std::thread([this, engines = std::move(engines)] {
            AutomationMCP::serve(serverIn_, serverOut_, engines);
            ::close(serverOut_);
            serverOut_ = -1;
            // A client still writing now sees a broken pipe instead of blocking.
            ::close(serverIn_);
            serverIn_ = -1;
            ended_ = true;
        });
    }
    ~TestServer() {
        closeInput();
        if (thread_.joinable()) thread_.join();
        if (fromServer_ >= 0) ::close(fromServer_);
        if (serverIn_ >= 0) ::close(serverIn_);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Writes bytes as they are (no line feed added); false once the server no longer reads.
    bool sendBytes(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(toServer_, bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    void send(std::string_view line) { sendBytes(std::string(line) + "\n"); }

    // The next line the server wrote, without its line feed; nothing at the end of its output.
    std::optional<std::string> line() {
        for (;;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                std::string text = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return text;
            }
            pollfd readable{fromServer_, POLLIN, 0};
            // Only a guard against a hang: a healthy server answers long before this.
            if (::poll(&readable, 1, 20000) <= 0) {
                ADD_FAILURE() << "no reply from the server";
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t n = ::read(fromServer_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    json::Value reply() {
        const std::optional<std::string> text = line();
        if (!text) {
            ADD_FAILURE() << "the server wrote no reply";
            return json::Value();
        }
        return json::parse(*text);
    }
    json::Value request(std::string_view text) {
        send(text);
        return reply();
    }

    void closeInput() {
        if (toServer_ >= 0) ::close(toServer_);
        toServer_ = -1;
    }
    void closeOutput() {
        if (fromServer_ >= 0) ::close(fromServer_);
        fromServer_ = -1;
    }
    // Waits for serve() to return.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool ended() const { return ended_; }

    // Every line written until the server closes its output.
    std::vector<std::string> remainingLines() {
        std::vector<std::string> lines;
        while (std::optional<std::string> text = line()) lines.push_back(*text);
        return lines;
    }

    void handshake() {
        request(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
        send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    }

private:
    int toServer_ = -1;
    int fromServer_ = -1;
    int serverIn_ = -1;
    int serverOut_ = -1;
    std::string pending_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

inline std::string toolCall(std::int64_t id, std::string_view tool, std::string_view arguments) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" +
           std::string(tool) + R"(","arguments":)" + std::string(arguments) + "}}";
}

// The text of a tool result's first content item.
inline std::string resultText(const json::Value& reply) {
    return reply.at("result").at("content").at(0).at("text").get<std::string>();
}

inline bool isToolError(const json::Value& reply) {
    const json::Value& result = reply.at("result");
    return result.contains("isError") && result.at("isError") == true;
}

}  // namespace mirelo::automation::testing
