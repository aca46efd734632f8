// A failure of an automation request: a machine-readable code and one English sentence.
#pragma once

#include <string>

#include "mirelo/core/JsonFwd.h"
#include "mirelo/platform/Error.h"

namespace mirelo::automation {

// Thrown by the engine and the command-line parser; the front ends place it in a report or a tool error.
class AutomationIssue : public Error {
public:
    AutomationIssue(std::string code, const std::string& message) : Error(std::move(code), message) {}

    // The sentence: what() and errorDescription() as well.
    const std::string& message() const { return errorDescription(); }

    // What the issue concerns (a path, a preset id, the library's reason), for a person reading the
    // command line's text; never part of the stored form or of a tool's error text.
    const std::string& subject() const { return subject_; }
    AutomationIssue about(std::string subject) const {
        AutomationIssue copy = *this;
        copy.subject_ = std::move(subject);
        return copy;
    }
    // The message, then the subject in parentheses when there is one.
    std::string readableText() const { return subject_.empty() ? message() : message() + " (" + subject_ + ")"; }

    bool operator==(const AutomationIssue& other) const {
        return code() == other.code() && message() == other.message();
    }

    // {"code":…,"message":…}
    void encode(json::Writer& writer) const;

private:
    std::string subject_;
};

}  // namespace mirelo::automation
