#include "component/utf16.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(TextEncodings, CodePointsOfEveryLengthBecomeUtf8AndSurviveTheHostsUtf16) {
    const std::u32string text = U"a\u00e7\u0131\u2502\U0001F600";   // 1, 2, 2, 3 and 4 bytes
    const std::string utf8 = utf32ToUtf8(text);
    EXPECT_EQ(utf8, "a\xc3\xa7\xc4\xb1\xe2\x94\x82\xf0\x9f\x98\x80");
    const std::u16string utf16 = utf8ToUtf16(utf8);
    EXPECT_EQ(utf16.size(), 6u);   // the last one as a surrogate pair
    EXPECT_EQ(utf16ToUtf8(utf16.c_str(), 128), utf8);
}

} // namespace
} // namespace kv
