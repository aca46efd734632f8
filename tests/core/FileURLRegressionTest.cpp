// Regressions found by fuzzing the stored records' file URLs.
#include <gtest/gtest.h>

#include <string>

#include "mirelo/core/FileURL.h"
#include "mirelo/core/Json.h"
#include "mirelo/core/OutputResult.h"

namespace mirelo {
namespace {

// A raw NUL was read into the path, written back as "%00" and then refused: the record did not re-read.
TEST(FileURLRegressionTest, RefusesRawNulLikeEscapedNul) {
    using namespace std::string_literals;
    EXPECT_EQ(pathFromFileURL("file:///tmp/a\0b"s), std::nullopt);
    const std::string record =
        R"({"id":"00000000-0000-0000-0000-000000000000","status":"completed","output":{"url":"file:\/\/\/tmp\/a\u0000b",)"
        R"("format":"webp","bytes":1,"width":1,"height":1,"keptOriginalSize":false,"skipped":false}})";
    EXPECT_THROW(fromJson<OutputResult>(record), json::DecodeError);
}

}  // namespace
}  // namespace mirelo
