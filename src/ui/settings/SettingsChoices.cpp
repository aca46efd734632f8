// The settings pages' option lists.
#include "mirelo/ui/settings/SettingsChoices.h"

namespace mirelo::ui::settings {

// Builds the option lists for the settings menus, pairing each displayed title with the value that
// is stored when it is chosen. Titles come from the text lookup, except for language names and
// plain numbers, and the order here is the order in the menu.
std::vector<ChoiceOption<std::string>> appearanceOptions(const TextLookup& text) {
    return {{text("system"), "system"}, {text("light"), "light"}, {text("dark"), "dark"}};
}

// Each language is named in itself, so users can find theirs whatever language the window is in.
std::vector<ChoiceOption<AppLanguage>> languageOptions(const TextLookup& text) {
    return {{text("system"), AppLanguage::system},
            {"简体中文", AppLanguage::simplifiedChinese},
            {"繁體中文", AppLanguage::traditionalChinese},
            {"日本語", AppLanguage::japanese},
            {"English", AppLanguage::english}};
}

std::vector<ChoiceOption<CollisionPolicy>> collisionOptions(const TextLookup& text) {
    return {{text("keep_both"), CollisionPolicy::keepBoth}, {text("skip"), CollisionPolicy::skip}};
}

// Zero stands for automatic, followed by 1 to 4 under their own digits.
std::vector<ChoiceOption<std::int64_t>> concurrencyOptions(const TextLookup& text) {
    std::vector<ChoiceOption<std::int64_t>> options{{text("automatic"), 0}};
    for (std::int64_t n = 1; n <= 4; ++n) options.push_back({std::to_string(n), n});
    return options;
}

// Also the stem of the note's key, so a changed prefix needs both texts renamed.
std::string fitKey(ResizeFit fit) { return "fit_" + std::string(rawValue(fit)); }

std::vector<ChoiceOption<ResizeFit>> fitOptions(const TextLookup& text) {
    std::vector<ChoiceOption<ResizeFit>> options;
    for (ResizeFit fit : allResizeFits) options.push_back({text(fitKey(fit)), fit});
    return options;
}

}  // namespace mirelo::ui::settings
