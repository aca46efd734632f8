// The names record headers declare their stored form with, without pulling in the JSON library itself.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "mirelo/platform/JsonWriter.h"

namespace mirelo::json {

// The parsed value tree; its readers are in mirelo/core/Json.h, which the implementation files include.
using Value = nlohmann::json;

}  // namespace mirelo::json
