// What the preview makes of a member's first bytes.
#include "hoardex/browser/preview.h"

#include <gtest/gtest.h>

namespace hoardex::browser {
namespace {

// Goes by the view's length rather than a terminator, so cases with zero bytes arrive whole when
// their std::string was built with a count.
std::vector<std::uint8_t> B(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Preview, PicturesAreToldByTheirFirstBytesAndTgaByNameAndHeader) {
  // Eighteen bytes are the least SaneTga accepts, and the map type left at zero passes as well.
  std::string tga(18, '\0');
  tga[2] = 2;    // true colour
  tga[12] = 4;   // width
  tga[14] = 4;   // height
  tga[16] = 32;  // bits per pixel
  std::string badTga = tga;
  // Only the depth differs from the good header, so it alone must cause the refusal.
  badTga[16] = 7;
  // The 2 + 12 bytes put 0x28, a header size of 40, at offset 14, and the 18 bytes end just after
  // it.
  std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4);
  struct Case {
    std::string bytes;
    const char* name;
    ImageFormat format;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n....", "x.dat", ImageFormat::Png},
      {"\xFF\xD8\xFF\xE0", "x", ImageFormat::Jpeg},
      {"GIF89a..", "x", ImageFormat::Gif},
      {bmp, "x", ImageFormat::Bmp},
      {"BM" + std::string(16, '\0'), "x.bmp", ImageFormat::None},  // no known header size
      {std::string("RIFF\0\0\0\0WEBP", 12), "x", ImageFormat::Webp},
      {tga, "kit.TGA", ImageFormat::Tga},
      {tga, "kit.bin", ImageFormat::None},
      {badTga, "kit.tga", ImageFormat::None},
      {"plain text", "x.png", ImageFormat::None},
  };
  for (const Case& c : cases) {
    const auto bytes = B(c.bytes);
    EXPECT_EQ(DetectImage(bytes.data(), bytes.size(), c.name), c.format) << c.name << " " << c.bytes;
  }
}

// Takes the steps MakePreview takes for text, handing the encoding found to DecodeText. In the
// "caf" case E9 is followed by a space instead of a continuation byte, so the whole text is read
// as Windows-1252, where 0x80 becomes U+20AC and 0x9F becomes U+0178.
TEST(Preview, TextIsUtf8WhenValidOtherwiseWindows1252) {
  struct Case {
    std::string bytes;
    bool text;
    TextEncoding encoding;
    std::string decoded;
  } cases[] = {
      {"plain\r\nlines\t\n", true, TextEncoding::Utf8, "plain\r\nlines\t\n"},
      {"\xEF\xBB\xBFwith mark", true, TextEncoding::Utf8, "with mark"},
      {"gr\xC3\xBC\xC3\x9F", true, TextEncoding::Utf8, "gr\xC3\xBC\xC3\x9F"},
      {"cut \xC3", true, TextEncoding::Utf8, "cut "},  // a sequence cut where reading stopped
      {"caf\xE9 \x80 \x9F", true, TextEncoding::Windows1252, "caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8"},
      {"\xC0\xAF overlong", true, TextEncoding::Windows1252, "\xC3\x80\xC2\xAF overlong"},
      {std::string("\xFF\xFEh\0i\0", 6), true, TextEncoding::Utf16, "hi"},
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), true, TextEncoding::Utf16, "\xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), false, TextEncoding::Utf8, ""},
      {"\x01\x02\x03\x04 many controls", false, TextEncoding::Utf8, ""},
  };
  for (const Case& c : cases) {
    const auto bytes = B(c.bytes);
    EXPECT_EQ(LooksLikeText(bytes.data(), bytes.size()), c.text) << c.bytes;
    // For bytes that are not text, the encoding and decoded fields of the case are only fillers.
    if (!c.text) continue;
    const TextEncoding encoding = DetectEncoding(bytes.data(), bytes.size());
    EXPECT_EQ(encoding, c.encoding) << c.bytes;
    EXPECT_EQ(DecodeText(bytes.data(), bytes.size(), encoding), c.decoded);
  }
}

TEST(Preview, HexShowsOffsetsBytesAndPrintableCharacters) {
  // Eighteen bytes make one full line and one of two bytes, so the padding and the dot for 0x01
  // are both tested.
  const auto bytes = B(std::string("0123456789abcdef\x01Z", 18));
  EXPECT_EQ(HexDump(bytes.data(), bytes.size(), 0x100),
            "00000100  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef\n"
            "00000110  01 5A                                             .Z\n");
}

// Plays a reader's two steps: ask PreviewWants with the first bytes, then give MakePreview as much
// as it wanted.
TEST(Preview, KindsAndHowMuchIsRead) {
  // The 8 signature bytes and 100 zeros make the 108 that the first case states as its length. The
  // zeros also keep the oversized picture from passing as text.
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(100, '\0');
  struct Case {
    std::string name;
    std::int64_t length;
    std::string start;
    std::size_t wants;
    PreviewKind kind;
    bool partial;
  } cases[] = {
      {"a.png", 108, png, 108, PreviewKind::Image, false},
      {"huge.png", kImagePreviewBytes + 1, png, kHexPreviewBytes, PreviewKind::Hex, true},
      {"t.txt", 10 << 20, std::string(1000, 't'), kTextPreviewBytes, PreviewKind::Text, true},
      {"s.txt", 5, "short", 5, PreviewKind::Text, false},
      {"b.bin", 1 << 20, std::string(1000, '\0'), kHexPreviewBytes, PreviewKind::Hex, true},
      {"e", 0, "", 0, PreviewKind::Text, false},
  };
  for (const Case& c : cases) {
    const auto first = B(c.start);
    const std::size_t wants = PreviewWants(first.data(), first.size(), c.name, c.length);
    EXPECT_EQ(wants, c.wants) << c.name;
    // The member's start as the reader gives it: what was wanted, as far as it goes.
    std::vector<std::uint8_t> read = first;
    // Repeats the last byte up to the size wanted, so 1000 letters grow to 256 KiB that is still
    // text, and zeros stay zeros.
    read.resize(std::min<std::size_t>(wants, static_cast<std::size_t>(c.length)), c.start.empty() ? 0 : c.start.back());
    const Preview p = MakePreview(c.name, c.length, read);
    EXPECT_EQ(p.kind, c.kind) << c.name;
    EXPECT_EQ(p.Partial(), c.partial) << c.name;
    // The caption must speak of a part shown exactly when the preview is partial.
    EXPECT_EQ(p.caption.find("shown") != std::string::npos, c.partial) << p.caption;
  }
}

TEST(Preview, APictureTheFrontCannotDrawFallsBackToItsBytes) {
  // All 108 bytes are given, so this counts as a whole picture. They also fit within
  // kHexPreviewBytes, which is why the dump is not partial either.
  Preview p = MakePreview("a.png", 108, B("\x89PNG\r\n\x1a\n" + std::string(100, 'p')));
  ASSERT_EQ(p.kind, PreviewKind::Image);
  FallBackToHex(p);
  EXPECT_EQ(p.kind, PreviewKind::Hex);
  // Eight offset digits and two spaces make the ten characters compared.
  EXPECT_EQ(p.text.substr(0, 10), "00000000  ");
  EXPECT_FALSE(p.Partial());
}

}  // namespace
}  // namespace hoardex::browser
