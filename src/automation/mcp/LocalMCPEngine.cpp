// The MCP server's engine: the in-process automation engine, one fresh context per tool call.
#include "mirelo/automation/LocalAutomation.h"
#include "mirelo/automation/MCPEngine.h"

namespace mirelo::automation {
namespace {

// Wraps a LocalAutomation held by value behind the MCPEngine interface and forwards each call to
// it unchanged, cancellation flag included. localEngines returns a factory for such engines, and
// the session calls that factory once for a tool call that needs an engine.
class LocalMCPEngine : public MCPEngine {
public:
    explicit LocalMCPEngine(LocalAutomation automation) : automation_(std::move(automation)) {}
    std::vector<AutomationPreset> presets() override { return automation_.presets(); }
    AutomationPlan preview(const AutomationRequest& request, const CancellationFlag& cancellation) override {
        return automation_.preview(request, cancellation);
    }
    AutomationReport process(const AutomationRequest& request, const CancellationFlag& cancellation) override {
        return automation_.process(request, cancellation);
    }

private:
    LocalAutomation automation_;
};

}  // namespace

std::unique_ptr<MCPEngine> makeEngine(LocalAutomation automation) {
    return std::make_unique<LocalMCPEngine>(std::move(automation));
}

MCPEngineFactory localEngines() {
    // LocalAutomation::current() runs inside the lambda, so it is evaluated when a tool call asks
    // for an engine, not when the server starts.
    return [] { return makeEngine(LocalAutomation::current()); };
}

}  // namespace mirelo::automation
