// The failure type of preset checking, of the preset document and of the pipeline's own checks.
#pragma once

#include <string>

#include "mirelo/platform/Error.h"

namespace mirelo {

class ProcessingError : public Error {
public:
    enum class Kind { invalidPreset, folderUnavailable, invalidOutput };

    static ProcessingError invalidPreset(std::string code) { return {Kind::invalidPreset, std::move(code)}; }
    static ProcessingError folderUnavailable() { return {Kind::folderUnavailable, "folder_unavailable"}; }
    static ProcessingError invalidOutput() { return {Kind::invalidOutput, "invalid_output"}; }

    Kind kind() const { return kind_; }
    // code(), for example "output_path_conflict" or "folder_unavailable", is also the text key, and the
    // text carried in results is the code itself.

    bool operator==(const ProcessingError& other) const { return kind_ == other.kind_ && code() == other.code(); }

private:
    ProcessingError(Kind kind, const std::string& code) : Error(code, code), kind_(kind) {}
    Kind kind_;
};

}  // namespace mirelo
