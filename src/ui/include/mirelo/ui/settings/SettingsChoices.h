// The option lists of the settings pages' choices and the title a choice shows for its value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/core/Format.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Resize.h"

namespace mirelo::ui::settings {

using TextLookup = std::function<std::string(std::string_view key)>;

template <typename Value>
struct ChoiceOption {
    std::string title;
    Value value;
};

// The title of the first option holding `value`; empty when none does.
template <typename Value>
std::string selectedTitle(const std::vector<ChoiceOption<Value>>& options, const Value& value) {
    for (const auto& option : options)
        if (option.value == value) return option.title;
    return {};
}

std::vector<ChoiceOption<std::string>> appearanceOptions(const TextLookup& text);
// "system" is translated; the four language names read the same in every language.
std::vector<ChoiceOption<AppLanguage>> languageOptions(const TextLookup& text);
std::vector<ChoiceOption<CollisionPolicy>> collisionOptions(const TextLookup& text);
// 0 is automatic; the numbers are plain numerals.
std::vector<ChoiceOption<std::int64_t>> concurrencyOptions(const TextLookup& text);
std::vector<ChoiceOption<ResizeFit>> fitOptions(const TextLookup& text);
// "fit_" followed by the fit's raw value, the key of its title; its note adds "_note".
std::string fitKey(ResizeFit fit);

}  // namespace mirelo::ui::settings
