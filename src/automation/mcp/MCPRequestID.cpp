// Reading and echoing JSON-RPC request ids.
#include "mirelo/automation/MCPRequestID.h"
#include "mirelo/core/Json.h"

#include <cmath>
#include <limits>

namespace mirelo::automation {

// Turns a JSON id into a string or an int64 and writes it back as the same kind, so a client can
// match the reply to its request. Unsigned and floating numbers are range-checked before the cast,
// so one that does not fit yields nothing instead of a wrapped number.
std::optional<MCPRequestID> MCPRequestID::from(const json::Value* value) {
    if (!value) return std::nullopt;
    if (value->is_string()) return string(value->get<std::string>());
    // Unsigned values are left to the next branch, which checks their size first:
    // 9223372036854775808 is one too large for int64 and is refused there.
    if (value->is_number_integer() && !value->is_number_unsigned()) return integer(value->get<std::int64_t>());
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return integer(static_cast<std::int64_t>(number));
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // [-2^63, 2^63): both bounds are exact doubles, so the comparison is exact too.
        constexpr double lowest = -9223372036854775808.0;
        // 7.0 passes as 7 and 7.5 fails the trunc test; -2^63 is accepted while 2^63 is not.
        // Casting an out-of-range double is undefined behaviour, so these tests must come before
        // the cast.
        if (!std::isfinite(number) || std::trunc(number) != number || number < lowest || number >= -lowest)
            return std::nullopt;
        return integer(static_cast<std::int64_t>(number));
    }
    return std::nullopt;
}

void MCPRequestID::encode(json::Writer& writer) const {
    if (const auto* text = std::get_if<std::string>(&value_)) writer.string(*text);
    else writer.integer(std::get<std::int64_t>(value_));
}

}  // namespace mirelo::automation
