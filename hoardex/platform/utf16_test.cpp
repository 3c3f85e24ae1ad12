/*
 * Checks both conversions on char16_t: well-formed texts must match the expected units and survive
 * the way back, while malformed input in either encoding must be refused.
 */
#include "hoardex/platform/utf16.h"

#include <gtest/gtest.h>

namespace hoardex::platform {
namespace {

TEST(Utf16Test, WellFormedTextsGoThereAndBack) {
  const struct {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"data\\game.big", u"data\\game.big"},
      {"\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1", u"\u03B1\u03B8\u03B7\u03BD\u03B1"},  // Greek
      {"\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", u"\u017C\u00F3\u0142\u0107"},                // Polish
      {"\xE3\x82\xB5\xE3\x83\x83\xE3\x82\xAB\xE3\x83\xBC", u"\u30B5\u30C3\u30AB\u30FC"},  // Japanese
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x9F\x8F\x86", u"\U0001F3C6"},  // beyond the first plane: a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    std::u16string wide;
    // ASSERT rather than EXPECT, since the way back starts from wide, which is unspecified after a
    // refusal.
    ASSERT_TRUE(Utf16FromUtf8(c.utf8, wide)) << c.utf8;
    EXPECT_EQ(wide, c.utf16) << c.utf8;
    std::string back;
    ASSERT_TRUE(Utf8FromUtf16(wide, back)) << c.utf8;
    EXPECT_EQ(back, c.utf8);
  }
}

TEST(Utf16Test, MalformedUtf8IsRefused) {
  // F4 90 80 80 would decode to 0x110000, one past the last code point; E3 82 lacks its third
  // byte, so the length check refuses it.
  for (const char* bad : {"\x80", "a\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF8\x88\x80\x80\x80", "\xC3\x28", "\xE3\x82"}) {
    std::u16string wide;
    EXPECT_FALSE(Utf16FromUtf8(bad, wide)) << testing::PrintToString(std::string(bad));
  }
}

TEST(Utf16Test, UnpairedSurrogatesAreRefused) {
  // A high half fails both at the end of the text and before a plain letter; a low half fails
  // wherever no high half precedes it.
  for (const std::u16string& bad : {std::u16string(1, u'\xD800'), std::u16string(1, u'\xDC00'),
                                    std::u16string{u'\xD83C', u'a'}, std::u16string{u'a', u'\xDF86'}}) {
    std::string narrow;
    EXPECT_FALSE(Utf8FromUtf16(bad, narrow));
  }
}

}  // namespace
}  // namespace hoardex::platform
