// The one failure description: which error kind a caught exception is and the text a user is shown.
#include "mirelo/core/Error.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "mirelo/core/Cancellation.h"

namespace mirelo {
namespace {

// Turns a caught exception into a code, a text and an optional detail, then into a single message
// line. describeFailure sorts by exception type and uses the failure site to decide what a file or
// system error means at that step. failureMessage joins text and detail as "text (detail)", and
// wordedFailure takes that form apart again to word the leading key, so the two must agree on the
// format.
FailureDescription known(std::string code, std::string text, std::string detail = {}) {
    FailureDescription description;
    description.code = std::move(code);
    description.text = std::move(text);
    description.detail = std::move(detail);
    return description;
}

FailureDescription fileFailure(const std::filesystem::filesystem_error& error, const FailureSite& site) {
    const std::string reason = error.code().message();
    // A command reports the exception's own text, an output step is a write failure whatever the
    // path, and a source step goes on to compare paths.
    switch (site.step) {
        case FailureSite::Step::command: return known("file_system_error", error.what());
        case FailureSite::Step::output: return known("output_write_failed", "output_write_failed", reason);
        case FailureSite::Step::source: break;
    }
    // With no source path to compare against, the error is attributed to the source.
    if (site.source.empty() || error.path1() == site.source)
        return known("source_unavailable", "source_unavailable", reason);
    // The only other paths the processing core touches before its outputs are the output folders.
    return known("output_folder_failed", "output_folder_failed", reason + ": " + error.path1().string());
}

FailureDescription systemFailure(const std::system_error& error, const FailureSite& site) {
    if (site.step == FailureSite::Step::command) return known("system_error", error.what());
    return known("output_write_failed", "output_write_failed", error.code().message());
}

}  // namespace

FailureDescription describeFailure(const std::exception_ptr& failure, const FailureSite& site) {
    // Rethrowing lets the handlers pick by type. Their order matters: filesystem_error derives
    // from system_error, and both, like bad_alloc, derive from std::exception, so the narrower
    // types must be caught first.
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const CancellationError& error) {
        FailureDescription description = known(error.code(), error.errorDescription());
        description.cancelled = true;
        return description;
    } catch (const Error& error) {
        return known(error.code(), error.errorDescription());
    } catch (const std::filesystem::filesystem_error& error) {
        return fileFailure(error, site);
    } catch (const std::system_error& error) {
        return systemFailure(error, site);
    } catch (const std::bad_alloc& error) {
        return known("out_of_memory", error.what());
    } catch (const std::exception& error) {
        // The exception's own what() becomes the text here, so it may be a sentence and not a key.
        return known("processing_failed", error.what());
    } catch (...) {}
    // Reached for a null pointer, which is never rethrown, and for thrown objects outside the
    // handled types.
    FailureDescription description = known("unknown_error", "unknown_error");
    description.unknown = true;
    return description;
}

std::string failureMessage(const FailureDescription& description) {
    if (description.detail.empty()) return description.text;
    return description.text + " (" + description.detail + ")";
}

std::string wordedFailure(std::string_view message, const std::function<std::string(std::string_view)>& wording) {
    // Only a text key may lead a reason: an English sentence with parentheses of its own stays whole.
    const std::size_t open = message.find(" (");
    const auto isKeyCharacter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    // "output_write_failed (No space left)" is split, so the key is worded and " (No space left)"
    // appended as it stands. "Encoding failed: x (y)" has capitals and spaces before the bracket,
    // so it goes to wording whole.
    if (open == std::string_view::npos || open == 0 || !message.ends_with(')') ||
        !std::all_of(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(open), isKeyCharacter)) {
        return wording(message);
    }
    return wording(message.substr(0, open)) + std::string(message.substr(open));
}

}  // namespace mirelo
