// The issue codes and English messages the engine and the command line raise.
#pragma once

#include "mirelo/automation/AutomationIssue.h"

namespace mirelo::automation::issues {

// Builds the issue without throwing it, so the caller can throw it or place it in a report. Four
// other refusals below share this code, so only the message tells them apart.
inline AutomationIssue invalidRequest() {
    return {"invalid_arguments", "Supply 1–256 input paths, an output directory and a quality level from 1 to 5."};
}
inline AutomationIssue presetLoadError() { return {"preset_load_error", "Mirelo could not read the saved presets."}; }
inline AutomationIssue presetNotFound() { return {"preset_not_found", "The selected Mirelo preset was not found."}; }
inline AutomationIssue formatOverride() {
    return {"invalid_arguments", "Choose the saved outputs or override the format of a single-output preset."};
}
// The bound is plain text here; if the accepted range changes, this sentence has to be changed by
// hand.
inline AutomationIssue invalidDimensions() {
    return {"invalid_arguments", "Supply positive pixel dimensions up to 100000, or use scalePercent on its own."};
}
inline AutomationIssue namingMismatch() {
    return {"invalid_arguments", "The requested filenameMode does not use the supplied naming options."};
}
// The description is appended unchanged after the fixed text and its trailing space, so it should
// read as a sentence of its own; an empty one leaves that space at the end.
inline AutomationIssue invalidPreset(const std::string& description) {
    return {"invalid_arguments", "Invalid resize or naming settings, or conflicting preset outputs. " + description};
}
inline AutomationIssue outputNotDirectory() { return {"output_not_directory", "The output path points to a file."}; }
// Shares its code with the failed save below, so a client matching on the code alone cannot tell
// reading from saving.
inline AutomationIssue ledgerUnreadable() { return {"watch_storage_error", "Cannot read Mirelo's output history."}; }
inline AutomationIssue ledgerUnsaved() { return {"watch_storage_error", "Cannot save Mirelo's output history."}; }
inline AutomationIssue inputUnavailable() { return {"input_unavailable", "The input could not be read."}; }
inline AutomationIssue unsupportedInput() {
    return {"unsupported_input", "Unsupported file, package or symbolic link."};
}
inline AutomationIssue noSupportedFiles() { return {"no_supported_files", "No supported images or PDFs were found."}; }
// The message becomes the whole text with nothing added, so it must make sense alone.
inline AutomationIssue processingFailed(const std::string& message) { return {"processing_failed", message}; }
inline AutomationIssue cancelled() { return {"cancelled", "The batch was cancelled."}; }

}  // namespace mirelo::automation::issues
