// The extension test on file names.
#include "mirelo/app/ImportExtensions.h"

#include <algorithm>
#include <string>

namespace mirelo::app {

namespace {

// The last extension without its dot, ASCII lower-cased. The accepted extensions are ASCII, and no other
// character lower-cases into an ASCII letter that could complete one, so ASCII lower-casing decides the
// same as full Unicode lower-casing.
std::string loweredExtension(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    if (extension.size() < 2) return {};
    std::string lowered = extension.substr(1);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); });
    return lowered;
}

}  // namespace

bool hasImportExtension(const std::filesystem::path& file) {
    const std::string lowered = loweredExtension(file);
    return !lowered.empty() &&
           std::find(importExtensions.begin(), importExtensions.end(), lowered) != importExtensions.end();
}

bool hasPDFExtension(const std::filesystem::path& file) { return loweredExtension(file) == "pdf"; }

}  // namespace mirelo::app
