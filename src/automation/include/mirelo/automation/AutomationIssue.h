// A failure of an automation request: a machine-readable code and one English sentence.
#pragma once

#include <exception>
#include <string>

#include "mirelo/core/Json.h"

namespace mirelo::automation {

// Thrown by the engine and the command-line parser; the front ends place it in a report or a tool error.
class AutomationIssue : public std::exception {
public:
    AutomationIssue(std::string code, std::string message) : code_(std::move(code)), message_(std::move(message)) {}

    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // What the issue concerns (a path, a preset id, the library's reason), for a person reading the
    // command line's text; never part of the stored form or of a tool's error text.
    const std::string& subject() const { return subject_; }
    AutomationIssue about(std::string subject) const {
        AutomationIssue copy = *this;
        copy.subject_ = std::move(subject);
        return copy;
    }
    // The message, then the subject in parentheses when there is one.
    std::string readableText() const { return subject_.empty() ? message_ : message_ + " (" + subject_ + ")"; }

    bool operator==(const AutomationIssue& other) const {
        return code_ == other.code_ && message_ == other.message_;
    }

    // {"code":…,"message":…}
    void encode(json::Writer& writer) const;

private:
    std::string code_;
    std::string message_;
    std::string subject_;
};

}  // namespace mirelo::automation
