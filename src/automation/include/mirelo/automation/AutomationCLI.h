// The command line: presets listing, dry-run plans and processing runs, in JSON or tab-separated lines.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/automation/AutomationIssue.h"
#include "mirelo/automation/AutomationRequest.h"

namespace mirelo::automation {

// Where the command line writes. `out` is the real standard output: the entry point moves descriptor 1
// onto standard error before anything runs, so that no library's chatter can mix with the JSON.
struct ConsoleStreams {
    int out = 1;
    int err = 2;

    // Keeps a private copy of standard output for the program's own writes and points descriptor 1 at
    // standard error (or /dev/null). Call once, before any thread starts.
    static ConsoleStreams takeStandardOutput();
};

namespace AutomationCLI {

inline constexpr std::string_view version = "Mirelo CLI 1.0.0";

// The help text, six lines, the last without a line feed.
const std::string& usage();

// Runs one command and returns the process exit status: 0 success, 1 incomplete or failed, 2 bad arguments.
// Expects SIGINT and SIGTERM to be blocked in every thread (blockTerminationSignals), so that they
// only cancel the run.
int run(const std::vector<std::string>& arguments, const ConsoleStreams& streams = {});

// The arguments of "process" as a request; throws "invalid_arguments" carrying the usage text.
AutomationRequest parse(const std::vector<std::string>& arguments);

// Writes the failure in the run's output mode and returns the status to use (1 when the write fails).
int report(std::exception_ptr failure, bool json, int exitCode, const ConsoleStreams& streams);

// The failure as an issue: issues unchanged, cancellation as "cancelled", anything else as
// "processing_failed" with its description.
AutomationIssue issueFor(std::exception_ptr failure);

}  // namespace AutomationCLI

}  // namespace mirelo::automation
