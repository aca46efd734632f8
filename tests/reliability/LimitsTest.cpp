// Decompression bombs of every input format: refused as a file issue, with the whole run's memory bounded.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ChildProcess.h"
#include "ByteFixtures.h"
#include "Outputs.h"
#include "TempDir.h"
#include "mirelo/core/Json.h"

namespace mirelo::reliability {
namespace {

namespace fs = std::filesystem;
using namespace mirelo::testing;  // the shared fixtures
using Sandbox = testing::UserHome;
using Finished = testing::RunResult;

constexpr long memoryBoundKiB = 512 * 1024;

// Small real files of the formats whose headers are easiest to patch, made once by the product itself.
class RealFiles {
public:
    static std::optional<Bytes> of(const std::string& format) {
        static RealFiles files;
        const auto found = files.made_.find(format);
        if (found == files.made_.end()) return std::nullopt;
        return found->second;
    }

private:
    RealFiles() {
        const fs::path source = temp_ / "source.png";
        writeFile(source, pngImage(24, 24, 3));
        const Sandbox sandbox{temp_ / "home"};
        for (const std::string format : {"jpeg", "webp", "avif"}) {
            const fs::path output = temp_ / format;
            const Finished run = runMirelo({"process", "--json", "--format", format, "--output-dir", output.string(),
                                            "--", source.string()}, sandbox);
            if (run.status != 0) continue;
            const json::Value report = json::parse(run.out);
            made_[format] = readFile(report.at("files").at(0).at("outputPath").get<std::string>());
        }
    }
    testing::TempDir temp_;
    std::map<std::string, Bytes> made_;
};

Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

// A real file with its declared size replaced; nothing when the product could not make one.
std::optional<Bytes> patched(const std::string& format, bool (*patch)(Bytes&, std::uint32_t, std::uint32_t),
                             std::uint32_t side) {
    std::optional<Bytes> bytes = RealFiles::of(format);
    if (!bytes || !patch(*bytes, side, side)) return std::nullopt;
    return bytes;
}

bool patchJPEG(Bytes& bytes, std::uint32_t width, std::uint32_t height) {
    return patchJPEGSize(bytes, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

struct Bomb {
    const char* name;
    const char* fileName;
    std::function<std::optional<Bytes>()> make;
    // The same builder with an ordinary size, which must process: the bomb differs only in its size.
    std::function<std::optional<Bytes>()> control;
};

const Bomb bombs[] = {
    {"PNG", "bomb.png", [] { return std::optional(pngBomb(50000, 50000, 64u << 20)); },
     [] { return std::optional(pngBomb(40, 30, 30 * (40 * 3 + 1))); }},
    {"GIF", "bomb.gif", [] { return std::optional(gifBomb(65535, 65535)); },
     [] { return std::optional(gifBomb(2, 1)); }},
    {"JPEG", "bomb.jpg", [] { return patched("jpeg", patchJPEG, 65500); }, [] { return patched("jpeg", patchJPEG, 24); }},
    {"WebP", "bomb.webp", [] { return patched("webp", patchWebPSize, 16383); },
     [] { return patched("webp", patchWebPSize, 24); }},
    {"TIFF", "bomb.tiff", [] { return std::optional(tiffBomb(1000000, 1000000)); },
     [] { return std::optional(tiffBomb(2, 2)); }},
    {"AVIF", "bomb.avif", [] { return patched("avif", patchAVIFSize, 60000); },
     [] { return patched("avif", patchAVIFSize, 24); }},
    // A size header and no frame can never process, so there is no control.
    {"JXL", "bomb.jxl", [] { return std::optional(jxlHeaderOnly(1u << 20, 1u << 20)); }, {}},
    {"SVG", "bomb.svg", [] { return std::optional(text(svgBomb("1000000", "1000000"))); },
     [] { return std::optional(text(svgBomb("100", "100"))); }},
    {"SVGInUnits", "units.svg", [] { return std::optional(text(svgBomb("100000in", "100000in"))); },
     [] { return std::optional(text(svgBomb("1in", "1in"))); }},
    // Just past the optimiser's cap on one page's content.
    {"PDF", "bomb.pdf", [] { return std::optional(pdfFlateBomb(260u << 20)); },
     [] { return std::optional(pdfFlateBomb(4096)); }},
};

void PrintTo(const Bomb& bomb, std::ostream* out) { *out << bomb.name; }

class Limits : public ::testing::TestWithParam<Bomb> {};

TEST_P(Limits, BombIsRefusedAsAFileIssueWithinBoundedMemory) {
    const std::optional<Bytes> bytes = GetParam().make();
    ASSERT_TRUE(bytes) << "the product could not make a small " << GetParam().name << " file to patch";
    ASSERT_LT(bytes->size(), 1u << 20) << "a bomb should be a tiny file";

    testing::TempDir temp;
    const Sandbox sandbox{temp / "home"};
    const fs::path input = temp / "in" / GetParam().fileName;
    writeFile(input, *bytes);
    const Finished run = runMirelo({"process", "--json", "--output-dir", (temp / "out").string(), "--", input.string()},
                                   sandbox);

    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_LT(run.maxResidentKiB, memoryBoundKiB);
    json::Value report;
    ASSERT_NO_THROW(report = json::parse(run.out)) << run.out << run.err;
    EXPECT_EQ(report.at("success"), false);
    ASSERT_EQ(report.at("files").size(), 1u) << run.out;
    const json::Value& file = report.at("files").at(0);
    EXPECT_EQ(file.at("inputPath"), input.string());
    EXPECT_EQ(file.at("status"), "failed") << run.out;
    ASSERT_TRUE(file.contains("issue")) << run.out;
    EXPECT_FALSE(file.at("issue").at("message").get<std::string>().empty());
    EXPECT_TRUE(finalFiles(temp / "out").empty());
    EXPECT_TRUE(temporaries(temp / "out").empty());
}

std::vector<Bomb> withControls() {
    std::vector<Bomb> kept;
    for (const Bomb& bomb : bombs)
        if (bomb.control) kept.push_back(bomb);
    return kept;
}

class OrdinaryForms : public Limits {};

TEST_P(OrdinaryForms, SameBuilderWithAnOrdinarySizeProcesses) {
    const std::optional<Bytes> bytes = GetParam().control();
    ASSERT_TRUE(bytes) << "the product could not make a small " << GetParam().name << " file to patch";

    testing::TempDir temp;
    const Sandbox sandbox{temp / "home"};
    const fs::path input = temp / "in" / GetParam().fileName;
    writeFile(input, *bytes);
    const Finished run = runMirelo({"process", "--json", "--output-dir", (temp / "out").string(), "--", input.string()},
                                   sandbox);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const json::Value report = json::parse(run.out);
    const json::Value& file = report.at("files").at(0);
    EXPECT_TRUE(file.at("status") == "completed" || file.at("status") == "skipped") << run.out;
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, Limits, ::testing::ValuesIn(bombs),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(EveryFormat, OrdinaryForms, ::testing::ValuesIn(withControls()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelo::reliability
