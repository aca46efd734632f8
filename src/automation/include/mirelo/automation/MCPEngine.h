// What the MCP server needs of the automation engine, built afresh for every tool call.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "mirelo/automation/AutomationPlan.h"
#include "mirelo/automation/AutomationPreset.h"
#include "mirelo/automation/AutomationReport.h"
#include "mirelo/automation/AutomationRequest.h"
#include "mirelo/core/Cancellation.h"

namespace mirelo::automation {

struct LocalAutomation;

// Each call may throw AutomationIssue (carried to the client as it is), CancellationError or any
// other exception (reported under the calling tool's fallback code).
class MCPEngine {
public:
    virtual ~MCPEngine() = default;
    virtual std::vector<AutomationPreset> presets() = 0;
    virtual AutomationPlan preview(const AutomationRequest& request, const CancellationFlag& cancellation) = 0;
    virtual AutomationReport process(const AutomationRequest& request, const CancellationFlag& cancellation) = 0;
};

// Called once per tool call, so that preset and preference changes made meanwhile are seen.
using MCPEngineFactory = std::function<std::unique_ptr<MCPEngine>()>;

// The in-process engine over `automation`.
std::unique_ptr<MCPEngine> makeEngine(LocalAutomation automation);
// A fresh `LocalAutomation::current()` for every call.
MCPEngineFactory localEngines();

}  // namespace mirelo::automation
