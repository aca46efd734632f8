// Runs the native optimiser on one file (PNG, APNG or GIF) for the comparison script.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mirl_png_core.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <input> <output> <level 1-5>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int level = std::atoi(argv[3]);
    uint8_t* out = nullptr;
    size_t length = 0;
    // The format is taken from the content, not the file extension. The size check comes first so
    // that memcmp does not read past a shorter file. Whatever does not start with "GIF" goes to
    // the PNG function.
    const bool gif = data.size() >= 3 && std::memcmp(data.data(), "GIF", 3) == 0;
    const int32_t status = gif ? mirl_gif_compress(data.data(), data.size(), false, level, &out, &length)
                               : mirl_png_compress(data.data(), data.size(), level, &out, &length);
    if (status != MIRL_PNG_OK) {
        std::fprintf(stderr, "optimisation failed\n");
        return 1;
    }
    std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(out), std::streamsize(length));
    // The buffer belongs to the library, for GIF output as well, and may be released only after
    // the write above has read it.
    mirl_png_free(out);
    return 0;
}
