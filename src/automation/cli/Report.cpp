// A command's failure written in the run's output mode.
#include "cli/Console.h"
#include "mirelo/automation/AutomationCLI.h"
#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/automation/AutomationReport.h"
#include "mirelo/automation/FailureText.h"

namespace mirelo::automation::AutomationCLI {

// Turns a caught exception into an issue and writes it either as a report in JSON on standard
// output or as readable text on standard error.
AutomationIssue issueFor(std::exception_ptr failure) {
    return automation::issueFor(failure, issues::processingFailed("Unknown failure"));
}

// The caller's exitCode is returned only when the message was written; a failed write or failed
// encoding gives 1, even where 2 was asked for.
int report(std::exception_ptr failure, bool json, int exitCode, const ConsoleStreams& streams) {
    const AutomationIssue issue = issueFor(failure);
    if (json) {
        AutomationReport carrier;
        carrier.issue = issue;
        std::string text;
        try {
            text = toJson(carrier);
        } catch (const std::exception&) {
            return 1;
        }
        return cli::writeAll(streams.out, text + "\n") ? exitCode : 1;
    }
    return cli::writeAll(streams.err, issue.readableText() + "\n") ? exitCode : 1;
}

}  // namespace mirelo::automation::AutomationCLI
