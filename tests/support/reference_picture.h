// The drawing tests' comparison with a committed reference picture: references/<name>.png beside
// the test's sources (KV_TEST_SOURCE_DIR). With KV_WRITE_REFERENCES set the picture is written
// as the new reference instead and the test is skipped; look at it before committing it. A
// mismatch leaves <name>-drawn.png and <name>-difference.png in the working folder.
#pragma once

#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kv::test {

// Antialiasing and text rasterising may move a little between library versions.
inline constexpr int kReferenceChannelTolerance = 40;
inline constexpr double kReferenceAllowedShare = 0.002;

// The name gtest gives a picture case: its reference's name with "_" for "-". For the last
// argument of INSTANTIATE_TEST_SUITE_P, with cases that carry the name as `name`.
struct ReferenceCaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    }
};

inline void expectMatchesReference(const TestImage& actual, const std::string& name,
                                   int channelTolerance = kReferenceChannelTolerance,
                                   double allowedShare = kReferenceAllowedShare) {
    const std::string reference = std::string(KV_TEST_SOURCE_DIR) + "/references/" + name + ".png";
    if (std::getenv("KV_WRITE_REFERENCES")) {
        ASSERT_TRUE(actual.writePng(reference));
        GTEST_SKIP() << "wrote " << reference;
    }
    const std::optional<TestImage> expected = TestImage::readPng(reference);
    ASSERT_TRUE(expected) << "no reference picture " << reference;
    const ImageDifference difference = compareImages(actual, *expected, channelTolerance, name + "-difference.png");
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LE(difference.differingShare, allowedShare) << difference;
    if (::testing::Test::HasFailure()) actual.writePng(name + "-drawn.png");
}

} // namespace kv::test
