// A 16-byte universally unique identifier: random version-4 generation, canonical upper-case text.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirelo {

class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil UUID (all zero bytes).
    constexpr Uuid() = default;
    explicit constexpr Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random version-4 UUID (RFC 4122 variant).
    static Uuid random();
    // Parses the canonical 8-4-4-4-12 hexadecimal form in either letter case; no value otherwise.
    static std::optional<Uuid> parse(std::string_view text);
    // Like parse, but throws std::invalid_argument for text that is not a UUID.
    static Uuid fromString(std::string_view text);

    // Canonical upper-case text, for example "00000000-0000-0000-0000-000000000001".
    std::string string() const;
    const Bytes& bytes() const { return bytes_; }
    bool isNil() const { return *this == Uuid(); }

    friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

}  // namespace mirelo

template <>
struct std::hash<mirelo::Uuid> {
    std::size_t operator()(const mirelo::Uuid& id) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : id.bytes()) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
