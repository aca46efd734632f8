// Editing the draft's outputs: adding, removing, schemes, format, size rule with its number fields, naming.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "mirelo/ui/presets/PresetEditorState.h"

namespace mirelo::ui::presets {

// Changes the draft's outputs by position and turns typed text into numbers. Typed text is kept by
// output id in dimensionInputs_ and boxInputs_, beside the parsed number in the draft, so
// valueText and boxText can return it even where it parses to 0. setResize drops both texts, so a
// newly chosen size shows its stored number. setNamingMode and setSuffix note in previewToReveal_
// an output that has just turned to variable naming, and takePreviewToReveal hands that id out
// once.
double parseValueField(const std::string& text, ResizeMode mode) {
    // The number alone, in the C locale: no blanks around it, nothing after it.
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double number = 0;
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) || !(stream >> number) ||
        stream.peek() != std::char_traits<char>::eof())
        return 0;
    // Zero stands for unusable input of every kind; the negated test also catches NaN.
    if (!(number > 0) || !std::isfinite(number)) return 0;
    // Pixel sides must be whole and at most 100000, so 1200.5 gives 0 as a width, while a scale
    // may be 12.5.
    if ((mode == ResizeMode::width || mode == ResizeMode::height) && (std::floor(number) != number || number > 100000))
        return 0;
    return number;
}

// Tells an empty field from a bad one: blank text gives nullopt, a side without a number, while
// text that isn't a whole number gives 0. So " 640 " gives 640, "-3" gives -3 and "12.5" gives 0.
std::optional<std::int64_t> parseBoxField(const std::string& text) {
    const std::string trimmed = trimmedWhitespace(text);
    if (trimmed.empty()) return std::nullopt;
    std::string_view digits = trimmed;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::int64_t number = 0;
    // Parsed with its sign so that the most negative number still fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    // from_chars accepts a minus but no leading plus, hence the sign handling above. A number too
    // large for 64 bits sets error and ends as 0.
    const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), number);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return 0;
    return number;
}

// Gives null past the end, which the editing methods take as nothing to do. The pointer leads into
// the vector, so don't keep it across adding or removing outputs.
OutputSpec* PresetEditorState::output(std::size_t position) {
    return position < draft_.outputs.size() ? &draft_.outputs[position] : nullptr;
}

const OutputSpec* PresetEditorState::output(std::size_t position) const {
    return position < draft_.outputs.size() ? &draft_.outputs[position] : nullptr;
}

void PresetEditorState::addOutput() {
    OutputSpec added;
    added.resize = ResizeSpec{ResizeMode::original, 100, 1000, 500};
    draft_.outputs.push_back(added);
}

void PresetEditorState::removeOutput(std::size_t position) {
    // The last output stays: a preset always has one.
    if (draft_.outputs.size() < 2 || position >= draft_.outputs.size()) return;
    draft_.outputs.erase(draft_.outputs.begin() + static_cast<std::ptrdiff_t>(position));
}

// Appends the scheme's outputs to those already there; nothing is replaced.
void PresetEditorState::applyScheme(OutputScheme scheme) {
    for (OutputSpec& added : makeOutputs(scheme)) draft_.outputs.push_back(std::move(added));
    validation_.reset();
}

void PresetEditorState::setFormat(std::size_t position, OutputFormat format) {
    if (OutputSpec* entry = output(position)) entry->format = format;
}

void PresetEditorState::setResize(std::size_t position, ResizeMode mode, double value) {
    OutputSpec* entry = output(position);
    if (!entry) return;
    // The whole spec is replaced, so the box sides return to their starting numbers too, even when
    // the mode stays the same.
    entry->resize = ResizeSpec{mode, value, 1000, 500};
    // Typed text wins over stored numbers in valueText and boxText, so it has to go together with
    // the old spec.
    boxInputs_.erase(entry->id);
    dimensionInputs_.erase(entry->id);
    validation_.reset();
}

// Picking the current mode again keeps its value, while a change starts afresh: going from a scale
// of 50 to a width gives 1000, not 50.
void PresetEditorState::chooseResizeMode(std::size_t position, ResizeMode mode) {
    const OutputSpec* entry = output(position);
    if (!entry) return;
    if (entry->resize.mode == mode)
        setResize(position, mode, entry->resize.value);
    else
        setResize(position, mode, mode == ResizeMode::scale ? 100 : 1000);
}

void PresetEditorState::setNamingMode(std::size_t position, FilenameMode mode) {
    OutputSpec* entry = output(position);
    if (!entry) return;
    const bool wasVariable = entry->usesVariableNaming();
    entry->filenameMode = mode;
    // A mode that needs a custom name doesn't start with a blank one; a name typed earlier is
    // kept.
    if (usesCustomName(mode) && trimmedWhitespace(entry->customName).empty()) entry->customName = "mirelo";
    // Compared with the state before the change, so switching between two variable modes asks for
    // no new reveal.
    if (!wasVariable && entry->usesVariableNaming()) previewToReveal_ = entry->id;
}

void PresetEditorState::setCustomName(std::size_t position, const std::string& text) {
    if (OutputSpec* entry = output(position)) entry->customName = text;
}

void PresetEditorState::setSuffix(std::size_t position, const std::string& text) {
    OutputSpec* entry = output(position);
    if (!entry) return;
    const bool wasVariable = entry->usesVariableNaming();
    entry->suffix = text;
    // From the first edit on, the suffix counts as one with variables, which can itself turn the
    // output to variable naming.
    entry->suffixUsesVariables = true;
    if (!wasVariable && entry->usesVariableNaming()) previewToReveal_ = entry->id;
}

std::string PresetEditorState::valueText(std::size_t position) const {
    const OutputSpec* entry = output(position);
    if (!entry) return {};
    // After typing "12.50" the field goes on showing that, where the stored number would print as
    // 12.5.
    if (const auto typed = dimensionInputs_.find(entry->id); typed != dimensionInputs_.end()) return typed->second;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", entry->resize.value);
    return buffer;
}

void PresetEditorState::setValueText(std::size_t position, const std::string& text) {
    OutputSpec* entry = output(position);
    if (!entry) return;
    dimensionInputs_[entry->id] = text;
    entry->resize.value = parseValueField(text, entry->resize.mode);
}

std::string PresetEditorState::boxText(std::size_t position, bool width) const {
    const OutputSpec* entry = output(position);
    if (!entry) return {};
    // Each side is kept only once it has been typed in; the other still falls through to the
    // draft's number.
    if (const auto typed = boxInputs_.find(entry->id); typed != boxInputs_.end()) {
        const auto side = typed->second.find(width ? "width" : "height");
        if (side != typed->second.end()) return side->second;
    }
    const auto& side = width ? entry->resize.width : entry->resize.height;
    return side ? std::to_string(*side) : std::string();
}

void PresetEditorState::setBoxText(std::size_t position, bool width, const std::string& text) {
    OutputSpec* entry = output(position);
    if (!entry) return;
    boxInputs_[entry->id][width ? "width" : "height"] = text;
    (width ? entry->resize.width : entry->resize.height) = parseBoxField(text);
}

std::optional<Uuid> PresetEditorState::takePreviewToReveal() {
    auto taken = previewToReveal_;
    previewToReveal_.reset();
    return taken;
}

}  // namespace mirelo::ui::presets
