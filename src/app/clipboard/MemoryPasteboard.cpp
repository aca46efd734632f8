// The in-memory clipboard used by tests.
#include "mirelo/app/Pasteboard.h"

#include <algorithm>

namespace mirelo::app {

// Holds clipboard items in memory with a change count that clearing, copying and each successful
// write raise by one. Listing types or items always gives a value, even an empty one, while
// reading data can give none. The hooks and the failure counter let a caller alter the clipboard
// in the middle of a read or clear, or make writes fail.
std::optional<std::vector<std::string>> MemoryPasteboard::types() const {
    std::vector<std::string> all;
    for (const auto& item : items_)
        for (const auto& representation : item)
            if (std::find(all.begin(), all.end(), representation.type) == all.end()) all.push_back(representation.type);
    return all;
}

std::optional<std::vector<std::vector<std::string>>> MemoryPasteboard::items() const {
    std::vector<std::vector<std::string>> result;
    for (const auto& item : items_) {
        std::vector<std::string> types;
        for (const auto& representation : item) types.push_back(representation.type);
        result.push_back(std::move(types));
    }
    return result;
}

// The hook runs before the bounds check, so the lookup sees whatever it changed.
std::optional<Bytes> MemoryPasteboard::data(std::size_t item, const std::string& type) const {
    if (onRead) onRead();
    if (item >= items_.size() || withheld.count(type)) return std::nullopt;
    for (const auto& representation : items_[item])
        if (representation.type == type) return representation.data;
    return std::nullopt;
}

std::int64_t MemoryPasteboard::clearContents() {
    items_.clear();
    // Saved before the hook: if clearing makes the count 5 and the hook copies something, the
    // count is 6 but 5 is returned.
    std::int64_t cleared = ++change_;
    if (afterClear) afterClear();
    return cleared;
}

bool MemoryPasteboard::write(const std::vector<PasteboardItemData>& items) {
    // A failed write leaves both contents and count as they were.
    if (failingWrites > 0) {
        --failingWrites;
        return false;
    }
    items_ = items;
    ++change_;
    return true;
}

void MemoryPasteboard::copy(std::vector<PasteboardItemData> items) {
    items_ = std::move(items);
    ++change_;
}

}  // namespace mirelo::app
