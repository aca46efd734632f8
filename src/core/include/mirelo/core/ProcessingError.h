// The failure type of preset checking, of the preset document and of the pipeline's own checks.
#pragma once

#include <stdexcept>
#include <string>

namespace mirelo {

class ProcessingError : public std::runtime_error {
public:
    enum class Kind { invalidPreset, folderUnavailable, invalidOutput };

    static ProcessingError invalidPreset(std::string code) { return {Kind::invalidPreset, std::move(code)}; }
    static ProcessingError folderUnavailable() { return {Kind::folderUnavailable, "folder_unavailable"}; }
    static ProcessingError invalidOutput() { return {Kind::invalidOutput, "invalid_output"}; }

    Kind kind() const { return kind_; }
    // The short code, for example "output_path_conflict" or "folder_unavailable"; it is also the text key.
    const std::string& code() const { return code_; }
    // The text carried in results: the code itself.
    std::string errorDescription() const { return code_; }

    bool operator==(const ProcessingError& other) const { return kind_ == other.kind_ && code_ == other.code_; }

private:
    ProcessingError(Kind kind, std::string code) : std::runtime_error(code), kind_(kind), code_(std::move(code)) {}
    Kind kind_;
    std::string code_;
};

}  // namespace mirelo
