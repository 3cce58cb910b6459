// A drawn picture checked against its committed reference tests/editor/references/<name>.png.
// With KV_WRITE_REFERENCES set the picture becomes the reference instead and the test is
// skipped: look at every picture written that way before committing it. A mismatch leaves the
// picture drawn (<name>-drawn.png) and a picture of the differences beside the test program.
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

inline void expectMatchesReference(const TestImage& actual, const std::string& name) {
    const std::string reference = std::string(KV_TEST_SOURCE_DIR) + "/references/" + name + ".png";
    if (std::getenv("KV_WRITE_REFERENCES")) {
        ASSERT_TRUE(actual.writePng(reference));
        GTEST_SKIP() << "wrote " << reference;
    }
    const std::optional<TestImage> expected = TestImage::readPng(reference);
    ASSERT_TRUE(expected) << "no reference picture " << reference;
    const ImageDifference difference =
        compareImages(actual, *expected, kReferenceChannelTolerance, name + "-difference.png");
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LE(difference.differingShare, kReferenceAllowedShare) << difference;
    if (!difference.sameSize || difference.differingShare > kReferenceAllowedShare)
        actual.writePng(name + "-drawn.png");
}

} // namespace kv::test
