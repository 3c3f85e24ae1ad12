#include <gtest/gtest.h>
#include <iconv.h>

#include "src/Texts.h"
#include "vcl/CodePage.h"

namespace {

// glibc's own Windows-1250 converter as the reference for every assigned byte.
TEST(CodePage, HighHalfMatchesTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP1250");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int compared = 0;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
      // Unassigned in the code page: shown as the C1 control of the same value.
      EXPECT_EQ(vcl::Cp1250ToCodePoint(static_cast<unsigned char>(b)), static_cast<char32_t>(b)) << std::hex << b;
      continue;
    }
    EXPECT_EQ(vcl::Cp1250ToUtf8(std::string(1, static_cast<char>(b))), std::string(out, sizeof out - outLeft))
        << std::hex << b;
    ++compared;
  }
  iconv_close(cd);
  EXPECT_EQ(compared, 123);
}

// Names from the system come back into the code page: every character it has, and '?' for the rest.
TEST(CodePage, BackFromUtf8) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const char32_t cp = vcl::Cp1250ToCodePoint(static_cast<unsigned char>(b));
    if (b >= 0x80 && cp < 0xA0) continue;  // unassigned
    EXPECT_EQ(vcl::Utf8ToCp1250(vcl::Cp1250ToUtf8(byte)), byte) << std::hex << b;
  }
  struct Case {
    const char* utf8;
    const char* cp1250;
  };
  for (const Case& c : {Case{"/home/łukasz/Gry/FIFA 2004", "/home/\xB3ukasz/Gry/FIFA 2004"},
                        Case{"ж€", "?\x80"},                 // Cyrillic is not in the code page; the euro sign is
                        Case{"a\xC3", "a?"},                  // cut short
                        Case{"\xC0\xAF/", "?" "?/"},            // an overlong slash
                        Case{"\xED\xA0\x80x", "???x"},        // a surrogate
                        Case{"\xC2\x81", "?"},                // a C1 control, which the code page leaves unassigned
                        Case{"😀.big", "?.big"}}) {
    EXPECT_EQ(vcl::Utf8ToCp1250(c.utf8), c.cp1250) << c.utf8;
  }
}

TEST(CodePage, AsciiIsUnchanged) {
  std::string all;
  for (int b = 0; b < 0x80; ++b) all += static_cast<char>(b);
  EXPECT_EQ(vcl::Cp1250ToUtf8(all), all);
}

TEST(CodePage, ClosingMessagesReadAsWritten) {
  EXPECT_EQ(vcl::Cp1250ToUtf8(kInstalledMessage), "ZLMR włączony. Odpal FIFE 2004 i delektuj się grą!");
  EXPECT_EQ(vcl::Cp1250ToUtf8(kRemovedMessage), "ZLMR wyłączony. Aby uruchomic go ponownie wcisnij Install!");
  // Stored as single bytes, one per letter.
  EXPECT_EQ(std::string(kInstalledMessage).size(), std::string("ZLMR wlaczony. Odpal FIFE 2004 i delektuj sie gra!").size());
}

}  // namespace
