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
// A header within the limits is taken for a real image, whose pixels may take their memory:
// 16,383 × 16,383 RGBA is 1 GiB.
constexpr long realImageBoundKiB = 1536 * 1024;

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
    // The size named by "The image is too large", when the header is beyond the limits and says so.
    std::string tooLarge = {};
    long boundKiB = memoryBoundKiB;
};

const Bomb bombs[] = {
    {"PNG", "bomb.png", [] { return std::optional(pngBomb(50000, 50000, 64u << 20)); },
     [] { return std::optional(pngBomb(40, 30, 30 * (40 * 3 + 1))); }, "50000 \u00D7 50000"},
    {"GIF", "bomb.gif", [] { return std::optional(gifBomb(65535, 65535)); },
     [] { return std::optional(gifBomb(2, 1)); }, "65535 \u00D7 65535"},
    {"JPEG", "bomb.jpg", [] { return patched("jpeg", patchJPEG, 65500); }, [] { return patched("jpeg", patchJPEG, 24); },
     "65500 \u00D7 65500"},
    {"WebP", "bomb.webp", [] { return patched("webp", patchWebPSize, 16383); },
     [] { return patched("webp", patchWebPSize, 24); }, "", realImageBoundKiB},
    {"TIFF", "bomb.tiff", [] { return std::optional(tiffBomb(1000000, 1000000)); },
     [] { return std::optional(tiffBomb(2, 2)); }, "1000000 \u00D7 1000000"},
    {"AVIF", "bomb.avif", [] { return patched("avif", patchAVIFSize, 60000); },
     [] { return patched("avif", patchAVIFSize, 24); }},
    // A size header and no frame can never process, so there is no control.
    {"JXL", "bomb.jxl", [] { return std::optional(jxlHeaderOnly(1u << 20, 1u << 20)); }, {}, "1048576 \u00D7 1048576"},
    {"SVG", "bomb.svg", [] { return std::optional(text(svgBomb("1000000", "1000000"))); },
     [] { return std::optional(text(svgBomb("100", "100"))); }, "1000000 \u00D7 1000000"},
    {"SVGInUnits", "units.svg", [] { return std::optional(text(svgBomb("100000in", "100000in"))); },
     [] { return std::optional(text(svgBomb("1in", "1in"))); }, "9600000 \u00D7 9600000"},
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
    EXPECT_LT(run.maxResidentKiB, GetParam().boundKiB);
    json::Value report;
    ASSERT_NO_THROW(report = json::parse(run.out)) << run.out << run.err;
    EXPECT_EQ(report.at("success"), false);
    ASSERT_EQ(report.at("files").size(), 1u) << run.out;
    const json::Value& file = report.at("files").at(0);
    EXPECT_EQ(file.at("inputPath"), input.string());
    EXPECT_EQ(file.at("status"), "failed") << run.out;
    ASSERT_TRUE(file.contains("issue")) << run.out;
    const std::string message = file.at("issue").at("message").get<std::string>();
    EXPECT_FALSE(message.empty());
    if (!GetParam().tooLarge.empty()) EXPECT_EQ(message, "The image is too large: " + GetParam().tooLarge + " pixels.");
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

// Large real images: flat pictures compress to a few kilobytes but decode to their full size.
struct LargeImage {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    const char* format;
    // Empty when the output must be written; otherwise the size the refusal names.
    std::string tooLarge = {};
};

void PrintTo(const LargeImage& image, std::ostream* out) { *out << image.name; }

const LargeImage largeImages[] = {
    {"ScanToJPEG", 12000, 9000, "jpeg"},
    {"ScanToWebP", 12000, 9000, "webp"},
    {"PanoramaToJPEG", 1200, 33000, "jpeg"},
    // libwebp holds sides up to 16,383 only.
    {"PanoramaToWebP", 1200, 33000, "webp", "1200 \u00D7 33000"},
    {"StripToPNG", 20000, 100, "png"},
    {"HeaderBeyondTheSideLimit", 70000, 10, "jpeg", "70000 \u00D7 10"},
};

class LargeImages : public ::testing::TestWithParam<LargeImage> {};

TEST_P(LargeImages, ProcessOrAreRefusedAsTooLarge) {
    const LargeImage& image = GetParam();
    const std::uint64_t rows = image.height;
    const std::uint64_t rowBytes = std::uint64_t{image.width} * 3 + 1;
    // A header beyond the side limit needs no data behind it; every other image is complete.
    const Bytes png = pngBomb(image.width, image.height, image.width > 65535 ? rowBytes : rows * rowBytes);
    ASSERT_LT(png.size(), 4u << 20);

    testing::TempDir temp;
    const Sandbox sandbox{temp / "home"};
    const fs::path input = temp / "in" / "large.png";
    writeFile(input, png);
    const Finished run = runMirelo({"process", "--json", "--format", image.format, "--output-dir",
                                    (temp / "out").string(), "--", input.string()},
                                   sandbox);
    EXPECT_EQ(run.signal, 0) << run.err;
    // The scheduler reserves 64 bytes per pixel for an image job; one run stays within that.
    EXPECT_LT(run.maxResidentKiB, std::max<long>(memoryBoundKiB, static_cast<long>(rows * image.width * 64 / 1024)));
    if (image.tooLarge.empty()) {
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        ASSERT_EQ(finalFiles(temp / "out").size(), 1u);
    } else {
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("The image is too large: " + image.tooLarge + " pixels."), std::string::npos) << run.out;
        EXPECT_TRUE(finalFiles(temp / "out").empty());
    }
    EXPECT_TRUE(temporaries(temp / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(Flat, LargeImages, ::testing::ValuesIn(largeImages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelo::reliability
