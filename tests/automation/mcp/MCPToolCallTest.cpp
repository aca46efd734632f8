// The MCP tools over a fake engine: argument refusals, results, one batch at a time and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "MCPTestServer.h"
#include "mirelo/automation/AutomationMessages.h"

namespace mirelo::automation {
namespace {

using testing::BatchGate;
using testing::FakeEngineScript;
using testing::TestServer;
using testing::fakeEngines;
using testing::isToolError;
using testing::resultText;
using testing::toolCall;

// Both file tools give this one text for every kind of bad argument, so the tests compare it
// whole. Tool errors have the form "code: message".
constexpr std::string_view badArguments =
    "invalid_arguments: Check the tool parameters and supply absolute input paths and an absolute output directory.";

// Only the fields set here differ from the defaults. The parsed id is dereferenced unchecked, so
// the literal must remain a valid UUID.
AutomationPreset samplePreset() {
    AutomationPreset preset;
    preset.id = *Uuid::parse("5F1C3A8E-2B7D-4E9A-8C61-0D2F4B6A9E13");
    preset.name = "Web / small";
    preset.selected = true;
    preset.quality = 2;
    return preset;
}

TEST(MCPToolCall, ListPresetsReturnsTheRecordTwiceAndRefusesArguments) {
    FakeEngineScript script;
    script.presets = {samplePreset()};
    TestServer server(fakeEngines(script));
    server.handshake();

    // The expectation comes from the same toJson() the product offers, so this test pins the
    // surrounding object and the two places the record appears in, not the encoding of a preset.
    const std::string expectedText = "{\"presets\":" + toJson(script.presets) + "}";
    // An empty object, an empty array and even a string pass as "no arguments" here, while the
    // file tools refuse the last two. Only an object with a member in it is refused further down.
    for (std::string_view arguments : {"{}", "[]", "\"x\""}) {
        const json::Value reply = server.request(toolCall(1, "list_presets", arguments));
        EXPECT_FALSE(isToolError(reply)) << arguments;
        EXPECT_EQ(resultText(reply), expectedText);
        EXPECT_EQ(reply.at("result").at("structuredContent"), json::parse(expectedText));
        EXPECT_EQ(reply.at("result").at("content").at(0).at("type"), "text");
    }
    // Without any "arguments" member at all.
    EXPECT_EQ(resultText(server.request(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_presets"}})")),
              expectedText);
    // Three calls from the loop and the one without "arguments" make four.
    EXPECT_EQ(script.enginesBuilt, 4) << "one fresh engine per call";

    const json::Value refused = server.request(toolCall(3, "list_presets", R"({"verbose":true})"));
    EXPECT_EQ(refused.at("result"), json::parse(R"({"isError":true,"content":[{"type":"text","text":"invalid_arguments: list_presets takes no arguments."}]})"));
    // Still four: the refusal came before an engine was built.
    EXPECT_EQ(script.enginesBuilt, 4);

    script.presetsFailure = [] { throw issues::presetLoadError(); };
    EXPECT_EQ(resultText(server.request(toolCall(4, "list_presets", "{}"))),
              "preset_load_error: Mirelo could not read the saved presets.");
    // An exception that is not an issue has no code of its own, so the tool supplies
    // preset_load_error and takes the message from what().
    script.presetsFailure = [] { throw std::runtime_error("disk on fire"); };
    const json::Value failed = server.request(toolCall(5, "list_presets", "{}"));
    EXPECT_TRUE(isToolError(failed));
    EXPECT_EQ(resultText(failed), "preset_load_error: disk on fire");
    EXPECT_FALSE(failed.at("result").contains("structuredContent"));
}

// Every refused call must be stopped by the argument check alone, which the engine count of zero
// proves. The last call then shows where that check ends and the engine's own judgement begins.
TEST(MCPToolCall, FileToolsRefuseArgumentsBeforeTheEngineSeesThem) {
    FakeEngineScript script;
    TestServer server(fakeEngines(script));
    server.handshake();
    // The cases run from values that are not an object, through missing members, wrong types and
    // relative or empty paths, to unknown names and values. One relative path spoils a whole list,
    // names and formats are case-sensitive ("Format", "PNG"), and dryRun is refused even as null,
    // so it is the name that is not accepted.
    const std::vector<std::string> refused = {
        R"(null)",
        R"([])",
        R"("inputs")",
        R"({"outputDirectory":"/out"})",
        R"({"inputs":["/a.png"]})",
        R"({"inputs":"/a.png","outputDirectory":"/out"})",
        R"({"inputs":[3],"outputDirectory":"/out"})",
        R"({"inputs":["/a.png"],"outputDirectory":"out"})",
        R"({"inputs":["/a.png"],"outputDirectory":""})",
        R"({"inputs":["/a.png","b.png"],"outputDirectory":"/out"})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","dryRun":true})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","dryRun":null})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","Format":"png"})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","format":"gif"})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","format":"PNG"})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","quality":"3"})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","quality":2.5})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","presetID":"not-a-uuid"})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","filenameMode":"sequence"})",
        R"({"inputs":["/a.png"],"outputDirectory":"/out","allowUpscale":"yes"})",
    };
    // Each call gets its own id so a reply can be matched to it: 20 argument texts for two tools
    // use the ids 10 to 49.
    std::int64_t id = 10;
    for (const std::string& arguments : refused) {
        for (std::string_view tool : {"process_files", "preview_files"}) {
            const json::Value reply = server.request(toolCall(id, tool, arguments));
            EXPECT_EQ(reply.at("id"), id);
            EXPECT_TRUE(isToolError(reply)) << tool << " " << arguments;
            EXPECT_EQ(resultText(reply), badArguments) << tool << " " << arguments;
            ++id;
        }
    }
    EXPECT_EQ(script.enginesBuilt, 0);

    // Ranges and counts are the engine's to judge, so these reach it; null stands for absent.
    const json::Value accepted = server.request(toolCall(
        1, "preview_files", R"({"inputs":[],"outputDirectory":"/out","quality":9,"width":0,"format":null})"));
    EXPECT_FALSE(isToolError(accepted));
    // Fatal, because the lines below index the first request. A count of one also shows that none
    // of the refused calls reached the engine.
    ASSERT_EQ(script.requests.size(), 1u);
    // The 9 arrives unchanged, neither clamped nor refused on the way.
    EXPECT_EQ(script.requests[0].quality, 9);
    EXPECT_FALSE(script.requests[0].format.has_value());
    // The request type has a dryRun field, but the tool leaves it unset for the engine.
    EXPECT_FALSE(script.requests[0].dryRun.has_value());
}

TEST(MCPToolCall, FileToolResultsCarryTheRecordAndEngineIssues) {
    FakeEngineScript script;
    // Reports the first input as failed without throwing, which is how a batch that ran but did
    // not complete looks to the server.
    script.process = [](const AutomationRequest& request) {
        AutomationReport report;
        AutomationReport::File file;
        file.inputPath = request.inputs.at(0);
        file.status = AutomationReport::File::Status::failed;
        file.issue = AutomationIssue("processing_failed", "Broken file.");
        report.files.push_back(file);
        return report;
    };
    TestServer server(fakeEngines(script));
    server.handshake();

    // An incomplete batch is an ordinary result.
    const json::Value report = server.request(toolCall(1, "process_files", R"({"inputs":["/in/a.png"],"outputDirectory":"/out"})"));
    EXPECT_FALSE(isToolError(report));
    // The fake reads nothing but inputs, so a request with that one field produces the same report
    // as the call over the pipe.
    AutomationRequest sent;
    sent.inputs = {"/in/a.png"};
    const std::string expected = toJson(script.process(sent));
    EXPECT_EQ(resultText(report), expected);
    EXPECT_EQ(report.at("result").at("structuredContent"), json::parse(expected));
    // One failed file makes success false inside the record, while the call itself is not a tool
    // error. A client has to look at both.
    EXPECT_EQ(report.at("result").at("structuredContent").at("success"), false);

    // A thrown issue keeps its own code, here preset_not_found, where the plain exception below is
    // given processing_failed.
    script.preview = [](const AutomationRequest&) -> AutomationPlan { throw issues::presetNotFound(); };
    EXPECT_EQ(resultText(server.request(toolCall(2, "preview_files", R"({"inputs":["/a"],"outputDirectory":"/o"})"))),
              "preset_not_found: The selected Mirelo preset was not found.");
    script.preview = [](const AutomationRequest&) -> AutomationPlan { throw std::runtime_error("out of memory"); };
    EXPECT_EQ(resultText(server.request(toolCall(3, "preview_files", R"({"inputs":["/a"],"outputDirectory":"/o"})"))),
              "processing_failed: out of memory");
    // A record that cannot be encoded (a scale that is not finite cannot be written) is a tool issue too.
    script.preview = [](const AutomationRequest&) {
        // The preview itself succeeds; the infinite scale makes trouble only when the result is
        // turned into JSON, after the engine has returned.
        AutomationPlan plan;
        plan.outputs.resize(1);
        plan.outputs[0].resize.value = std::numeric_limits<double>::infinity();
        return plan;
    };
    const json::Value unencodable = server.request(toolCall(4, "preview_files", R"({"inputs":["/a"],"outputDirectory":"/o"})"));
    EXPECT_TRUE(isToolError(unencodable));
    // rfind() from position 0 matches only at the start, so the code is pinned and the encoder's
    // wording is left open.
    EXPECT_EQ(resultText(unencodable).rfind("processing_failed: ", 0), 0u);
}

TEST(MCPToolCall, OneBatchAtATimeWhileOtherRequestsAreAnswered) {
    FakeEngineScript script;
    script.gate = std::make_shared<BatchGate>();
    TestServer server(fakeEngines(script));
    server.handshake();

    // Sent without reading a reply: the gate holds this call until release(), so request() would
    // wait in vain.
    server.send(toolCall(1, "process_files", R"({"inputs":["/in/a.png"],"outputDirectory":"/out"})"));
    // From here on the batch is known to be inside the engine, so the calls below really compete
    // with a running one.
    script.gate->waitUntilEntered();
    for (std::string_view tool : {"process_files", "preview_files"}) {
        // A preview is turned away as well, although it writes no report and never touches the
        // gate: both file tools share the one place.
        const json::Value second = server.request(toolCall(2, tool, R"({"inputs":["/in/b.png"],"outputDirectory":"/out"})"));
        EXPECT_EQ(second.at("id"), 2);
        EXPECT_EQ(second.at("result"),
                  json::parse(R"({"isError":true,"content":[{"type":"text","text":"batch_in_progress: Wait for the current batch before starting another."}]})"));
    }
    // request() takes the next line as its reply, so the matching id also shows that the held call
    // has not answered in between.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":3,"method":"ping"})").at("id"), 3);
    EXPECT_FALSE(isToolError(server.request(toolCall(4, "list_presets", "{}"))));
    // A refusal of arguments still comes first.
    EXPECT_EQ(resultText(server.request(toolCall(5, "process_files", R"({"inputs":["rel"],"outputDirectory":"/out"})"))),
              badArguments);

    // Now hold() returns false, the fake builds its report and the reply to call 1 is the next
    // line on the pipe.
    script.gate->release();
    const json::Value first = server.reply();
    EXPECT_EQ(first.at("id"), 1);
    EXPECT_FALSE(isToolError(first));
    EXPECT_EQ(first.at("result").at("structuredContent").at("files").at(0).at("inputPath"), "/in/a.png");
}

// Sends the call until the server takes it: the old batch's work stays recorded until its thread ends.
json::Value callOnceAccepted(TestServer& server, std::int64_t id, std::string_view tool, std::string_view arguments) {
    // 2000 attempts with 5 ms between them allow the old batch at least ten seconds to wind down.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        json::Value reply = server.request(toolCall(id, tool, arguments));
        // Only batch_in_progress is worth another attempt. Any other outcome, including a
        // different tool error, goes back to the caller to judge.
        if (!isToolError(reply) || resultText(reply).rfind("batch_in_progress", 0) != 0) return reply;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the cancelled batch never ended";
    return json::Value();
}

// The gate is never opened, so the batch can leave it only through cancellation. The test first
// sends notifications that must have no effect, then the one that fits, and finally checks that id
// 41 was never answered.
TEST(MCPToolCall, CancelledNotificationEndsTheBatchWithoutAReply) {
    FakeEngineScript script;
    script.gate = std::make_shared<BatchGate>();
    TestServer server(fakeEngines(script));
    server.handshake();
    server.send(toolCall(41, "process_files", R"({"inputs":["/in/a.png"],"outputDirectory":"/out"})"));
    script.gate->waitUntilEntered();

    // Ids of the other kind, other ids and malformed notifications cancel nothing.
    server.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"41"}})");
    server.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":42}})");
    server.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})");
    server.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled"})");
    // Notifications give no sign of having been read. An answer to a ping sent after them shows
    // that the server has got past all four.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").at("id"), 1);
    // The 17 characters are the length of "batch_in_progress"; the refusal means call 41 still
    // holds its place.
    EXPECT_EQ(resultText(server.request(toolCall(2, "process_files", R"({"inputs":["/b"],"outputDirectory":"/o"})"))).substr(0, 17),
              "batch_in_progress");

    // 41.0 has to match the id 41 although it is written differently: numbers compare by value,
    // whereas the string "41" above did not match.
    server.send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":41.0,"reason":"user"}})");
    // hold() sets finished after sawCancellation under the same lock, so once this wait succeeds
    // the flag below has its final value.
    script.gate->waitUntilFinished();
    EXPECT_TRUE(script.gate->sawCancellation);

    // The gate stays shut for the next batch too, so it must be released to answer.
    script.gate = nullptr;
    // The gate reports finished before the fake throws its CancellationError, so the server may
    // still count the old batch as running for a moment. A single call could therefore be refused,
    // and the helper repeats it.
    const json::Value next = callOnceAccepted(server, 3, "process_files", R"({"inputs":["/in/c.png"],"outputDirectory":"/out"})");
    EXPECT_EQ(next.at("id"), 3);
    EXPECT_FALSE(isToolError(next));

    // With its input closed the server ends and closes its output, which lets remainingLines()
    // stop at the end of the stream. Left open, it would run into the poll timeout and record a
    // failure.
    server.closeInput();
    for (const std::string& line : server.remainingLines())
        EXPECT_NE(json::parse(line).at("id"), 41) << "the cancelled call was answered: " << line;
}

// Nobody opens the gate here, so the end of input alone must cancel the batch. If it did not,
// join() would never return.
TEST(MCPToolCall, EndOfInputCancelsTheBatchAndWaitsForIt) {
    FakeEngineScript script;
    script.gate = std::make_shared<BatchGate>();
    TestServer server(fakeEngines(script));
    server.handshake();
    server.send(toolCall(7, "process_files", R"({"inputs":["/in/a.png"],"outputDirectory":"/out"})"));
    script.gate->waitUntilEntered();
    // A half line at the end is discarded without a reply.
    server.sendBytes(R"({"jsonrpc":"2.0","id":8,"method":"pi)");
    // Must come before join(), since serve() would otherwise keep waiting for the rest of the half
    // line.
    server.closeInput();
    server.join();
    EXPECT_TRUE(server.ended());
    {
        std::lock_guard guard(script.gate->lock);
        // hold() sets this before the cancelled call unwinds, so finding it false after join()
        // would mean that the batch was left behind.
        EXPECT_TRUE(script.gate->finished) << "serve() returned before the batch wound down";
        EXPECT_TRUE(script.gate->sawCancellation);
    }
    // Neither the cancelled call 7 nor the cut-off ping 8 gets a reply. The handshake reply was
    // already read, so nothing at all may be left.
    EXPECT_TRUE(server.remainingLines().empty());
}

}  // namespace
}  // namespace mirelo::automation
