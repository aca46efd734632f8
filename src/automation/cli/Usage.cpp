// The command line's help text.
#include "mirelo/automation/AutomationCLI.h"
#include "mirelo/core/Format.h"

namespace mirelo::automation::AutomationCLI {

// Builds the help text once, on the first call, and hands out a reference that stays valid until
// static objects are destroyed; the same text answers "--help" and serves as the message of
// refused arguments.
const std::string& usage() {
    static const std::string text = [] {
        std::string formats;
        // The names come from the format table, so a format added there shows up here unaided.
        for (const OutputFormat format : allOutputFormats) {
            // The separator goes before every name but the first, leaving no trailing comma.
            if (!formats.empty()) formats += ", ";
            formats += rawValue(format);
        }
        return std::string(
                   "Usage: mirelo process --output-dir <folder> [--format <format>] [--quality <1–5>] "
                   "[--preset <id>] [--dry-run] [--json] -- <input> ...\n"
                   "List saved presets: mirelo presets\n"
                   "Inputs can be files or folders. PDF stays PDF. Format defaults to original and quality to 3 "
                   "(balanced).\n"
                   "Formats: ") +
               formats +
               "\n"
               "Start the local MCP server with: mirelo mcp\n"
               "Exit codes: 0 all files completed or skipped, 1 incomplete batch, 2 invalid command or arguments.";
    }();
    return text;
}

}  // namespace mirelo::automation::AutomationCLI
