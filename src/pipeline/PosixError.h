// The POSIX-domain error the pipeline throws for file calls.
#pragma once

#include <system_error>

namespace mirelo::pipeline {

// An error in the POSIX domain with errno as its code and no further information.
inline std::system_error posixError(int code) { return std::system_error(code, std::generic_category()); }

}  // namespace mirelo::pipeline
