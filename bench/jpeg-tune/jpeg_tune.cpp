// Encodes one PPM with the JPEG encoder under other tuning constants, for tune.py's search; prints tables.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "EncoderTuning.h"
#include "JpegCompressor.h"
#include "SampleImage.h"

namespace {

using mirelo::native::jpeg::EncoderTuning;
using mirelo::native::jpeg::QuantTable;

// Splits the text at commas and converts each piece with std::stod. An empty piece, as in "1,,2",
// or one that does not start with a number makes stod throw, which ends in main's catch with exit
// code 1. Empty text gives an empty vector.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::stod(item));
    return out;
}

// A smooth table: `dc` at (0, 0), elsewhere a * (1 + b * r^c) with r the frequency radius over (7, 7)'s,
// stretched by `d` along the horizontal and vertical axes (d > 0 coarser there than on the diagonal).
QuantTable modelTable(const std::vector<double>& p) {
    // Needs at least four values, dc, a, b and c; with fewer, at() throws instead of building a
    // partial table.
    QuantTable t{};
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            // The (0, 0) entry takes its value directly, and skipping it also keeps the division
            // by u + v below away from zero.
            if (u == 0 && v == 0) {
                t[0] = static_cast<std::uint16_t>(std::lround(p.at(0)));
                continue;
            }
            // 98 is 7² + 7², so r runs from about 0.10 next to the corner to exactly 1 at (7, 7).
            const double r = std::sqrt((u * u + v * v) / 98.0);
            // The ratio is 1 along the first row and column and 0 on the diagonal. At u = 3, v = 1
            // it is 2 / 4, so d = 0.2 scales that entry by 1.1. Without a fifth value the factor
            // stays 1.
            const double axis = p.size() > 4 ? 1.0 + p[4] * std::abs(u - v) / (u + v) : 1.0;
            // The clamp keeps the entry a nonzero divisor that fits in one byte. With a = 10, b =
            // 4, c = 1 the entry at (7, 7) is 50, and at u = 7, v = 0, where r is about 0.707, it
            // is 38, or 57 with d = 0.5.
            t[v * 8 + u] = static_cast<std::uint16_t>(std::clamp(std::lround(p.at(1) * (1 + p.at(2) * std::pow(r, p.at(3))) * axis), 1L, 255L));
        }
    return t;
}

// Applies one key=value setting and returns false for an unknown key or a scale list that does not
// hold exactly five values. Single-value keys read the first number and ignore the rest. Settings
// that are not part of EncoderTuning go out through `progressive` and `threads`.
bool apply(EncoderTuning& t, const std::string& key, const std::string& value, bool& progressive, int& threads) {
    // Parsed before the key is looked at, so a malformed number throws even when the key is
    // unknown.
    const auto v = numbers(value);
    if (key == "luma") t.luma = modelTable(v);
    else if (key == "chroma") t.chroma = modelTable(v);
    else if (key == "scale" && v.size() == 5) for (int i = 0; i < 5; ++i) t.levelScale[i] = static_cast<float>(v[i]);
    else if (key == "chromaScale" && v.size() == 5)
        for (int i = 0; i < 5; ++i) t.chromaScale[i] = static_cast<float>(v[i]);
    else if (key == "chromaRefinements") t.chromaRefinements = static_cast<int>(v.at(0));
    else if (key == "chromaRefinementGain") t.chromaRefinementGain = static_cast<float>(v.at(0));
    else if (key == "lambda") t.lambda = static_cast<float>(v.at(0));
    else if (key == "chromaLambda") t.chromaLambda = static_cast<float>(v.at(0));
    else if (key == "lowFrequencyWeight") t.lowFrequencyWeight = static_cast<float>(v.at(0));
    else if (key == "maskReference") t.maskReference = static_cast<float>(v.at(0));
    else if (key == "maskExponent") t.maskExponent = static_cast<float>(v.at(0));
    else if (key == "maskFloor") t.maskFloor = static_cast<float>(v.at(0));
    else if (key == "maskCeiling") t.maskCeiling = static_cast<float>(v.at(0));
    else if (key == "passes") t.trellisPasses = static_cast<int>(v.at(0));
    else if (key == "fullChroma") t.fullChromaFrom = static_cast<int>(v.at(0));
    else if (key == "progressive") progressive = v.at(0) != 0;
    else if (key == "threads") threads = static_cast<int>(v.at(0));
    else return false;
    return true;
}

// Prints the 64 entries in storage order, eight to a line, with a comma after each but the last,
// so the block can be used as an initialiser list.
void printTable(const char* name, const QuantTable& t) {
    std::cout << name << ":\n";
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) std::cout << t[r * 8 + c] << (r == 7 && c == 7 ? "" : ", ");
        std::cout << "\n";
    }
}

}  // namespace

// jpeg_tune IN.ppm OUT.jpg QUALITY [key=value ...]   (OUT "-" only prints the tables and the time)
int main(int argc, char** argv) {
    // Exit code 2 stands for bad arguments or unreadable input, 1 for a failed encode or an
    // exception.
    if (argc < 4) {
        std::cerr << "usage: jpeg_tune IN.ppm OUT.jpg|- QUALITY [luma=dc,a,b,c[,d] chroma=... scale=s1,..,s5 lambda=x ...]\n";
        return 2;
    }
    // Number parsing reports bad text by exception, from stod and at() in the settings and from
    // stoi for the quality, so the whole run sits inside the try.
    try {
        // Settings are laid over the defaults, so a key left out keeps its default value, and a
        // key given twice takes the last one.
        EncoderTuning tuning = mirelo::native::jpeg::defaultTuning();
        bool progressive = true;
        int threads = 0;
        for (int i = 4; i < argc; ++i) {
            const std::string arg = argv[i];
            const auto eq = arg.find('=');
            if (eq == std::string::npos || !apply(tuning, arg.substr(0, eq), arg.substr(eq + 1), progressive, threads)) {
                std::cerr << "unknown setting " << arg << "\n";
                return 2;
            }
        }
        const std::string out = argv[2];
        // Done before the image is read, so the tables appear even when the input then turns out
        // to be unreadable.
        if (out == "-") {
            printTable("luma", tuning.luma);
            printTable("chroma", tuning.chroma);
        }
        const auto image = mirelo::bench::readPpm(argv[1]);
        if (!image) {
            std::cerr << "unreadable input\n";
            return 2;
        }
        // The request points into the image's pixels, so `image` must stay alive until compress
        // returns. A row takes width * 4 bytes, as the pixels are RGBA without padding.
        const mirelo::native::jpeg::CompressRequest request{image->rgba.data(),
                                                            static_cast<std::uint32_t>(image->width),
                                                            static_cast<std::uint32_t>(image->height),
                                                            static_cast<std::size_t>(image->width) * 4,
                                                            std::stoi(argv[3]),
                                                            {},
                                                            progressive,
                                                            threads};
        std::vector<std::uint8_t> bytes;
        const auto started = std::chrono::steady_clock::now();
        if (!mirelo::native::jpeg::compress(request, tuning, bytes)) {
            std::cerr << "encode failed\n";
            return 1;
        }
        // Covers the compress call alone, not reading the PPM or writing the JPEG.
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        if (out == "-") {
            std::cout << bytes.size() << " bytes, " << ms << " ms\n";
            return 0;
        }
        std::ofstream file(out, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
