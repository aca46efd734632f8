// Fuzzes the automation request reader: any text either reads into a request or fails with DecodeError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mirelo/automation/AutomationRequest.h"
#include "mirelo/core/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto request = mirelo::fromJson<mirelo::automation::AutomationRequest>(text);
        // Reading is a pure function of the text.
        if (!(mirelo::fromJson<mirelo::automation::AutomationRequest>(text) == request)) __builtin_trap();
    } catch (const mirelo::json::DecodeError&) {
    }
    return 0;
}
