// The three tool descriptors the MCP server announces.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mirelo::automation::mcp {

// The names a file tool's arguments may use, which are the request's field names minus "dryRun".
inline constexpr std::array<std::string_view, 13> fileArgumentNames{
    "inputs", "outputDirectory", "format", "quality", "presetID", "width", "height",
    "scalePercent", "allowUpscale", "suffix", "suffixUsesVariables", "filenameMode", "customName"};

// The JSON array of the descriptors of "process_files", "preview_files" and "list_presets".
const std::string& toolDescriptors();

}  // namespace mirelo::automation::mcp
