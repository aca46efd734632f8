// The request's size and naming overrides applied to every output of the preset.
#include <exception>

#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/automation/LocalAutomation.h"
#include "mirelo/core/Error.h"

namespace mirelo::automation {
namespace {

// Turns the size and naming fields of a request into edits of the preset's outputs. The resize and
// the imposed filename mode are worked out once, then applied to each output, and the finished
// preset is validated as a whole. The preset is edited in place, so a throw can leave it half
// changed; the caller passes a copy that it discards in that case.
constexpr std::int64_t maximumSide = 100000;

// An absent side passes; a given one must lie from 1 to 100000, both included.
bool isSide(const std::optional<std::int64_t>& side) { return !side || (*side >= 1 && *side <= maximumSide); }

// No value means that the request names no size and each output keeps its own. A width of 800
// alone gives width mode with the value 800; with a height of 600 as well it gives dimensions mode
// holding both sides.
std::optional<ResizeSpec> resizeOverride(const AutomationRequest& request) {
    if (!isSide(request.width) || !isSide(request.height)) throw issues::invalidDimensions();
    if (request.scalePercent) {
        if (request.width || request.height) throw issues::invalidDimensions();
        return ResizeSpec{ResizeMode::scale, *request.scalePercent, std::nullopt, std::nullopt};
    }
    if (request.width && request.height)
        return ResizeSpec{ResizeMode::dimensions, 100, request.width, request.height};
    if (request.width) return ResizeSpec{ResizeMode::width, static_cast<double>(*request.width), std::nullopt, std::nullopt};
    if (request.height)
        return ResizeSpec{ResizeMode::height, static_cast<double>(*request.height), std::nullopt, std::nullopt};
    return std::nullopt;
}

// An explicit mode wins, then a custom name implies one. A suffix alone imposes nothing here,
// because the mode it needs depends on each output's own; applyNaming settles that.
std::optional<FilenameMode> imposedMode(const AutomationRequest& request) {
    if (request.filenameMode) return request.filenameMode;
    if (request.customName) return request.suffix ? FilenameMode::customVariables : FilenameMode::custom;
    return std::nullopt;
}

void applyNaming(const AutomationRequest& request, const std::optional<FilenameMode>& mode, OutputSpec& output) {
    if (request.customName) output.customName = *request.customName;
    if (request.suffix) {
        output.suffix = *request.suffix;
        // A new suffix is literal unless the request says otherwise; the preset's flag belonged to
        // the suffix being replaced.
        output.suffixUsesVariables = request.suffixUsesVariables.value_or(false);
    } else if (request.suffixUsesVariables) {
        output.suffixUsesVariables = *request.suffixUsesVariables;
    }

    if (mode) {
        output.filenameMode = *mode;
        // An imposed mode is not adjusted to fit the suffix: the contradiction is refused rather
        // than the suffix silently lost.
        if (request.suffix && !usesSuffix(output.filenameMode)) throw issues::namingMismatch();
    } else if (request.suffix && !usesSuffix(output.filenameMode)) {
        // A suffix alone moves the output to the nearest mode that shows it.
        output.filenameMode =
            output.filenameMode == FilenameMode::custom ? FilenameMode::customVariables : FilenameMode::original;
    }
    // Tested once the mode is final, so these two checks hold for an imposed mode and for the
    // output's own alike.
    if (request.suffixUsesVariables && !usesSuffix(output.filenameMode)) throw issues::namingMismatch();
    if (request.customName && !usesCustomName(output.filenameMode)) throw issues::namingMismatch();
}

}  // namespace

void LocalAutomation::applyOutputOverrides(const AutomationRequest& request, Preset& preset) {
    const std::optional<ResizeSpec> resize = resizeOverride(request);
    const std::optional<FilenameMode> mode = imposedMode(request);
    for (OutputSpec& output : preset.outputs) {
        if (resize) output.resize = *resize;
        applyNaming(request, mode, output);
    }
    try {
        preset.validate();
    } catch (...) {
        throw issues::invalidPreset(describeFailure(std::current_exception()).text);
    }
}

}  // namespace mirelo::automation
