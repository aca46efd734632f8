// Benchmark driver: optimises one PDF file at a level and writes the result, for side-by-side comparisons.
#include "mirelo/codecs/PDFCodec.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: pdf_optimise <level 1-5> <input.pdf> <output.pdf>\n";
        return 2;
    }
    // atoll turns text that is not a number into 0. The result is optional and must be checked
    // before it is dereferenced below.
    const auto quality = mirelo::qualityFromRaw(std::atoll(argv[1]));
    if (!quality) {
        std::cerr << "level must be 1-5\n";
        return 2;
    }
    std::ifstream input(argv[2], std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const mirelo::Bytes source((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    try {
        mirelo::CancellationFlag flag;
        const mirelo::Bytes output = mirelo::PDFCodec::compress(source, *quality, false, flag);
        // The output file is opened only after compress has returned, so a PDFCompressionError
        // leaves an existing file at that path untouched.
        std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(output.data()),
                                                       static_cast<std::streamsize>(output.size()));
    } catch (const mirelo::PDFCompressionError& error) {
        std::cerr << error.errorDescription() << "\n";
        return 1;
    }
    return 0;
}
