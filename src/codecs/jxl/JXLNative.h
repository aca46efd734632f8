// Ownership of the buffers the JPEG XL native functions return.
#pragma once

#include "mirl_jxl.h"

#include <cstdint>
#include <memory>

namespace mirelo::jxl {

struct NativeDeleter {
    void operator()(std::uint8_t* buffer) const { mirl_jxl_free(buffer); }
};
using NativeBuffer = std::unique_ptr<std::uint8_t, NativeDeleter>;

}  // namespace mirelo::jxl
