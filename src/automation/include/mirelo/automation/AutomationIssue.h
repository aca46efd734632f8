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

    bool operator==(const AutomationIssue& other) const {
        return code_ == other.code_ && message_ == other.message_;
    }

    // {"code":…,"message":…}
    void encode(json::Writer& writer) const;

private:
    std::string code_;
    std::string message_;
};

}  // namespace mirelo::automation
