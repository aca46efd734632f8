// Shared set-up for the tests that drive the built executable.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ByteFixtures.h"
#include "TempDir.h"

namespace mirelo::testing {

// Gives each test its own temporary folder with a user home inside, and runs the executable from
// that folder, so relative arguments resolve there. image() and path() work below the same folder,
// and lines() cuts the captured output into pieces to compare.
class CliTest : public ::testing::Test {
protected:
    CliTest() : user{temp / "home"} { std::filesystem::create_directories(user.home); }

    RunResult run(const std::vector<std::string>& arguments) { return runMirelo(arguments, user, temp.path()); }

    std::filesystem::path image(const std::string& name, int seed = 0) {
        const auto path = temp / name;
        writePNG(path, 64, 64, seed);
        return path;
    }

    std::string path(const std::string& name) const { return (temp / name).string(); }

    // Has to stay before user, whose home path is built from it during construction.
    TempDir temp;
    UserHome user;
};

// Splits text into its lines, dropping the final line feed.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Text without a final line feed keeps its last part. "a\n\n" gives "a" and an empty line,
        // since the loop stops once start reaches 3.
        if (end == std::string::npos) {
            result.push_back(text.substr(start));
            break;
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace mirelo::testing
