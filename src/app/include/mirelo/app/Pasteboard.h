// The desktop clipboard as the clipboard watcher sees it, and an in-memory clipboard for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mirelo/core/Bytes.h"

namespace mirelo::app {

// One representation of an item: a MIME type and its bytes.
struct PasteboardRepresentation {
    std::string type;
    Bytes data;

    bool operator==(const PasteboardRepresentation&) const = default;
};

// Every representation of one item, in the item's order.
using PasteboardItemData = std::vector<PasteboardRepresentation>;

namespace pasteboard_types {
// A copied file; every item the desktop clipboard offers for files carries one URI of it.
inline constexpr const char* fileURL = "text/uri-list";
// What GNOME-family file managers paste from.
inline constexpr const char* gnomeCopiedFiles = "x-special/gnome-copied-files";
}  // namespace pasteboard_types

// Change count, types and items of the clipboard. Every call is made on the main thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Raised by every change, including this program's own clear and write.
    virtual std::int64_t changeCount() const = 0;
    // The types of all items together; none when the clipboard cannot be read.
    virtual std::optional<std::vector<std::string>> types() const = 0;
    // The types of each item, in clipboard order; none when the clipboard cannot be read.
    virtual std::optional<std::vector<std::vector<std::string>>> items() const = 0;
    // The bytes of one item's type; none when the clipboard refuses or fails to hand them over.
    virtual std::optional<Bytes> data(std::size_t item, const std::string& type) const = 0;
    // Empties the clipboard and returns the new change count.
    virtual std::int64_t clearContents() = 0;
    // Puts the items on the clipboard; false when it could not be written, and then the change count stays
    // as it was.
    virtual bool write(const std::vector<PasteboardItemData>& items) = 0;
    // Called as the program quits while the clipboard still holds what it wrote: a desktop clipboard that
    // lives only as long as its writer hands the contents on, so quitting does not empty it.
    virtual void keepAfterExit() {}
};

// A clipboard held in memory, with hooks that let a test play another program or a failing clipboard.
class MemoryPasteboard : public Pasteboard {
public:
    std::int64_t changeCount() const override { return change_; }
    std::optional<std::vector<std::string>> types() const override;
    std::optional<std::vector<std::vector<std::string>>> items() const override;
    std::optional<Bytes> data(std::size_t item, const std::string& type) const override;
    std::int64_t clearContents() override;
    bool write(const std::vector<PasteboardItemData>& items) override;
    void keepAfterExit() override { ++keptAfterExit; }

    // Another program's copy: replaces the contents and raises the change count.
    void copy(std::vector<PasteboardItemData> items);
    const std::vector<PasteboardItemData>& contents() const { return items_; }

    // Types whose bytes are announced but never handed over.
    std::set<std::string> withheld;
    // The number of coming writes that fail.
    int failingWrites = 0;
    // How often the contents were handed on for after the program's exit.
    int keptAfterExit = 0;
    // Runs inside clearContents, after the clear: lets a test write in between as another program.
    std::function<void()> afterClear;
    // Runs inside data(), once per read: lets a test change the clipboard while it is being read.
    std::function<void()> onRead;

private:
    std::vector<PasteboardItemData> items_;
    std::int64_t change_ = 0;
};

}  // namespace mirelo::app
