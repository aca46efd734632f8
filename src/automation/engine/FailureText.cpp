// The command line's and the MCP server's wording of describeFailure.
#include "mirelo/automation/FailureText.h"

#include "mirelo/app/TextLookup.h"
#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/core/Error.h"

namespace mirelo::automation {

std::string englishText(std::string_view key) { return app::TextTables::installed()->lookup("en", key); }

AutomationIssue issueFor(const std::exception_ptr& failure, const AutomationIssue& fallback) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const AutomationIssue& issue) {
        return issue;
    } catch (...) {}
    const FailureDescription description = describeFailure(failure);
    if (description.cancelled) return issues::cancelled();
    if (description.unknown) return fallback;
    return {fallback.code(), englishText(description.text)};
}

AutomationIssue toolIssueFor(const std::exception_ptr& failure, std::string_view code) {
    return issueFor(failure, {std::string(code), "An unknown error occurred."});
}

std::string fileFailureText(const std::exception_ptr& failure, const std::filesystem::path& source) {
    const FailureDescription description = describeFailure(failure, {FailureSite::Step::source, source});
    if (description.unknown) return "Unknown processing failure";
    if (description.detail.empty()) return englishText(description.text);
    return wordedFailure(failureMessage(description), englishText);
}

// Results keep the stable code ("pdf_invalid", "animation_output_required") and the system's reason after
// it; people read the code's sentence with the reason in parentheses.
std::string resultFailureText(const std::string& error) { return wordedFailure(error, englishText); }

}  // namespace mirelo::automation
