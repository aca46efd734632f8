// Each file's line as soon as it ends, and the progress line redrawn in place on a terminal.
#include "cli/LiveOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "cli/Console.h"

namespace mirelo::automation::cli {
namespace {

// Carriage return, then erase to the end of the line.
constexpr std::string_view eraseLine = "\r\x1b[K";
constexpr std::size_t fallbackColumns = 80;

std::size_t terminalColumns(int fd) {
    winsize size{};
    // A descriptor that is no terminal fails the call, and some terminals report a width of 0;
    // both get the fallback.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return fallbackColumns;
}

// What the entry's outputs saved against its input; 0 for an entry that wrote nothing.
std::int64_t savedBytes(const AutomationReport::File& entry) {
    if (entry.status != AutomationReport::File::Status::completed || !entry.inputBytes) return 0;
    std::int64_t written = 0;
    if (entry.outputs) {
        for (const auto& output : *entry.outputs) written += output.bytes.value_or(0);
    } else if (entry.outputBytes) {
        written = *entry.outputBytes;
    } else {
        return 0;
    }
    // Negative when the outputs are larger: 1000 bytes in and outputs of 300 and 900 give -200.
    return *entry.inputBytes - written;
}

}  // namespace

// Always three tab-separated fields: status, input path, then the output path or, without one, the
// issue's message. The last is empty if there is neither, but its tab stays.
std::string entryLine(const AutomationReport::File& entry) {
    std::string line(rawValue(entry.status));
    line += '\t';
    line += entry.inputPath;
    line += '\t';
    if (entry.outputPath) {
        line += *entry.outputPath;
    } else if (entry.issue) {
        line += entry.issue->message();
    }
    line += '\n';
    return line;
}

std::string trailerLines(const AutomationReport& report) {
    std::string text;
    if (report.unreadableItems > 0) text += "Unreadable items: " + std::to_string(report.unreadableItems) + "\n";
    if (report.issue) text += report.issue->readableText() + "\n";
    return text;
}

// Decimal units: 1234567 becomes 1234.567 kB, then 1.234567 MB, printed as "1.2 MB".
std::string byteCountText(std::int64_t bytes) {
    const bool negative = bytes < 0;
    // Converted before the sign is flipped, because the lowest 64-bit value has no positive
    // counterpart.
    const double size = negative ? -static_cast<double>(bytes) : static_cast<double>(bytes);
    char text[32];
    if (size < 1000) {
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(size));
    } else {
        static constexpr const char* units[] = {"kB", "MB", "GB", "TB"};
        double value = size / 1000;
        std::size_t unit = 0;
        // TB is the last unit, so larger sizes stay in it with a growing number.
        while (value >= 999.95 && unit + 1 < std::size(units)) {
            value /= 1000;
            ++unit;
        }
        // From 99.95 the decimal is dropped, as it would round to "100.0": 99.96 kB prints as "100
        // kB".
        std::snprintf(text, sizeof text, value < 99.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    }
    return (negative ? "-" : "") + std::string(text);
}

std::string progressText(std::size_t done, std::size_t total, std::int64_t saved, const std::string& current) {
    std::string text = std::to_string(done) + " of " + std::to_string(total) + " files done, " +
                       byteCountText(saved) + " saved";
    if (!current.empty()) text += " \u00b7 " + current;
    return text;
}

std::string fitToColumns(const std::string& text, std::size_t columns) {
    // There is no room even for the ellipsis, and columns - 1 below would wrap around.
    if (columns == 0) return {};
    std::size_t characters = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte letter
    // counts once.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (characters <= columns) return text;
    // Keep columns - 1 characters, then the ellipsis.
    std::string kept;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // Only a lead byte can stop the copy, so no character is split. With "abcdef" and 4
        // columns, "abc" is kept, "d" is the fourth lead and breaks, and the ellipsis fills the
        // fourth place.
        if (lead && ++count > columns - 1) break;
        kept += text[i];
    }
    return kept + "\u2026";
}

LiveOutput::LiveOutput(const ConsoleStreams& streams, bool printLines, bool showProgress)
    : streams_(streams), printLines_(printLines), showProgress_(showProgress) {}

// Removes a progress line still showing; after an explicit finish() nothing is left to erase.
LiveOutput::~LiveOutput() { finish(); }

bool LiveOutput::errorIsTerminal(const ConsoleStreams& streams) { return ::isatty(streams.err) == 1; }

// The callbacks hold this object's address, so it must outlive the run they are given to.
LocalAutomation::Progress LiveOutput::progress() {
    LocalAutomation::Progress progress;
    progress.planned = [this](std::size_t total) {
        total_ = total;
        draw();
    };
    progress.fileStarted = [this](const std::filesystem::path& file) {
        current_ = file.filename().string();
        draw();
    };
    progress.entryAdded = [this](const AutomationReport::File& entry) { entryAdded(entry); };
    return progress;
}

void LiveOutput::entryAdded(const AutomationReport::File& entry) {
    ++done_;
    saved_ += savedBytes(entry);
    current_.clear();
    if (printLines_ && !writeFailed_) {
        // Output and progress may share one terminal, so the progress line goes first and draw()
        // puts it back below the new line.
        erase();
        // After one failed write no further lines are tried, while counting and progress continue.
        writeFailed_ = !writeAll(streams_.out, entryLine(entry));
    }
    draw();
}

void LiveOutput::draw() {
    if (!showProgress_) return;
    // One column is left free: a full-width line could move the cursor to the next row, where the
    // carriage return would no longer reach the old text.
    const std::string line = fitToColumns(progressText(done_, total_, saved_, current_), terminalColumns(streams_.err) - 1);
    writeAll(streams_.err, std::string(eraseLine) + line);
    drawn_ = true;
}

void LiveOutput::erase() {
    // Escape codes are sent only after something was drawn, so a stream without progress never
    // receives them.
    if (!drawn_) return;
    writeAll(streams_.err, eraseLine);
    drawn_ = false;
}

void LiveOutput::finish() { erase(); }

}  // namespace mirelo::automation::cli
