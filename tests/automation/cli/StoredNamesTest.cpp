// Names that are not UTF-8 through the stored records of whole runs: the ledger keeps their exact bytes.
#include <set>

#include "CliFixture.h"

namespace mirelo::testing {
namespace {

namespace fs = std::filesystem;
using StoredNames = CliTest;

std::vector<std::string> namesBelow(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file()) found.push_back(fs::relative(item.path(), root).string());
    return found;
}

// A Latin-1 folder processed into itself: each run's outputs are recognised by the next run as the
// system's own (they were taken as new inputs, giving "caf?_1_1.png" and ever deeper folders).
TEST_F(StoredNames, AFolderProcessedIntoItselfThreeTimesNeverTakesItsOwnOutputs) {
    const std::string folder = "d\xE9";
    image(folder + "/caf\xE9.png");
    image(folder + "/caf\xE8.png", 1);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const auto result = this->run({"process", "--output-dir", path(folder), "--", path(folder)});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(lines(result.out).size(), 2u) << result.out;
    }
    const auto names = namesBelow(temp / folder);
    for (const auto& name : names) EXPECT_EQ(name.find("_1_1"), std::string::npos) << name;
    // Two sources, and three outputs of each in the one mirrored folder: x, x_1, x_2.
    EXPECT_EQ(names.size(), 8u);
    EXPECT_TRUE(fs::exists(temp / folder / folder / "caf\xE9_2.png"));
}

}  // namespace
}  // namespace mirelo::testing
