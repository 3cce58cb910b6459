/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions, including malformed input,
 * bounded reads and copying into a fixed buffer.
 */
#include "host/strings.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

TEST(Strings, Utf8AndUtf16RoundTripIncludingTurkishAndAstralCharacters) {
    const std::string samples[] = {"", "Key", "Step note 17", "Perde kaydırma: ğüşıöç İ", "\xF0\x9F\x8E\xA4 mic"};
    for (const std::string& text : samples) {
        const std::u16string wide = toUtf16(text);
        // The extra unit covers the terminator that c_str() supplies, and it must not appear in
        // the result.
        EXPECT_EQ(toUtf8(wide.c_str(), wide.size() + 1), text);
    }
    EXPECT_EQ(toUtf16("\xF0\x9F\x8E\xA4").size(), 2u) << "a character beyond U+FFFF takes a surrogate pair";
}

TEST(Strings, BrokenInputBecomesReplacementCharacters) {
    // The literal is split because \xFFb would be read as one hex escape.
    EXPECT_EQ(toUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(toUtf16("\xC3"), u"\uFFFD") << "truncated sequence";
    const char16_t lonely[] = {0xD800, u'x', 0};
    EXPECT_EQ(toUtf8(lonely), "\xEF\xBF\xBDx");
}

TEST(Strings, ReadingStopsAtTheTerminatorOrTheBufferEnd) {
    const char16_t text[] = {u'a', u'b', 0, u'c'};
    EXPECT_EQ(toUtf8(text, 4), "ab");
    EXPECT_EQ(toUtf8(text, 1), "a");
    EXPECT_EQ(toUtf8(nullptr), "");
}

TEST(Strings, CopyToBufferTruncatesAndTerminates) {
    // Filled with ones, so the zero at index 3 must have been written.
    Steinberg::char16 buffer[4] = {1, 1, 1, 1};
    copyToBuffer("Scale", buffer, 4);
    EXPECT_EQ(toUtf8(buffer, 4), "Sca");
    EXPECT_EQ(buffer[3], 0);
}

} // namespace
} // namespace kv::host
