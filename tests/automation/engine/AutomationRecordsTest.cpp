// The automation records' JSON: key order, absent optionals, the success rule and strict decoding.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mirelo/automation/AutomationPlan.h"
#include "mirelo/automation/AutomationPreset.h"
#include "mirelo/automation/AutomationReport.h"
#include "mirelo/automation/AutomationRequest.h"
#include "mirelo/core/Json.h"

namespace mirelo::automation {
namespace {

using Status = AutomationReport::File::Status;

// Pins the JSON form of the records that automation exchanges with other programs: reports, plans
// and presets on the way out, requests on the way in. The writing tests fill a record and compare
// the text exactly, so key order, escaped slashes and left-out optionals are all part of the
// contract. A further test parses the text with a separate JSON library to show that names with
// broken encoding remain readable. The decoding test gives one request that must pass and many
// that must throw. This helper makes a file entry with just the two values that are always
// written.
AutomationReport::File entry(Status status, std::string path = "/in/a.png") {
    AutomationReport::File file;
    file.inputPath = std::move(path);
    file.status = status;
    return file;
}

TEST(AutomationReport, SuccessFollowsIssueUnreadableEmptinessAndStatuses) {
    struct Case {
        std::vector<Status> statuses;
        std::int64_t unreadable;
        bool issue;
        bool success;
    };
    // A report succeeds when it has files, each completed or skipped, with nothing unreadable and
    // no issue. An empty report therefore fails, while one in which every file was skipped
    // succeeds.
    const std::vector<Case> cases{
        {{}, 0, false, false},
        {{Status::skipped, Status::skipped}, 0, false, true},
        {{Status::completed, Status::skipped}, 0, false, true},
        {{Status::completed}, 1, false, false},
        {{Status::completed}, 0, true, false},
        {{Status::completed, Status::failed}, 0, false, false},
        {{Status::cancelled}, 0, false, false},
        {{Status::blocked}, 0, false, false},
    };
    for (const auto& c : cases) {
        AutomationReport report;
        for (const auto status : c.statuses) report.files.push_back(entry(status));
        report.unreadableItems = c.unreadable;
        if (c.issue) report.issue = AutomationIssue("x", "y");
        EXPECT_EQ(report.succeeded(), c.success);
        // The closing brace in the search text also checks that success is the last key.
        EXPECT_NE(toJson(report).find(c.success ? "\"success\":true}" : "\"success\":false}"), std::string::npos);
    }
}

TEST(AutomationReport, WritesKeysInOrderAndLeavesAbsentOptionalsOut) {
    // A report without files still writes its empty list and the zero count; only absent optionals
    // disappear.
    AutomationReport carrier;
    carrier.issue = AutomationIssue("cancelled", "The batch was cancelled.");
    EXPECT_EQ(toJson(carrier),
              R"({"schemaVersion":1,"files":[],"unreadableItems":0,"issue":{"code":"cancelled","message":"The batch was cancelled."},"success":false})");

    AutomationReport report;
    report.files.push_back(entry(Status::cancelled));
    // The values follow the order of the members: input path, status, input bytes, output path,
    // output bytes, format, issue and outputs. The second output has neither size nor format, so
    // only its path is written.
    AutomationReport::File full{"/in/b.png", Status::completed, 10, "/out/b.webp", 4, ImageFormat::webp,
                                AutomationIssue("processing_failed", "m"),
                                std::vector<AutomationReport::File::Output>{{"/out/b.webp", 4, ImageFormat::webp},
                                                                            {"/out/c", std::nullopt, std::nullopt}}};
    report.files.push_back(full);
    AutomationReport::File noOutputs = entry(Status::failed, "/in/c.png");
    // An empty list differs from an absent one: it is written as "outputs":[], while the first
    // entry has no such key.
    noOutputs.outputs = std::vector<AutomationReport::File::Output>{};
    report.files.push_back(noOutputs);
    EXPECT_EQ(toJson(report),
              R"({"schemaVersion":1,"files":[{"inputPath":"\/in\/a.png","status":"cancelled"},)"
              R"({"inputPath":"\/in\/b.png","status":"completed","inputBytes":10,"outputPath":"\/out\/b.webp","outputBytes":4,"format":"webp",)"
              R"("issue":{"code":"processing_failed","message":"m"},"outputs":[{"path":"\/out\/b.webp","bytes":4,"format":"webp"},{"path":"\/out\/c"}]},)"
              R"({"inputPath":"\/in\/c.png","status":"failed","outputs":[]}],"unreadableItems":0,"success":false})");
}

TEST(AutomationPlan, WritesEveryKeyInOrder) {
    AutomationPlan plan;
    plan.files.push_back({"/in/a.pdf", "/out/x", {"pdf"}});
    // Rejected inputs use the report's file record, so the same rule for absent optionals applies
    // to them.
    plan.rejectedInputs.push_back(entry(Status::skipped));
    plan.unreadableItems = 2;
    plan.quality = 4;
    plan.allowUpscale = true;
    plan.resizeFit = ResizeFit::inside;
    // The plan's own outputs were not set, yet the key appears with an empty list, unlike the
    // optional one of a report's file.
    EXPECT_EQ(toJson(plan),
              R"({"files":[{"inputPath":"\/in\/a.pdf","outputDirectory":"\/out\/x","formats":["pdf"]}],)"
              R"("rejectedInputs":[{"inputPath":"\/in\/a.png","status":"skipped"}],"unreadableItems":2,"quality":4,)"
              R"("outputs":[],"allowUpscale":true,"resizeFit":"inside"})");
}

// Names outside UTF-8 reach other programs in a form every strict JSON reader takes: U+FFFD for display,
// the exact bytes percent-encoded beside it; a UTF-8 name gets no such field.
TEST(AutomationRecords, NamesOutsideUtf8ReadEverywhereAndKeepTheirBytes) {
    AutomationReport report;
    // The byte E9 is a Latin-1 letter and is not valid UTF-8 where it stands here. The second
    // output spells the same letter correctly as C3 A9 and serves as the counterexample.
    AutomationReport::File file{"/in/caf\xE9 1.png", Status::completed, 10, "/out/caf\xE9 1.webp", 4, ImageFormat::webp,
                                std::nullopt,
                                std::vector<AutomationReport::File::Output>{{"/out/caf\xE9 1.webp", 4, ImageFormat::webp},
                                                                            {"/out/caf\xC3\xA9.jpg", 5, ImageFormat::jpeg}}};
    report.files.push_back(file);
    report.issue = AutomationIssue("watch_storage_error", "Cannot save \xFF");
    AutomationPlan plan;
    plan.files.push_back({"/in/caf\xE9.png", "/out/\xE9t\xE9", {"original"}});

    for (const std::string& text : {toJson(report), toJson(plan)}) {
        SCOPED_TRACE(text);
        const nlohmann::json strict = nlohmann::json::parse(text);  // refuses lone surrogates
        // A lone low surrogate would be escaped with this beginning, and strict readers refuse it.
        EXPECT_EQ(text.find("\\udc"), std::string::npos);
        // The raw byte must not get through either. The valid name does not trip this check, since
        // its bytes are C3 and A9.
        EXPECT_EQ(text.find("\xE9"), std::string::npos);
    }
    const nlohmann::json read = nlohmann::json::parse(toJson(report));
    const nlohmann::json& entry = read["files"][0];
    // EF BF BD is U+FFFD in UTF-8, put in place of the one bad byte.
    EXPECT_EQ(entry["inputPath"], "/in/caf\xEF\xBF\xBD 1.png");
    // Spaces are encoded too, as %20, while slashes and plain letters stay readable. Decoding the
    // percent signs gives back the exact name.
    EXPECT_EQ(entry["inputPathBytes"], "/in/caf%E9%201.png");
    EXPECT_EQ(entry["outputPathBytes"], "/out/caf%E9%201.webp");
    EXPECT_EQ(entry["outputs"][0]["pathBytes"], "/out/caf%E9%201.webp");
    EXPECT_FALSE(entry["outputs"][1].contains("pathBytes"));
    EXPECT_EQ(entry["outputs"][1]["path"], "/out/caf\xC3\xA9.jpg");
    // A message is text for display, so its bad byte is replaced in the same way.
    EXPECT_EQ(read["issue"]["message"], "Cannot save \xEF\xBF\xBD");
    const nlohmann::json planned = nlohmann::json::parse(toJson(plan));
    EXPECT_EQ(planned["files"][0]["outputDirectoryBytes"], "/out/%E9t%E9");
}

TEST(AutomationPreset, ListsAsOneArray) {
    // The empty list of outputs is written out, and the two flags come before the quality.
    AutomationPreset preset{Preset::baseID, "Default", true, true, 3, {}};
    EXPECT_EQ(toJson(std::vector<AutomationPreset>{preset}),
              R"([{"id":"00000000-0000-0000-0000-000000000001","name":"Default","selected":true,"available":true,"quality":3,"outputs":[]}])");
}

TEST(AutomationRequest, DecodesTypesStrictlyAndIgnoresUnknownKeys) {
    // Decoding checks types, not ranges: quality 9 and width 0 pass through unchanged. A null
    // dryRun counts as not requested, and the unknown key "extra" is ignored.
    const auto request = fromJson<AutomationRequest>(
        R"({"inputs":["a","b"],"outputDirectory":"o","format":"webp","quality":9,"presetID":"00000000-0000-0000-0000-000000000001",)"
        R"("dryRun":null,"width":0,"scalePercent":12.5,"filenameMode":"dateTime","customName":"n","extra":1})");
    EXPECT_EQ(request.inputs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(request.format, OutputFormat::webp);
    EXPECT_EQ(request.quality, 9);
    EXPECT_EQ(request.presetID, Preset::baseID);
    EXPECT_FALSE(request.dryRun);
    EXPECT_EQ(request.width, 0);
    EXPECT_EQ(request.scalePercent, 12.5);
    EXPECT_EQ(request.filenameMode, FilenameMode::dateTime);

    // The refusals cover a document that is no object, a missing required key, values of the wrong
    // type, a fraction where a whole number is needed, and a malformed id. Names of formats and
    // filename modes must match exactly, so "WEBP", "jpg" and "Original" fail.
    const std::vector<std::string> refused{
        R"([])",
        R"({"outputDirectory":"o"})",
        R"({"inputs":["a"]})",
        R"({"inputs":"a","outputDirectory":"o"})",
        R"({"inputs":[1],"outputDirectory":"o"})",
        R"({"inputs":["a"],"outputDirectory":"o","format":"WEBP"})",
        R"({"inputs":["a"],"outputDirectory":"o","format":"jpg"})",
        R"({"inputs":["a"],"outputDirectory":"o","quality":"3"})",
        R"({"inputs":["a"],"outputDirectory":"o","quality":2.5})",
        R"({"inputs":["a"],"outputDirectory":"o","presetID":"not-a-uuid"})",
        R"({"inputs":["a"],"outputDirectory":"o","dryRun":"true"})",
        R"({"inputs":["a"],"outputDirectory":"o","filenameMode":"Original"})",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(fromJson<AutomationRequest>(text), json::DecodeError);
    }
    // An empty input list decodes, because only the key is required. A null format is the same as
    // none.
    EXPECT_FALSE(fromJson<AutomationRequest>(R"({"inputs":[],"outputDirectory":"o","format":null})").format);
}

}  // namespace
}  // namespace mirelo::automation
