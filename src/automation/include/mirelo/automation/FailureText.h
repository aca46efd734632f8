// How a caught failure reads on the command line and in the MCP server's replies.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "mirelo/automation/AutomationIssue.h"

namespace mirelo::automation {

// The English text of a display text key, for failures that have no fixed automation message of their own.
std::string englishText(std::string_view key);

// The failure as an issue: issues unchanged, cancellation as "cancelled", any other failure with
// `fallback`'s code and describeFailure's text in English (a text key as its sentence); `fallback` itself
// when nothing is known of the failure.
AutomationIssue issueFor(const std::exception_ptr& failure, const AutomationIssue& fallback);
// The MCP server's tool issue: issueFor with `code` and "An unknown error occurred.".
AutomationIssue toolIssueFor(const std::exception_ptr& failure, std::string_view code);

// How the failure of processing `source` reads for a person, or nothing when it is a cancellation: a file
// system failure in the product's words (the source could not be read, the output folder could not be
// made) with the library's words and the path it names in parentheses; otherwise describeFailure's text,
// a text key as its English sentence.
std::string fileFailureText(const std::exception_ptr& failure, const std::filesystem::path& source);
// A result's error text as people read it: a text key (an error code) as its English sentence, any other
// text as it is.
std::string resultFailureText(const std::string& error);

}  // namespace mirelo::automation
