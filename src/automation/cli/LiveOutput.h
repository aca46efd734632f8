// What a processing run shows while it goes: each file's line as it ends, and a progress line on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "mirelo/automation/AutomationCLI.h"
#include "mirelo/automation/LocalAutomation.h"

namespace mirelo::automation::cli {

// One file's tab-separated line: status, input path, then the output path or the message.
std::string entryLine(const AutomationReport::File& entry);
// The lines after the files: the unreadable count and the batch issue, when there are any.
std::string trailerLines(const AutomationReport& report);

// "1.5 MB", "820 kB", "12 bytes", in powers of 1000; a negative count keeps its sign.
std::string byteCountText(std::int64_t bytes);

// The progress line's text: files done of total, bytes saved so far and the file in hand.
std::string progressText(std::size_t done, std::size_t total, std::int64_t saved, const std::string& current);

// Fits the text into `columns` terminal cells (one per character), ending in "…" when it is cut.
std::string fitToColumns(const std::string& text, std::size_t columns);

// Feeds the run's progress to standard output and standard error. Lines go to standard output as soon
// as each file's entry is final (plain mode only); the progress line is drawn on standard error only
// when it is a terminal, redrawn in place, and erased before anything else is written and at the end.
// Used from the run's thread only.
class LiveOutput {
public:
    LiveOutput(const ConsoleStreams& streams, bool printLines, bool showProgress);
    ~LiveOutput();
    LiveOutput(const LiveOutput&) = delete;
    LiveOutput& operator=(const LiveOutput&) = delete;

    // True when standard error is a terminal: the only case that shows progress.
    static bool errorIsTerminal(const ConsoleStreams& streams);

    LocalAutomation::Progress progress();
    // Erases the progress line; called before the run's last lines are written.
    void finish();
    // A line could not be written to standard output; later lines were not tried.
    bool writeFailed() const { return writeFailed_; }

private:
    void entryAdded(const AutomationReport::File& entry);
    void draw();
    void erase();

    ConsoleStreams streams_;
    bool printLines_;
    bool showProgress_;
    bool drawn_ = false;
    bool writeFailed_ = false;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    std::int64_t saved_ = 0;
    std::string current_;
};

}  // namespace mirelo::automation::cli
