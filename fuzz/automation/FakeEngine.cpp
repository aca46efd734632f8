// The file-free MCP engine the line harness drives.
#include "FakeEngine.h"

#include "mirelo/automation/AutomationIssue.h"

namespace mirelo::fuzz {
namespace {

// Answers the calls of an MCP session from memory with default-built values. Preview and process
// first pass the request through one shared check that throws for an odd number of inputs, so the
// input count alone decides whether a caller gets a result or an issue.
class FakeEngine final : public automation::MCPEngine {
public:
    std::vector<automation::AutomationPreset> presets() override { return {automation::AutomationPreset{}}; }

    automation::AutomationPlan preview(const automation::AutomationRequest& request,
                                       const CancellationFlag&) override {
        refuseOdd(request);
        return automation::AutomationPlan{};
    }

    automation::AutomationReport process(const automation::AutomationRequest& request,
                                         const CancellationFlag&) override {
        refuseOdd(request);
        return automation::AutomationReport{};
    }

private:
    // Exercises the issue replies as well as the successful ones.
    static void refuseOdd(const automation::AutomationRequest& request) {
        // One input throws, while two pass; an empty list counts as even and passes too.
        if (request.inputs.size() % 2 == 1) throw automation::AutomationIssue("invalid_input", "odd input count");
    }
};

}  // namespace

std::unique_ptr<automation::MCPEngine> makeFakeEngine() { return std::make_unique<FakeEngine>(); }

}  // namespace mirelo::fuzz
