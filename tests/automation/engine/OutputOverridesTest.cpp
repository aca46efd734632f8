// The request's size and naming overrides, and the combinations they refuse.
#include <gtest/gtest.h>

#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/automation/LocalAutomation.h"

namespace mirelo::automation {
namespace {

// The sizing and naming refusals share one code, so the tests compare whole messages to tell which
// rule applied.
const std::string sizing = issues::invalidDimensions().message();
const std::string naming = issues::namingMismatch().message();

// Takes the preset by value, so the overrides change a copy and the caller can apply them again to
// the untouched original. An empty result means the request was accepted.
std::string refusal(const AutomationRequest& request, Preset preset) {
    try {
        LocalAutomation::applyOutputOverrides(request, preset);
    } catch (const AutomationIssue& issue) {
        EXPECT_EQ(issue.code(), "invalid_arguments");
        return issue.message();
    }
    return {};
}

// The custom name is set for every mode, so a case that ends in a custom mode has a name to use
// without the request supplying one.
Preset withMode(FilenameMode mode) {
    Preset preset;
    preset.outputs.front().filenameMode = mode;
    preset.outputs.front().customName = "name";
    return preset;
}

TEST(OutputOverrides, RefusesBadSizesAndMixedScale) {
    struct Case {
        std::optional<std::int64_t> width, height;
        std::optional<double> scale;
        std::string message;
    };
    // A width of 100000 is the largest accepted; 100001, zero and negative sizes are refused. A
    // scale is accepted alone but not together with a width or a height, even when each value is
    // valid by itself.
    const std::vector<Case> cases{
        {100000, std::nullopt, std::nullopt, ""},   {100001, std::nullopt, std::nullopt, sizing},
        {0, std::nullopt, std::nullopt, sizing},    {std::nullopt, -5, std::nullopt, sizing},
        {std::nullopt, 20, 50.0, sizing},           {20, std::nullopt, 50.0, sizing},
        {std::nullopt, std::nullopt, 50.0, ""},
    };
    for (const auto& c : cases) {
        AutomationRequest request;
        request.width = c.width;
        request.height = c.height;
        request.scalePercent = c.scale;
        EXPECT_EQ(refusal(request, Preset()), c.message);
    }
}

TEST(OutputOverrides, ResizeReplacesEveryOutput) {
    Preset preset;
    preset.outputs.push_back(OutputSpec());
    preset.outputs.back().suffix = "-b";
    AutomationRequest request;
    request.width = 300;
    request.height = 200;
    LocalAutomation::applyOutputOverrides(request, preset);
    // Width and height together select the dimensions mode, which keeps both numbers in their own
    // fields.
    for (const auto& output : preset.outputs) EXPECT_EQ(output.resize, (ResizeSpec{ResizeMode::dimensions, 100, 300, 200}));

    // Clearing the request drops the old width and height, but the preset still holds the resize
    // from the first call.
    request = {};
    request.height = 80;
    LocalAutomation::applyOutputOverrides(request, preset);
    // A height alone goes into the general value field, and the earlier 300 and 200 must be gone:
    // the override replaces the whole resize setting instead of merging with it.
    EXPECT_EQ(preset.outputs.front().resize, (ResizeSpec{ResizeMode::height, 80, std::nullopt, std::nullopt}));
}

TEST(OutputOverrides, NamingModesFollowTheSuppliedOptions) {
    struct Case {
        FilenameMode stored;
        std::optional<FilenameMode> mode;
        std::optional<std::string> suffix;
        std::optional<std::string> customName;
        std::optional<bool> variables;
        FilenameMode expected;
        std::string message;
    };
    const auto original = FilenameMode::original, custom = FilenameMode::custom,
               customVariables = FilenameMode::customVariables, dateTime = FilenameMode::dateTime;
    // Without an explicit mode, a suffix or custom name moves the stored mode to one that can use
    // it: dateTime with "-s" becomes original, and custom with "-s" becomes customVariables. An
    // explicit mode is never changed, so one that cannot use the option is refused.
    const std::vector<Case> cases{
        {dateTime, std::nullopt, "-s", std::nullopt, std::nullopt, original, ""},
        {custom, std::nullopt, "-s", std::nullopt, std::nullopt, customVariables, ""},
        {original, dateTime, "-s", std::nullopt, std::nullopt, dateTime, naming},
        {original, std::nullopt, std::nullopt, "photo", std::nullopt, custom, ""},
        {original, std::nullopt, "-s", "photo", std::nullopt, customVariables, ""},
        {original, original, std::nullopt, "photo", std::nullopt, original, naming},
        {custom, std::nullopt, std::nullopt, std::nullopt, true, custom, naming},
        {original, std::nullopt, std::nullopt, std::nullopt, true, original, ""},
    };
    for (const auto& c : cases) {
        AutomationRequest request;
        request.filenameMode = c.mode;
        request.suffix = c.suffix;
        request.customName = c.customName;
        request.suffixUsesVariables = c.variables;
        Preset preset = withMode(c.stored);
        EXPECT_EQ(refusal(request, preset), c.message);
        // For a refused case the expected mode is only a placeholder and is not checked.
        if (c.message.empty()) {
            LocalAutomation::applyOutputOverrides(request, preset);
            EXPECT_EQ(preset.outputs.front().filenameMode, c.expected);
            if (c.suffix) {
                // These cases leave the variables option unset, so a supplied suffix must be taken
                // as literal text.
                EXPECT_FALSE(preset.outputs.front().suffixUsesVariables);
            }
        }
    }
}

TEST(OutputOverrides, ValidationFailureCarriesItsCode) {
    AutomationRequest request;
    request.suffix = "a/b";
    // The general message is followed by what validation reported, here a bare code for the slash
    // in the suffix.
    EXPECT_EQ(refusal(request, Preset()), "Invalid resize or naming settings, or conflicting preset outputs. invalid_suffix");
    request = {};
    // A negative scale without width or height passes the check for mixed sizes and is refused by
    // validation, whose text is a sentence this time.
    request.scalePercent = -3;
    EXPECT_EQ(refusal(request, Preset()),
              "Invalid resize or naming settings, or conflicting preset outputs. Invalid image dimensions or scale");
}

}  // namespace
}  // namespace mirelo::automation
