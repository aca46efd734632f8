// The answer to a processing run: one entry per input, the scan's unreadable count and the batch issue.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/automation/AutomationIssue.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/JsonFwd.h"

namespace mirelo::automation {

struct AutomationReport {
    struct File {
        enum class Status { completed, skipped, failed, cancelled, blocked };

        struct Output {
            std::string path;
            std::optional<std::int64_t> bytes;
            std::optional<ImageFormat> format;

            bool operator==(const Output&) const = default;
            void encode(json::Writer& writer) const;
        };

        std::string inputPath;
        Status status = Status::completed;
        std::optional<std::int64_t> inputBytes;
        std::optional<std::string> outputPath;
        std::optional<std::int64_t> outputBytes;
        std::optional<ImageFormat> format;
        std::optional<AutomationIssue> issue;
        std::optional<std::vector<Output>> outputs;

        bool operator==(const File&) const = default;
        void encode(json::Writer& writer) const;
    };

    std::int64_t schemaVersion = 1;
    std::vector<File> files;
    std::int64_t unreadableItems = 0;
    std::optional<AutomationIssue> issue;

    bool operator==(const AutomationReport&) const = default;

    // No issue, nothing unreadable, at least one file, and every file completed or skipped.
    bool succeeded() const;

    // Writes the derived "success" last.
    void encode(json::Writer& writer) const;
};

inline constexpr std::array<AutomationReport::File::Status, 5> allFileStatuses{
    AutomationReport::File::Status::completed, AutomationReport::File::Status::skipped,
    AutomationReport::File::Status::failed, AutomationReport::File::Status::cancelled,
    AutomationReport::File::Status::blocked};

std::string_view rawValue(AutomationReport::File::Status status);

std::string toJson(const AutomationReport& report);

}  // namespace mirelo::automation
