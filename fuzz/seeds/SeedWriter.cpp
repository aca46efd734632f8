// Seed files on disk and the shared test picture.
#include "SeedWriter.h"

#include <fstream>
#include <stdexcept>

namespace mirelo::seeds {

void SeedWriter::write(std::string_view harness, std::string_view name, const Bytes& bytes) const {
    // Each harness has its own folder, created on demand. A file already there under the same name
    // is replaced.
    const auto folder = root_ / std::string(harness);
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / std::string(name), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps, since writing to a stream that did not open fails too.
    if (!file) throw std::runtime_error("cannot write seed " + std::string(name));
}

void SeedWriter::write(std::string_view harness, std::string_view name, std::uint8_t selector,
                       const Bytes& bytes) const {
    // The braces matter: they make a vector holding the selector, where parentheses would make one
    // of that many zero bytes.
    Bytes prefixed{selector};
    prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
    write(harness, name, prefixed);
}

void SeedWriter::writeText(std::string_view harness, std::string_view name, std::uint8_t selector,
                           std::string_view text) const {
    write(harness, name, selector, Bytes(text.begin(), text.end()));
}

Bytes gradientRGBA(int width, int height) {
    Bytes pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // The divisor guard keeps a one-pixel side from dividing by zero. At width 12, x runs
            // from 0 to 255.
            p[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            // Wraps past 255: x 11 and y 8 give 304, stored as 48.
            p[2] = static_cast<std::uint8_t>((x + y) * 16);
            p[3] = (x < width / 4 && y < height / 4) ? 0 : 255;
        }
    }
    return pixels;
}

}  // namespace mirelo::seeds
