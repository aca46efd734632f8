// The one base of every error the program throws: a stable code and the description a user is shown.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace mirelo {

// Declared here, below core, so that the platform layer's own errors share it with everything above.
class Error : public std::runtime_error {
public:
    // A short machine-readable name of the error kind; it never changes with the wording.
    const std::string& code() const { return code_; }
    // A display text key the application translates, or a finished English sentence.
    const std::string& errorDescription() const { return description_; }

protected:
    Error(std::string code, std::string description, const std::string& what)
        : std::runtime_error(what), code_(std::move(code)), description_(std::move(description)) {}
    Error(std::string code, const std::string& description) : Error(std::move(code), description, description) {}

private:
    std::string code_;
    std::string description_;
};

}  // namespace mirelo
