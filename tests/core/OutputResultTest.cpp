// Output results: stored form and its strict reading.
#include "mirelo/core/Json.h"
#include "mirelo/core/OutputResult.h"

#include <gtest/gtest.h>

#include "mirelo/core/Preset.h"

namespace mirelo {
namespace {

// The id contains letters so that the tests can tell the upper-case written form from the
// lower-case form that is also read.
const Uuid someID = Uuid::fromString("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");

TEST(OutputResultTest, RoundTripsEveryCombination) {
    ProcessedOutput written{std::filesystem::path("/tmp/out dir/photo-web.webp"), ImageFormat::webp, 1234, 800, 600,
                            true, false};
    // A skipped output has no URL and zero bytes but keeps its format and size, so the path has to
    // be optional in the stored form.
    ProcessedOutput skipped{std::nullopt, ImageFormat::jpeg, 0, 10, 20, false, true};
    // One result for each of five statuses: completed and skipped carry an output, failed and
    // cancelled carry an error, and processing carries neither.
    std::vector<OutputResult> results{
        {someID, OutputResult::Status::processing, std::nullopt, std::nullopt},
        {someID, OutputResult::Status::completed, written, std::nullopt},
        {someID, OutputResult::Status::skipped, skipped, std::nullopt},
        {someID, OutputResult::Status::failed, std::nullopt, "Invalid or incomplete image"},
        {someID, OutputResult::Status::cancelled, std::nullopt, "cancelled"},
    };
    for (const auto& result : results) EXPECT_EQ(fromJson<OutputResult>(toJson(result)), result) << toJson(result);
}

TEST(OutputResultTest, ExactText) {
    ProcessedOutput written{std::filesystem::path("/tmp/a b.png"), ImageFormat::png, 5, 1, 2, false, false};
    // The path is escaped twice, in order: the file URL turns the space into %20, then the JSON
    // writer puts a backslash before each slash. The unset error leaves no key behind, not even a
    // null.
    EXPECT_EQ(toJson(OutputResult{someID, OutputResult::Status::completed, written, std::nullopt}),
              R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"completed","output":{"url":"file:\/\/\/tmp\/a%20b.png",)"
              R"("format":"png","bytes":5,"width":1,"height":2,"keptOriginalSize":false,"skipped":false}})");
    ProcessedOutput skipped{std::nullopt, ImageFormat::jpeg, 0, 10, 20, false, true};
    EXPECT_EQ(toJson(skipped), R"({"format":"jpeg","bytes":0,"width":10,"height":20,"keptOriginalSize":false,"skipped":true})");
    EXPECT_EQ(toJson(OutputResult{someID, OutputResult::Status::failed, std::nullopt, "x/y"}),
              R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"failed","error":"x\/y"})");
}

TEST(OutputResultTest, LenientWhereAllowed) {
    // The id is in lower case, "output" is null and "extra" is an unknown key holding nested
    // values. All three are accepted, and writing the result again drops the null and the unknown
    // key and restores the upper-case id.
    auto result = fromJson<OutputResult>(
        R"({"id":"0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9","status":"processing","output":null,"extra":{"a":[]}})");
    EXPECT_EQ(result.id, someID);
    EXPECT_FALSE(result.output);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(toJson(result), R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"processing"})");
    auto skipped = fromJson<ProcessedOutput>(
        R"({"url":null,"format":"gif","bytes":0,"width":1,"height":1,"keptOriginalSize":true,"skipped":true})");
    EXPECT_FALSE(skipped.url);
}

class OutputResultStrictTest : public ::testing::TestWithParam<const char*> {};

// Bad status names, formats and URLs must surface as DecodeError too, so a caller needs only one
// handler for an unreadable record.
TEST_P(OutputResultStrictTest, Fails) { EXPECT_THROW(fromJson<OutputResult>(GetParam()), json::DecodeError); }

// Each row breaks one rule: a required key missing, a status in the wrong case, "jpg" instead of
// "jpeg", a fractional byte count, a relative path as URL, or an array where the output object
// belongs. The last rows are an unclosed object, a bare null and empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputResultStrictTest,
    ::testing::Values(
        R"({"status":"completed"})", R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9"})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"partial"})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"Completed"})",
        R"({"id":"0A1B2C3D","status":"completed"})", R"({"id":7,"status":"completed"})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"failed","error":5})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"completed","output":{"format":"png","bytes":1,"width":1,"height":1,"skipped":false}})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"completed","output":{"format":"jpg","bytes":1,"width":1,"height":1,"keptOriginalSize":false,"skipped":false}})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"completed","output":{"format":"png","bytes":1.5,"width":1,"height":1,"keptOriginalSize":false,"skipped":false}})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"completed","output":{"url":"relative/x.png","format":"png","bytes":1,"width":1,"height":1,"keptOriginalSize":false,"skipped":false}})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"completed","output":[]})",
        R"({"id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","status":"completed")", "null", ""));

TEST(OutputResultTest, StatusRawValues) {
    // Going through the list of statuses catches one whose written name is not read back, as long
    // as it has been added to allOutputStatuses.
    for (auto status : allOutputStatuses) EXPECT_EQ(outputStatusFromRaw(rawValue(status)), status);
    EXPECT_EQ(outputStatusFromRaw("partial"), std::nullopt);
}

}  // namespace
}  // namespace mirelo
