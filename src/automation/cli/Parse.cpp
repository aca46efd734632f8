// The options of "process" read into a request.
#include <charconv>

#include "mirelo/automation/AutomationCLI.h"

namespace mirelo::automation::AutomationCLI {
namespace {

// Walks the arguments once from left to right after the leading "process" and fills a request.
// Everything that does not fit leaves through this one throw, whose message is the whole usage
// text and whose code run() turns into exit status 2. A repeated option overwrites its earlier
// value, while inputs add up in the order given.
[[noreturn]] void refuse() { throw AutomationIssue("invalid_arguments", usage()); }

// Decimal digits with an optional sign and nothing else (no spaces), 1 to 5.
std::int64_t qualityValue(const std::string& text) {
    std::int64_t value = 0;
    // from_chars takes "-" but not "+", so a plus is stepped over here: "+3" gives 3, and "+"
    // alone leaves begin == end and is refused.
    const char* begin = text.data() + (text.starts_with("+") ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end || value < 1 || value > 5) refuse();
    return value;
}

}  // namespace

AutomationRequest parse(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front() != "process") refuse();
    AutomationRequest request;
    std::optional<std::string> outputDirectory;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            // Everything behind "--" is an input, even a name such as "-a.pdf" that would be
            // refused before it.
            request.inputs.insert(request.inputs.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  arguments.end());
            break;
        }
        // The output mode is worked out by run() on its own, so the flag is only accepted here.
        if (argument == "--json") continue;
        if (argument == "--dry-run") {
            request.dryRun = true;
            continue;
        }
        if (argument == "--output-dir" || argument == "--format" || argument == "--quality" ||
            argument == "--preset") {
            if (i + 1 >= arguments.size()) refuse();
            // The next argument is taken as the value whatever it looks like, and ++i keeps it
            // from being read again as an option or input.
            const std::string& value = arguments[++i];
            if (argument == "--output-dir") {
                outputDirectory = value;
            } else if (argument == "--format") {
                request.format = outputFormatFromRaw(value);
                if (!request.format) refuse();
            } else if (argument == "--quality") {
                request.quality = qualityValue(value);
            } else {
                request.presetID = Uuid::parse(value);
                if (!request.presetID) refuse();
            }
            continue;
        }
        if (argument.starts_with("-")) refuse();
        request.inputs.push_back(argument);
    }
    if (!outputDirectory || outputDirectory->empty() || request.inputs.empty()) refuse();
    request.outputDirectory = *outputDirectory;
    if (!request.dryRun) request.dryRun = false;
    return request;
}

}  // namespace mirelo::automation::AutomationCLI
