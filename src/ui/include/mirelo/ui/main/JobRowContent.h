// What one job's row says: every text, colour role, marker and button, decided from the job record alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/app/ImageJob.h"

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui {

// The text lookups a row needs, so the decision can be made and tested without the preferences store.
struct RowTexts {
    std::function<std::string(std::string_view)> text;
    std::function<std::string(std::string_view)> readableError;
    // The sentence for a count (AppPreferences::countText); none: the key's other form.
    std::function<std::string(std::string_view, long long)> count;

    std::string counted(std::string_view key, long long n) const;
    static RowTexts from(const app::AppPreferences& preferences);
};

enum class Tone { primary, secondary, success, accent };
enum class StatusMarker { smallDot, spinner, checkmark, exclamation, dot };
enum class RowAction { reveal, retry, remove };

struct RowButton {
    std::string icon;
    std::string help;  // tooltip and accessible name
    RowAction action = RowAction::remove;

    bool operator==(const RowButton&) const = default;
};

struct JobRowContent {
    // The name line: the stem may be cut at its end, the extension (with its full stop) never is.
    std::string stem;
    std::string extension;
    std::string tooltip;         // the full path
    std::string accessibleName;  // the file name with its extension
    std::string dimensions;      // "W × H · FORMAT"
    std::optional<std::string> clipboardLine;

    std::string sourceSize;
    std::string sizeLine;
    struct Saving {
        std::string text;
        bool reduced = true;  // success colour; an increase is secondary
        bool operator==(const Saving&) const = default;
    };
    std::optional<Saving> saving;

    std::string statusKey;
    std::string statusText;
    StatusMarker marker = StatusMarker::smallDot;
    Tone statusTone = Tone::secondary;
    std::optional<std::string> keptOriginal;
    std::optional<std::string> error;  // at most two lines, and its own tooltip

    std::optional<RowButton> firstButton;  // absent: a flexible space
    RowButton secondButton;
    std::optional<std::filesystem::path> revealURL;
};

JobRowContent jobRowContent(const app::ImageJob& job, const RowTexts& texts);

// The key of a job's status line.
std::string_view statusKey(const app::ImageJob& job);

// A byte count in decimal units (1 KB = 1,000 bytes), as a file manager writes a file's size.
std::string fileSizeText(std::int64_t bytes, const RowTexts& texts);

// The job list's summary line: "N images · M outputs", the outputs counted from each job's preset.
std::string jobListSummary(std::int64_t jobs, std::int64_t outputs, const RowTexts& texts);

}  // namespace mirelo::ui
