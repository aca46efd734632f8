// An MCP engine that touches no file: one preset, empty plans and reports, and a refusal for odd inputs.
#pragma once

#include <memory>

#include "mirelo/automation/MCPEngine.h"

namespace mirelo::fuzz {

std::unique_ptr<automation::MCPEngine> makeFakeEngine();

}  // namespace mirelo::fuzz
