// The command line's control flow: help, version, presets, and the dry or real processing run.
#include <algorithm>
#include <future>

#include "cli/Console.h"
#include "cli/LiveOutput.h"
#include "mirelo/automation/AutomationCLI.h"
#include "mirelo/automation/LocalAutomation.h"
#include "mirelo/automation/TerminationSignals.h"

namespace mirelo::automation::AutomationCLI {
namespace {

using Arguments = std::vector<std::string>;

// "--json" or "--dry-run" before the first "--" (everything after it is an input).
bool wantsJSON(const Arguments& arguments) {
    const auto end = std::find(arguments.begin(), arguments.end(), "--");
    return std::any_of(arguments.begin(), end,
                       [](const std::string& argument) { return argument == "--json" || argument == "--dry-run"; });
}

// The engine works off the main thread, which only waits; its failures come back through the future.
template <class Work>
auto offMainThread(Work work) {
    return std::async(std::launch::async, std::move(work)).get();
}

int listPresets(const ConsoleStreams& streams) {
    try {
        const LocalAutomation engine = LocalAutomation::current();
        cli::writeResult(streams.out, toJson(engine.presets()) + "\n");
        return 0;
    } catch (...) {
        return report(std::current_exception(), true, 1, streams);
    }
}

int processFiles(const AutomationRequest& request, bool json, const ConsoleStreams& streams) {
    CancellationFlag cancellation;
    CancellationFlag giveUp;
    try {
        const SignalCancellation signals(cancellation, giveUp);
        const LocalAutomation engine = LocalAutomation::current();
        if (request.dryRun.value_or(false)) {
            const AutomationPlan plan = offMainThread([&] { return engine.preview(request, cancellation); });
            cli::writeResult(streams.out, toJson(plan) + "\n");
            return 0;
        }
        // Plain mode prints each file's line as it ends; JSON mode answers once, at the end.
        cli::LiveOutput live(streams, !json, cli::LiveOutput::errorIsTerminal(streams));
        const AutomationReport result =
            offMainThread([&] { return engine.process(request, cancellation, live.progress(), &giveUp); });
        live.finish();
        if (live.writeFailed()) throw cli::OutputWriteError();
        cli::writeResult(streams.out, json ? toJson(result) + "\n" : cli::trailerLines(result));
        return result.succeeded() ? 0 : 1;
    } catch (const AutomationIssue& issue) {
        return report(std::current_exception(), json, issue.code() == "invalid_arguments" ? 2 : 1, streams);
    } catch (...) {
        return report(std::current_exception(), json, 1, streams);
    }
}

}  // namespace

int run(const Arguments& arguments, const ConsoleStreams& streams) {
    if (arguments == Arguments{"--help"} || arguments == Arguments{"process", "--help"})
        return cli::writeAll(streams.out, usage() + "\n") ? 0 : 1;
    if (arguments == Arguments{"--version"}) return cli::writeAll(streams.out, std::string(version) + "\n") ? 0 : 1;
    if (arguments == Arguments{"presets"} || arguments == Arguments{"presets", "--json"}) return listPresets(streams);

    const bool json = wantsJSON(arguments);
    AutomationRequest request;
    try {
        request = parse(arguments);
    } catch (...) {
        return report(std::current_exception(), json, 2, streams);
    }
    return processFiles(request, json, streams);
}

}  // namespace mirelo::automation::AutomationCLI
