// The description of any failure for a user, the one rule every front door shows errors by.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "mirelo/platform/Error.h"

namespace mirelo {

// What the run was doing when it failed; a file system failure means something different in each.
struct FailureSite {
    enum class Step {
        // A whole command or operation: the library's own words.
        command,
        // Processing one source: reading it, or making its output folders.
        source,
        // Writing, reading back or naming one output in its folder.
        output,
    };
    Step step = Step::command;
    // The source being processed, when known; a file system failure naming another path is its output folder.
    std::filesystem::path source;
};

struct FailureDescription {
    // The stable code of the error kind.
    std::string code;
    // A display text key or an English sentence: what a job row shows and a result carries.
    std::string text;
    // The library's reason (and the path it names), for the readable line of the command line; often empty.
    std::string detail;
    bool cancelled = false;
    // Nothing is known of the failure (no exception, or not a standard one); each door words this itself.
    bool unknown = false;
};

// Errors of the program describe themselves; cancellation is "cancelled"; file system failures by the
// site; running out of memory and other standard exceptions by what(); anything else is unknown.
FailureDescription describeFailure(const std::exception_ptr& failure, const FailureSite& site = {});

// The message a job or an output result keeps for a failure: its text, then the library's reason in
// parentheses when there is one ("output_write_failed (No space left on device)").
std::string failureMessage(const FailureDescription& description);

// A kept failure message in words: the text goes through `wording` (a text key becomes its sentence), and a
// reason in parentheses after a text key stays as the system gave it.
std::string wordedFailure(std::string_view message, const std::function<std::string(std::string_view)>& wording);

}  // namespace mirelo
