// What the model and the clipboard watcher exchange: the submission, the outcome, and the watcher's side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mirelo/app/ImageJob.h"
#include "mirelo/core/Bytes.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/Uuid.h"

namespace mirelo::app {

struct ClipboardSubmission {
    Uuid id;
    OutputNamingContext naming;
    std::map<std::filesystem::path, ImageFormat> formats;
    std::set<std::filesystem::path> fileSources;
    Bytes rootBookmark;
    bool autoCopy = false;
    std::int64_t change = 0;
};

struct ClipboardResult {
    std::int64_t completed = 0;
    std::int64_t total = 0;
    std::string message;  // a text key

    bool operator==(const ClipboardResult&) const = default;
};

// The clipboard watcher as the model sees it. The watcher itself comes with the clipboard subsystem;
// until it is installed the model talks to one that does nothing.
class ClipboardBridge {
public:
    virtual ~ClipboardBridge() = default;
    virtual void refresh() {}
    virtual void stop() {}
    // Drops the clipboard baseline, so the next poll takes a new one.
    virtual void forgetBaseline() {}
    // No id: drop whatever write-back is pending; an id: only that batch's.
    virtual void invalidateWriteback(const std::optional<Uuid>& batchID) {}
    virtual std::optional<Uuid> pendingWriteID() const { return std::nullopt; }
    virtual std::int64_t changeCount() const { return 0; }
    virtual void recordOutput(const ImageJob& job) {}
    // Writes the pending plan back; returns "clipboard_copied", "clipboard_saved_only" or "clipboard_write_failed".
    virtual std::string write(const std::vector<ImageJob>& jobs) { return "clipboard_saved_only"; }
    virtual void collectUnusedInputs() {}
};

}  // namespace mirelo::app
