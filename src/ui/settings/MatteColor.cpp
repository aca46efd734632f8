// Reading and writing the stored matte colour.
#include "mirelo/ui/settings/MatteColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirelo::ui::settings {

namespace {
// Turns the stored matte text into a 24-bit RGB number, and three colour components back into such
// text. matteValue reads hex digits through hexDigit and answers white for text it can't read;
// matteHex rounds and clamps through component, so its six upper-case digits read back as the same
// colour.
constexpr std::uint32_t white = 0xFFFFFF;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int component(double value) {
    const double scaled = std::round(value * 255.0);  // std::round goes half away from zero
    if (!(scaled >= 0.0)) return 0;                   // negative or NaN
    return static_cast<int>(std::min(scaled, 255.0));
}
}  // namespace

std::uint32_t matteValue(std::string_view stored) {
    if (stored.empty()) return white;
    bool negative = false;
    if (stored.front() == '+' || stored.front() == '-') {
        negative = stored.front() == '-';
        stored.remove_prefix(1);
    }
    if (stored.empty()) return white;
    std::uint64_t value = 0;
    for (char c : stored) {
        const int digit = hexDigit(c);
        if (digit < 0) return white;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Tested after each digit, so the 64-bit value can't wrap however long the text is. Eight
        // digits such as 80336699 pass and lose their top byte below, giving 0x336699.
        if (value > 0xFFFFFFFFull) return white;
    }
    // A minus sign is accepted only before zero: "-0" reads as black, "-1" as white.
    if (negative && value != 0) return white;
    return static_cast<std::uint32_t>(value) & 0xFFFFFF;
}

std::string matteHex(double red, double green, double blue) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", component(red), component(green), component(blue));
    return text;
}

}  // namespace mirelo::ui::settings
