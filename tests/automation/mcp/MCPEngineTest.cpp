// The MCP file tools over the real in-process engine: preview overrides and a processing run end to end.
#include <gtest/gtest.h>

#include <filesystem>

#include "MCPTestServer.h"
#include "TempDir.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/automation/LocalAutomation.h"

namespace mirelo::automation {
namespace {

using mirelo::testing::TempDir;
using testing::TestServer;
using testing::isToolError;
using testing::resultText;
using testing::toolCall;
namespace fs = std::filesystem;

// An 8×6 RGB PNG.
constexpr std::string_view smallPNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x06\x08\x02\x00"
    "\x00\x00\x71\x67\x48\xac\x00\x00\x00\x63\x49\x44\x41\x54\x78\xda\x0d\xc9\x21\x01\x00\x41\x08\x45\x41\x92\xa0"
    "\x09\xb1\x21\xd0\x9b\xe4\xcb\x97\x02\x4d\x88\x0d\x81\x26\xd1\xdd\xd8\x31\x33\xdc\x38\xc6\x35\x64\x94\xf1\x8c"
    "\x35\xcc\x02\x0f\x4e\x70\x03\x05\x15\xbc\x60\xe3\x8f\xc4\x93\x93\xdc\x44\x49\x25\x2f\xd9\xfc\x43\xb8\x38\xe2"
    "\x0a\x89\x12\x4f\xac\xfe\x68\xbc\x39\xcd\x6d\xd4\x54\xf3\x9a\xed\x3f\x06\x1f\xce\x70\x07\x0d\x35\xbc\x61\x87"
    "\x0f\xcc\x7f\x3e\x71\x8f\xb9\xa0\x71\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    156);

// Each test starts with a temporary tree holding one small PNG, an empty output folder and a
// server that has already completed its handshake. A test turns JSON arguments into a tool call,
// checks the structured reply, and then looks at the disk for what was or was not written. Members
// are initialised in declaration order and depend on it: the paths derive from the root, and the
// engine factory reads the data folder through the fixture. Destruction runs in reverse, so the
// server goes before its folders.
class MCPEngineRun : public ::testing::Test {
protected:
    TempDir root;
    fs::path data = root / "data";
    fs::path input = root.write("in/photo.png", smallPNG);
    fs::path output = root / "out";
    TestServer server{[this] {
        LocalAutomation automation;
        // Puts the output ledger inside the temporary tree, where the processing test reads it
        // back.
        automation.directory = data;
        return makeEngine(automation);
    }};

    // The handshake comes last and is needed, since tool calls are refused until the session is
    // initialized.
    void SetUp() override {
        fs::create_directories(data);
        fs::create_directories(output);
        server.handshake();
    }

    // The extra text is spliced in before the closing brace, so it must be empty or begin with a
    // comma: ,"width":320 adds one more member after outputDirectory. Paths are inserted without
    // JSON escaping, so they must hold no quotes or backslashes.
    std::string arguments(std::string_view extra) const {
        return R"({"inputs":[")" + input.string() + R"("],"outputDirectory":")" + output.string() + "\"" +
               std::string(extra) + "}";
    }
};

TEST_F(MCPEngineRun, PreviewAppliesTheOverridesAndWritesNothing) {
    struct Case {
        std::string extra;
        // Null means the case makes no claim about resizing, and the loop then skips that
        // comparison.
        json::Value resize;
        std::string filenameMode;
        std::string customName;
    };
    // A lone width puts its pixels in value and leaves width null, while a width and height pair
    // fills both fields and leaves value at 100. A custom name selects custom mode, and adding a
    // suffix turns that into customVariables.
    const std::vector<Case> cases = {
        {R"(,"scalePercent":50)", json::parse(R"({"mode":"scale","value":50,"width":null,"height":null})"), "original", ""},
        {R"(,"width":640,"height":480)", json::parse(R"({"mode":"dimensions","value":100,"width":640,"height":480})"),
         "original", ""},
        {R"(,"width":320)", json::parse(R"({"mode":"width","value":320,"width":null,"height":null})"), "original", ""},
        {R"(,"customName":"holiday")", json::Value(), "custom", "holiday"},
        {R"(,"customName":"holiday","suffix":"-web")", json::Value(), "customVariables", "holiday"},
    };
    std::int64_t id = 1;
    for (const Case& c : cases) {
        const json::Value reply = server.request(toolCall(id++, "preview_files", arguments(c.extra)));
        ASSERT_FALSE(isToolError(reply)) << resultText(reply);
        const json::Value& plan = reply.at("result").at("structuredContent");
        // The reply carries the plan twice, as text and as structured content, and both must
        // agree.
        EXPECT_EQ(json::parse(resultText(reply)), plan);
        ASSERT_EQ(plan.at("outputs").size(), 1u);
        const json::Value& rule = plan.at("outputs").at(0);
        if (!c.resize.is_null()) {
            EXPECT_EQ(rule.at("resize"), c.resize) << c.extra;
        }
        EXPECT_EQ(rule.at("filenameMode"), c.filenameMode) << c.extra;
        EXPECT_EQ(rule.at("customName"), c.customName) << c.extra;
        ASSERT_EQ(plan.at("files").size(), 1u);
        EXPECT_EQ(plan.at("files").at(0).at("inputPath"), input.string());
        // No case asks for a format, so the source's own is kept.
        EXPECT_EQ(plan.at("files").at(0).at("formats"), json::parse(R"(["original"])"));
    }
    // Checked once after the loop, this covers all five previews together.
    EXPECT_TRUE(fs::is_empty(output));

    // Limits the schema announces are the engine's, and come back as its own issue.
    const json::Value refused = server.request(toolCall(id++, "preview_files", arguments(R"(,"scalePercent":50,"width":10)")));
    EXPECT_TRUE(isToolError(refused));
    EXPECT_EQ(resultText(refused),
              "invalid_arguments: Supply positive pixel dimensions up to 100000, or use scalePercent on its own.");
}

TEST_F(MCPEngineRun, ProcessFilesWritesTheOutputAndRecordsIt) {
    const json::Value reply = server.request(toolCall(1, "process_files", arguments(R"(,"format":"png")")));
    ASSERT_FALSE(isToolError(reply)) << resultText(reply);
    const json::Value& report = reply.at("result").at("structuredContent");
    EXPECT_EQ(report.at("success"), true) << report.dump();
    ASSERT_EQ(report.at("files").size(), 1u);
    const json::Value& file = report.at("files").at(0);
    EXPECT_EQ(file.at("status"), "completed");
    // The path comes from the report, so the checks below follow the name the engine really chose.
    const fs::path written = file.at("outputPath").get<std::string>();
    EXPECT_EQ(written.parent_path(), output);
    EXPECT_TRUE(fs::is_regular_file(written));
    // A newly loaded ledger shows that the record reached the disk and not just the engine's
    // memory.
    EXPECT_TRUE(app::OutputLedgerStore::inDataDirectory(data).load().isGeneratedOutput(written));
    EXPECT_TRUE(fs::exists(input)) << "the original is kept";
}

}  // namespace
}  // namespace mirelo::automation
