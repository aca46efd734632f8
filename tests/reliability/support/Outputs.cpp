// Checks of outputs and shared documents through the product's own strict readers.
#include "Outputs.h"

#include <exception>
#include <map>

#include "TempDir.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Json.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/core/WatchLedger.h"

namespace mirelo::reliability {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::readText;

// Walks the whole tree below `folder`. A folder that does not exist gives an empty list, so a run
// that never made its output folder counts as having left nothing behind.
std::vector<fs::path> filesBelow(const fs::path& folder, bool hidden) {
    std::vector<fs::path> found;
    std::error_code error;
    // With an error code, `exists` answers false where it would otherwise throw.
    if (!fs::exists(folder, error)) return found;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        const std::string name = item.path().filename().string();
        const bool isTemporary = name.starts_with(".mirelo-") && name.ends_with(".tmp");
        // The two modes do not add up to every file: "a.jpg" is listed only as visible,
        // ".mirelo-1.tmp" only as hidden, and any other dot file, such as ".mirelo-1.png", in
        // neither list.
        if (hidden ? isTemporary : !name.starts_with(".")) found.push_back(item.path());
    }
    return found;
}

std::optional<ImageFormat> formatOfExtension(std::string extension) {
    // `tolower` is undefined for negative values, which a plain `char` can hold for non-ASCII
    // bytes, hence the cast through `unsigned char`.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, ImageFormat> table{
        {".jpg", ImageFormat::jpeg}, {".jpeg", ImageFormat::jpeg}, {".png", ImageFormat::png},
        {".webp", ImageFormat::webp}, {".avif", ImageFormat::avif}, {".heic", ImageFormat::heic},
        {".jxl", ImageFormat::jxl},   {".gif", ImageFormat::gif},   {".tiff", ImageFormat::tiff},
        {".tif", ImageFormat::tiff},
    };
    const auto found = table.find(extension);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::vector<fs::path> finalFiles(const fs::path& folder) { return filesBelow(folder, false); }
std::vector<fs::path> temporaries(const fs::path& folder) { return filesBelow(folder, true); }

// Goes from the cheapest check to the dearest and returns the first problem as text. An exception
// from reading or decoding becomes such a text too, so a test can print the reason.
std::optional<std::string> damageOf(const fs::path& file) {
    const auto expected = formatOfExtension(file.extension().string());
    if (!expected) return "unexpected extension";
    try {
        const Bytes bytes = readFile(file);
        // The format found in the bytes is compared with the one the name promises, so a PNG saved
        // as "a.jpg" counts as damaged even though it decodes.
        const DecodedImage decoded = ImageCodec::decode(bytes);
        // A still PNG may come back as APNG only if it carries animation chunks, which ours never do.
        if (decoded.format != *expected) return "decodes as " + std::string(rawValue(decoded.format));
        if (decoded.image.width() < 1 || decoded.image.height() < 1) return "decodes to an empty image";
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string("does not decode: ") + error.what();
    }
}

std::optional<std::string> ledgerDamage(const fs::path& dataDirectory) {
    try {
        // The loaded ledger is dropped: only whether loading throws matters here.
        app::OutputLedgerStore::inDataDirectory(dataDirectory).load();  // the ledger with its record file
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string("ledger: ") + error.what();
    }
}

std::optional<std::string> journalDamage(const fs::path& dataDirectory) {
    const fs::path file = dataDirectory / app::QueueJournal::fileName;
    // A journal that is absent is healthy, so this must come before the read.
    if (!fs::exists(file)) return std::nullopt;
    try {
        app::QueueJournal::read(file);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string("journal: ") + error.what();
    }
}

}  // namespace mirelo::reliability
