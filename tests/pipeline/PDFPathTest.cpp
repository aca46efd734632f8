// processAll over PDF sources: one output named after the source, the digest checks, and no naming checks.
#include "PipelineFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

#if __has_include("mirelo/codecs/PDFCodec.h")
#include "mirelo/codecs/PDFCodec.h"

namespace mirelo {
namespace {

using namespace pipelinetest;
using Status = OutputResult::Status;
using testing::TempDir;

// A one-page PDF with a correct cross-reference table.
std::string onePagePDF(int width, int height) {
    // /Length below is taken from this string's size, 23 bytes, so the drawing can change without
    // a count going stale.
    const std::string content = "0 0 1 rg 0 0 50 50 re f";
    // Position sets the object number: objects[i] is written as object i + 1, and the references 2
    // 0 R, 3 0 R and 4 0 R depend on this order.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number. The header is
        // 9 bytes, which puts object 1 at offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 heads the free list, so four objects make a table of five entries, and /Size in the
    // trailer must also say five.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        // An entry is exactly 20 bytes: 10 digits, a space, 5 digits, a space, n, a space and the
        // newline. The last char holds the terminating null.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

class PDFPath : public ::testing::Test {
protected:
    void SetUp() override { file = dir.write("doc.pdf", onePagePDF(200, 100)); }

    std::vector<OutputResult> run(const Preset& preset, ImageProcessor::ProcessAllExtras extras = {},
                                  OutputNamingContext context = naming()) {
        // A test that brings its own handler replaces the recording one, and reports.seen then
        // stays empty.
        if (!extras.onResult) extras.onResult = reports.handler();
        return ImageProcessor::processAll(file, preset, {}, std::nullopt, flag, context, extras);
    }

    TempDir dir;
    std::filesystem::path file;
    CancellationFlag flag;
    Reports reports;
};

TEST_F(PDFPath, ThreeOutputsGiveOnePDFUnderTheFirstId) {
    OutputSpec custom = output(OutputFormat::webp);
    // Neither this mode nor the webp format and the suffixes leave a trace in the result, which is
    // a PDF named after the source.
    custom.filenameMode = FilenameMode::dateTime;
    const Preset preset = presetWith({custom, output(OutputFormat::jpeg, "_b"), output(OutputFormat::png, "_c")});
    // A naming context that would refuse an image is not even looked at.
    const auto results = run(preset, {}, OutputNamingContext{0, "x"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].id, preset.outputs[0].id);
    ASSERT_EQ(results[0].status, Status::completed) << results[0].error.value_or("");
    EXPECT_EQ(results[0].output->url, dir / "doc_1.pdf");  // "doc.pdf" is the source itself
    EXPECT_EQ(results[0].output->format, ImageFormat::pdf);
    EXPECT_EQ(results[0].output->width, 200);
    EXPECT_EQ(results[0].output->height, 100);
    EXPECT_FALSE(results[0].output->keptOriginalSize);
    // One processing report and one final report for the single PDF; three separate outputs would
    // have given six.
    EXPECT_EQ(reports.seen.size(), 2u);
}

TEST_F(PDFPath, DigestThatDiffersFailsWithoutWriting) {
    const auto results = run(presetWith({output(OutputFormat::original)}),
                             {.expectedSourceDigest = std::string(64, '0')});
    ASSERT_EQ(results[0].status, Status::failed);
    EXPECT_EQ(results[0].error, "pdf_source_changed");
    // The listing includes hidden files, so it also rules out a leftover temporary. It must come
    // before the next run, which does write a PDF.
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"doc.pdf"});

    // With the digest of the file's own bytes the same call completes, so the mismatch alone
    // caused the failure above.
    const std::string digest = PDFCodec::digest(testing::readFile(file));
    EXPECT_EQ(run(presetWith({output(OutputFormat::original)}), {.expectedSourceDigest = digest})[0].status,
              Status::completed);
}

TEST_F(PDFPath, SourceChangedWhileCompressingIsNotCommitted) {
    // The processing report comes before the work; changing the file then makes the second digest differ.
    const auto results = run(presetWith({output(OutputFormat::original)}),
                             {.onResult = [&](const OutputResult& result) {
                                 // No expected digest is passed here, so the difference is found
                                 // between two states of the file within one run.
                                 if (result.status == Status::processing) dir.write("doc.pdf", onePagePDF(300, 300));
                             }});
    ASSERT_EQ(results[0].status, Status::failed);
    EXPECT_EQ(results[0].error, "pdf_source_changed");
    EXPECT_EQ(fileNames(dir.path()), std::vector<std::string>{"doc.pdf"});
}

}  // namespace
}  // namespace mirelo

#endif
