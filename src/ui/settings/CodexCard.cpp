// The Codex card's states.
#include "mirelo/ui/settings/CodexCard.h"

namespace mirelo::ui::settings {

// Derives the card's text key and its button from two pieces of state: a status that is empty
// until the first answer, and a flag set while connecting. beginConnect raises the flag and
// refuses a second start, and connected stores the result and lowers it. In between, refreshed is
// ignored, so a late check cannot replace the pending result.
std::string CodexCard::statusKey() const {
    if (!status_) return "codex_checking";
    // Raw values are appended unchanged except this one, which becomes codex_install_mirelo to
    // match the underscore style of the keys.
    return "codex_" + std::string(automation::rawValue(*status_) == "installMirelo" ? "install_mirelo"
                                                                                    : automation::rawValue(*status_));
}

CodexControl CodexCard::control(bool canOpen) const {
    if (connecting_ || !status_) return CodexControl::progress;
    switch (*status_) {
        case CodexStatus::unavailable:
        case CodexStatus::installMirelo: return CodexControl::none;
        case CodexStatus::available: return CodexControl::connect;
        case CodexStatus::configured: return canOpen ? CodexControl::open : CodexControl::none;
        case CodexStatus::moved:
        case CodexStatus::conflict:
        case CodexStatus::manual: return CodexControl::copyPath;
    }
    return CodexControl::none;
}

void CodexCard::refreshed(CodexStatus status) {
    if (!connecting_) status_ = status;
}

bool CodexCard::beginConnect() {
    if (connecting_) return false;
    connecting_ = true;
    return true;
}

void CodexCard::connected(std::optional<CodexStatus> status) {
    // An empty result, as connectCodex gives after an exception, becomes manual, which offers the
    // path for copying.
    status_ = status.value_or(CodexStatus::manual);
    connecting_ = false;
}

// Being noexcept, it would end the program if an exception escaped, so whatever connect throws
// becomes an empty result.
std::optional<CodexStatus> connectCodex(const automation::CodexConnection& connection) noexcept {
    try {
        return connection.connect();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace mirelo::ui::settings
