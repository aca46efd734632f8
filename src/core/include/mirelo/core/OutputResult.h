// The outcome of one output of one source file, and its stored form.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mirelo/core/Format.h"
#include "mirelo/core/JsonFwd.h"
#include "mirelo/core/Uuid.h"

namespace mirelo {

// Plain value records for what became of one output: the inner one describes the file, the outer
// one adds identity, status and an error text. Both compare member by member and convert to and
// from JSON, with the status stored through its raw text.
struct ProcessedOutput {
    // The committed file; absent when the output was skipped. Stored as a file URL string.
    std::optional<std::filesystem::path> url;
    ImageFormat format = ImageFormat::jpeg;
    std::int64_t bytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool keptOriginalSize = false;
    bool skipped = false;

    bool operator==(const ProcessedOutput&) const = default;

    void encode(json::Writer& writer) const;
    static ProcessedOutput decode(const json::Value& value);
};

struct OutputResult {
    enum class Status { processing, completed, skipped, failed, cancelled };

    Uuid id;
    Status status = Status::processing;
    // Independent of status as far as the type goes: nothing here ties a completed status to a
    // present output, or a failed one to an error.
    std::optional<ProcessedOutput> output;
    std::optional<std::string> error;

    // The id takes part, so two results with the same outcome but different ids are unequal.
    bool operator==(const OutputResult&) const = default;

    void encode(json::Writer& writer) const;
    static OutputResult decode(const json::Value& value);
};

// Must be extended by hand with the enum; raising only the count to 6 would fill the last slot
// with processing, the zero value.
inline constexpr std::array<OutputResult::Status, 5> allOutputStatuses{
    OutputResult::Status::processing, OutputResult::Status::completed, OutputResult::Status::skipped,
    OutputResult::Status::failed, OutputResult::Status::cancelled};

std::string_view rawValue(OutputResult::Status status);
// Gives no value for unknown text, which json::asEnum turns into a DecodeError when this is passed
// as its converter.
std::optional<OutputResult::Status> outputStatusFromRaw(std::string_view raw);

std::string toJson(const ProcessedOutput& value);
std::string toJson(const OutputResult& value);

}  // namespace mirelo
