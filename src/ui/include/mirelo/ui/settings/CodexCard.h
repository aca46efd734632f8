// The AI tools page's Codex card: its status, its control, and the ordering of refreshes and a registration.
#pragma once

#include <optional>
#include <string>

#include "mirelo/automation/CodexConnection.h"

namespace mirelo::ui::settings {

using CodexStatus = automation::CodexConnection::Status;

enum class CodexControl { progress, none, connect, open, copyPath };

class CodexCard {
public:
    const std::optional<CodexStatus>& status() const { return status_; }
    bool connecting() const { return connecting_; }

    // The text key under the row's title.
    std::string statusKey() const;
    // The row's control; "open" becomes none when no desktop entry can launch the tool.
    CodexControl control(bool canOpen) const;
    // The try row with the copy-prompt button exists only while configured.
    bool showsTryRow() const { return status_ == CodexStatus::configured; }

    // False while a registration runs: the refresh is not started.
    bool beginRefresh() const { return !connecting_; }
    // A status read by a refresh; dropped when a registration began meanwhile.
    void refreshed(CodexStatus status);
    // Starts a registration; false when one runs already.
    bool beginConnect();
    // The registration's outcome: the returned status, or nothing for a failure, which reads as manual.
    void connected(std::optional<CodexStatus> status);

private:
    std::optional<CodexStatus> status_;
    bool connecting_ = false;
};

// Runs the blocking registration and maps its failure to nothing.
std::optional<CodexStatus> connectCodex(const automation::CodexConnection& connection) noexcept;

}  // namespace mirelo::ui::settings
