// What a window shows of one member: its text, its picture, or its bytes in
// hexadecimal, decided by what it holds. Pure functions on bytes read from
// the member's start.
#ifndef HOARDEX_BROWSER_PREVIEW_H
#define HOARDEX_BROWSER_PREVIEW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hoardex::browser {

// How much of a member is read for each kind of preview.
inline constexpr std::size_t kSniffBytes = 64 * 1024;          // to decide the kind
inline constexpr std::size_t kTextPreviewBytes = 256 * 1024;   // text shown from the start
inline constexpr std::size_t kHexPreviewBytes = 64 * 1024;     // bytes shown in hexadecimal
inline constexpr std::int64_t kImagePreviewBytes = 32 << 20;   // pictures larger are shown as bytes

enum class PreviewKind { None, Text, Image, Hex, Failed };
enum class TextEncoding { Utf8, Utf16, Windows1252 };

// The picture formats told by their first bytes (or, for TGA, which has no
// signature, by name and a sane header).
enum class ImageFormat { None, Png, Jpeg, Bmp, Gif, Tga, Webp, Tiff, Ico };

ImageFormat DetectImage(const std::uint8_t* bytes, std::size_t count, std::string_view name);
// Text when the start holds no zero bytes and few control characters
// besides tab, line ends and form feed; a UTF-16 byte order mark makes it
// text too.
bool LooksLikeText(const std::uint8_t* bytes, std::size_t count);
// UTF-8 when the bytes are valid UTF-8 (a sequence cut at the end of what
// was read counts as valid), UTF-16 after its byte order mark, otherwise
// Windows-1252, the code page of the game's platform.
TextEncoding DetectEncoding(const std::uint8_t* bytes, std::size_t count);
// The bytes as UTF-8 text (a byte order mark dropped, a cut sequence at the
// end dropped, line ends kept).
std::string DecodeText(const std::uint8_t* bytes, std::size_t count, TextEncoding encoding);
// Sixteen bytes a line: offset, bytes, and their printable ASCII.
std::string HexDump(const std::uint8_t* bytes, std::size_t count, std::int64_t firstOffset = 0);
// The name of an encoding or an image format, for the preview's caption.
const char* EncodingName(TextEncoding encoding);
const char* ImageFormatName(ImageFormat format);

// One member's preview, as the worker made it.
struct Preview {
  PreviewKind kind = PreviewKind::None;
  std::int32_t member = -1;   // its row
  std::string name;
  std::int64_t length = 0;    // the member's whole length, unpacked
  std::int64_t shown = 0;     // bytes of it the preview holds
  TextEncoding encoding = TextEncoding::Utf8;
  ImageFormat image = ImageFormat::None;
  std::string text;                 // Text: as UTF-8; Hex: the dump
  std::vector<std::uint8_t> bytes;  // Image: the whole member; Hex: what the dump shows
  std::string caption;              // one line above the preview: kind, size, how much is shown

  bool Partial() const { return shown < length; }
};

// Makes the preview of bytes read from a member's start (the member being
// length bytes long), for a member of that name.
Preview MakePreview(std::string_view name, std::int64_t length, std::vector<std::uint8_t> bytes);
// How many bytes MakePreview wants, given the first bytes: the whole of a
// picture, the text's first part, or the bytes a hex dump shows.
std::size_t PreviewWants(const std::uint8_t* first, std::size_t count, std::string_view name, std::int64_t length);
// A picture the front cannot draw is shown as bytes instead.
void FallBackToHex(Preview& preview);

}  // namespace hoardex::browser

#endif
