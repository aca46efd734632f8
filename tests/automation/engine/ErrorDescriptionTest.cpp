// Each error kind as a window job, the command line and the MCP server describe it.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <system_error>

#include "mirelo/app/JobProcessing.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/automation/AutomationCLI.h"
#include "mirelo/automation/AutomationMessages.h"
#include "mirelo/automation/FailureText.h"
#include "mirelo/codecs/PDFCompressionError.h"
#include "mirelo/codecs/XMLDocument.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Error.h"
#include "mirelo/core/Json.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/imaging/PNGChunks.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::automation {
namespace {

const std::filesystem::path source = "/in/a.png";

struct Doors {
    std::string job;
    std::string commandLine;
    AutomationIssue tool;
};

// The job row's text, the command line's line for the file, and the MCP server's issue for a failed call.
Doors doorsFor(const std::exception_ptr& failure) {
    return {app::failureText(failure), fileFailureText(failure, source), toolIssueFor(failure, "processing_failed")};
}

// The job row keeps a text key, which the window looks up in the user's language; the command line and the
// MCP server give its English sentence, never the bare code.
TEST(ErrorDescription, CodesReachPeopleAsTheirSentences) {
    struct Case {
        std::exception_ptr failure;
        std::string key;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(ProcessingError::invalidPreset("output_path_conflict")), "output_path_conflict",
         "Two outputs would be written to the same file."},
        {std::make_exception_ptr(ProcessingError::invalidOutput()), "invalid_output",
         "The output could not be verified."},
        {std::make_exception_ptr(CodecError::unsupportedFrames()), "animation_output_required",
         "This animation can only be saved in a format that keeps its frames."},
        {std::make_exception_ptr(PDFCompressionError::invalid()), "pdf_invalid", "The PDF is damaged or not a PDF."},
        {std::make_exception_ptr(PDFCompressionError::unsupported()), "pdf_unsupported", "This PDF is not supported."},
        {std::make_exception_ptr(PDFCompressionError::signedDocument()), "pdf_signed",
         "Signed PDFs are left unchanged."},
        {std::make_exception_ptr(PDFCompressionError::encrypted()), "pdf_encrypted",
         "Encrypted PDFs cannot be processed."},
        // A bookmark that no longer resolves is an unavailable folder; the reason stays in what().
        {std::make_exception_ptr(platform::BookmarkError("truncated bookmark")), "folder_unavailable",
         "The folder is no longer available."},
        // A PDF made through the single-output call fails with the result's code as its preset code.
        {std::make_exception_ptr(ProcessingError::invalidPreset("pdf_invalid")), "pdf_invalid",
         "The PDF is damaged or not a PDF."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Doors doors = doorsFor(c.failure);
        EXPECT_EQ(doors.job, c.key);
        EXPECT_EQ(doors.commandLine, c.sentence);
        EXPECT_EQ(doors.tool, (AutomationIssue{"processing_failed", c.sentence}));
        EXPECT_EQ(AutomationCLI::issueFor(c.failure), doors.tool);
        // An output's result carries the code; the report reads it as the sentence.
        EXPECT_EQ(resultFailureText(c.key), c.sentence);
    }
    EXPECT_EQ(resultFailureText("Encoding failed: libwebp"), "Encoding failed: libwebp");
}

TEST(ErrorDescription, EachKindReadsAlikeAtEveryDoor) {
    struct Case {
        std::exception_ptr failure;
        std::string code;
        std::string text;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(CodecError::invalidInput()), "invalid_input", "Invalid or incomplete image"},
        {std::make_exception_ptr(CodecError::tooLarge(70000, 80000)), "too_large",
         "The image is too large: 70000 \u00D7 80000 pixels."},
        // A malformed SVG reads in libxml2's words everywhere, the job row included.
        {std::make_exception_ptr(XMLError("Opening and ending tag mismatch: svg line 1 and g")), "invalid_xml",
         "Opening and ending tag mismatch: svg line 1 and g"},
        {std::make_exception_ptr(png::ChunkError("truncated chunk")), "invalid_png_chunks", "truncated chunk"},
        {std::make_exception_ptr(json::DecodeError("missing key \"id\"")), "record_unreadable", "missing key \"id\""},
        {std::make_exception_ptr(app::JournalError("another schema")), "journal_unreadable", "another schema"},
        {std::make_exception_ptr(issues::presetNotFound()), "preset_not_found", issues::presetNotFound().message()},
        {std::make_exception_ptr(std::runtime_error("disk full")), "processing_failed", "disk full"},
        {std::make_exception_ptr(std::bad_alloc()), "out_of_memory", std::bad_alloc().what()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describeFailure(c.failure).code, c.code);
        const Doors doors = doorsFor(c.failure);
        EXPECT_EQ(doors.job, c.text);
        EXPECT_EQ(doors.commandLine, c.text);
        EXPECT_EQ(doors.tool.message(), c.text);
        EXPECT_EQ(doors.tool.code(), c.code == "preset_not_found" ? c.code : "processing_failed");
        EXPECT_EQ(AutomationCLI::issueFor(c.failure), doors.tool);
    }
}

// File system failures, cancellation and the unknown read by where they happened: the command line names
// the key in English with the library's reason, the job row the key with the reason (it knows no source
// path, so a failed output folder counts as its source), and a whole call that fails passes the library's
// words on.
TEST(ErrorDescription, SiteDependentKindsShareTheirKey) {
    const std::error_code gone = std::make_error_code(std::errc::no_such_file_or_directory);
    const std::error_code broken = std::make_error_code(std::errc::io_error);
    const std::filesystem::filesystem_error vanished("read", source, gone);
    const std::filesystem::filesystem_error folder("create", "/out/sub", gone);
    const std::system_error write(broken, "write");
    struct Case {
        std::exception_ptr failure;
        Doors expected;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(vanished),
         {"source_unavailable (" + gone.message() + ")",
          englishText("source_unavailable") + " (" + gone.message() + ")",
          {"processing_failed", vanished.what()}}},
        {std::make_exception_ptr(folder),
         {"source_unavailable (" + gone.message() + ")",
          englishText("output_folder_failed") + " (" + gone.message() + ": /out/sub)",
          {"processing_failed", folder.what()}}},
        {std::make_exception_ptr(write),
         {"output_write_failed (" + broken.message() + ")",
          englishText("output_write_failed") + " (" + broken.message() + ")",
          {"processing_failed", write.what()}}},
        {std::make_exception_ptr(CancellationError()), {"cancelled", englishText("cancelled"), issues::cancelled()}},
        {std::make_exception_ptr(42),
         {"processing_failed", "Unknown processing failure", {"processing_failed", "An unknown error occurred."}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Doors doors = doorsFor(cases[i].failure);
        EXPECT_EQ(doors.job, cases[i].expected.job);
        EXPECT_EQ(doors.commandLine, cases[i].expected.commandLine);
        EXPECT_EQ(doors.tool, cases[i].expected.tool);
    }
    EXPECT_EQ(AutomationCLI::issueFor(nullptr), issues::processingFailed("Unknown failure"));
    EXPECT_EQ(AutomationCLI::issueFor(std::make_exception_ptr(42)), issues::processingFailed("Unknown failure"));
}

// An output that a full disk or a read-only volume refused reads, on the command line and in the JSON
// report, as the sentence with the system's reason; other result texts stay as they are.
TEST(ErrorDescription, OutputFailuresKeepTheSystemsReason) {
    for (const int code : {ENOSPC, EROFS}) {
        const std::string reason = std::generic_category().message(code);
        SCOPED_TRACE(reason);
        EXPECT_EQ(resultFailureText("output_write_failed (" + reason + ")"),
                  englishText("output_write_failed") + " (" + reason + ")");
    }
    EXPECT_EQ(resultFailureText("output_write_failed"), englishText("output_write_failed"));
    EXPECT_EQ(resultFailureText("output_path_conflict"), "Two outputs would be written to the same file.");
    EXPECT_EQ(resultFailureText("Opening and ending tag mismatch (line 1)"), "Opening and ending tag mismatch (line 1)");
}

}  // namespace
}  // namespace mirelo::automation
