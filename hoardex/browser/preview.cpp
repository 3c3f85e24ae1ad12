/*
 * Turns the first bytes of a member into what a window can show: a whole picture, UTF-8 text or a
 * hex dump. PreviewWants tells a caller how many bytes to read, and MakePreview then judges the
 * bytes it gets with the same tests in the same order: picture, then text, then the dump as the
 * last resort. FallBackToHex ends that path and can also turn a finished picture into a dump from
 * the bytes it holds. The functions keep no state between calls.
 */
#include "hoardex/browser/preview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hoardex/browser/format.h"

namespace hoardex::browser {

namespace {

// Only name is folded, and only its ASCII letters, so tail must be given in lower case: "kit.TGA"
// ends with ".tga", but a tail of ".TGA" would match nothing.
bool EndsWithFolded(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = name[name.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != tail[i]) return false;
  }
  return true;
}

// The count is tested first so that memcmp stays within the bytes given. The length is passed in
// because some signatures hold zero bytes.
bool Starts(const std::uint8_t* bytes, std::size_t count, const char* signature, std::size_t length) {
  return count >= length && std::memcmp(bytes, signature, length) == 0;
}

std::uint32_t LE32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// A TGA header that a reader would take: no or a plain colour map, a known
// image type, a picture of some size at a usual depth.
bool SaneTga(const std::uint8_t* h, std::size_t count) {
  if (count < 18) return false;
  const int mapType = h[1], type = h[2], depth = h[16];
  const int width = h[12] | (h[13] << 8), height = h[14] | (h[15] << 8);
  const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return mapType <= 1 && knownType && knownDepth && width > 0 && height > 0;
}

// The length of a valid UTF-8 sequence starting at p (limit bytes there),
// 0 when it is invalid, -1 when it is cut by the limit.
int Utf8Sequence(const std::uint8_t* p, std::size_t limit) {
  const std::uint8_t c = p[0];
  int length;
  std::uint32_t min;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // Keeps the lead byte's payload bits: the mask is 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
  std::uint32_t value = c & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // A cut is reported only after the bytes before it proved to be continuation bytes, so a
    // broken sequence near the end still gives 0.
    if (static_cast<std::size_t>(i) >= limit) return -1;
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  // Refuses overlong forms, such as E0 80 80, which gives 0 where three bytes must give at least
  // 0x800, as well as surrogates and values past U+10FFFF.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252's 0x80 to 0x9F; its five holes become U+FFFD.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool HasUtf16Mark(const std::uint8_t* bytes, std::size_t count) {
  return count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

}  // namespace

ImageFormat DetectImage(const std::uint8_t* b, std::size_t n, std::string_view name) {
  if (Starts(b, n, "\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
  if (Starts(b, n, "\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
  if (Starts(b, n, "GIF87a", 6) || Starts(b, n, "GIF89a", 6)) return ImageFormat::Gif;
  // A BMP's header size is one of the known ones.
  if (Starts(b, n, "BM", 2) && n >= 18) {
    // Bytes 14 to 17 hold the header size, which n >= 18 makes readable. Text that merely begins
    // with BM has four characters here, a number far above 124.
    const std::uint32_t header = LE32(b + 14);
    if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 || header == 124) {
      return ImageFormat::Bmp;
    }
  }
  // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are not compared.
  if (n >= 12 && Starts(b, n, "RIFF", 4) && std::memcmp(b + 8, "WEBP", 4) == 0) return ImageFormat::Webp;
  if (Starts(b, n, "II*\0", 4) || Starts(b, n, "MM\0*", 4)) return ImageFormat::Tiff;
  // Four such plain bytes prove little, so the image count in bytes 4 and 5 must not be zero and
  // the name must agree.
  if (Starts(b, n, "\0\0\1\0", 4) && n >= 6 && (b[4] | b[5]) != 0 && EndsWithFolded(name, ".ico")) return ImageFormat::Ico;
  if (EndsWithFolded(name, ".tga") && SaneTga(b, n)) return ImageFormat::Tga;
  return ImageFormat::None;
}

bool LooksLikeText(const std::uint8_t* bytes, std::size_t count) {
  // UTF-16 stores ASCII characters with a zero byte each, so the mark must be looked for before
  // the zero test below.
  if (HasUtf16Mark(bytes, count)) return true;
  std::size_t control = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t c = bytes[i];
    if (c == 0) return false;
    // 0x1A passes because old DOS text files may end with it.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A) ++control;
  }
  // A stray control character is still text; many are not.
  return control * 100 <= count;
}

TextEncoding DetectEncoding(const std::uint8_t* bytes, std::size_t count) {
  if (HasUtf16Mark(bytes, count)) return TextEncoding::Utf16;
  for (std::size_t i = 0; i < count;) {
    const int length = Utf8Sequence(bytes + i, count - i);
    // Only the end of the input can cut a sequence, so everything before it was valid and UTF-8
    // stands.
    if (length < 0) break;
    if (length == 0) return TextEncoding::Windows1252;
    i += static_cast<std::size_t>(length);
  }
  return TextEncoding::Utf8;
}

std::string DecodeText(const std::uint8_t* bytes, std::size_t count, TextEncoding encoding) {
  std::string out;
  out.reserve(count + count / 8);
  switch (encoding) {
    case TextEncoding::Utf8: {
      std::size_t i = count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
      while (i < count) {
        const int length = Utf8Sequence(bytes + i, count - i);
        if (length < 0) break;
        // DetectEncoding does not choose UTF-8 for such bytes, but a caller may pass it anyway.
        // One bad byte becomes one U+FFFD, and decoding resumes at the next byte.
        if (length == 0) {
          out += "\xEF\xBF\xBD";
          ++i;
          continue;
        }
        out.append(reinterpret_cast<const char*>(bytes + i), static_cast<std::size_t>(length));
        i += static_cast<std::size_t>(length);
      }
      break;
    }
    case TextEncoding::Utf16: {
      // The mark's first byte gives the byte order, and the loop starts at 2 to step over the
      // mark. An odd last byte is left out.
      const bool little = count >= 2 && bytes[0] == 0xFF;
      for (std::size_t i = 2; i + 1 < count; i += 2) {
        std::uint32_t unit = little ? (bytes[i] | (bytes[i + 1] << 8)) : ((bytes[i] << 8) | bytes[i + 1]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          // A pair cut by the end is dropped; the text before it is kept.
          if (i + 3 >= count) break;
          const std::uint32_t low = little ? (bytes[i + 2] | (bytes[i + 3] << 8)) : ((bytes[i + 2] << 8) | bytes[i + 3]);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
            // step of i then passes the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
          } else {
            // Only the lone high half is replaced; the unit after it is read on its own in the
            // next round.
            unit = 0xFFFD;
          }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          unit = 0xFFFD;
        }
        AppendUtf8(out, unit);
      }
      break;
    }
    case TextEncoding::Windows1252:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = bytes[i];
        // Bytes from 0xA0 up equal their code points, so E9 is U+00E9, while 0x80 goes through the
        // table and gives U+20AC.
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
      }
      break;
  }
  return out;
}

std::string HexDump(const std::uint8_t* bytes, std::size_t count, std::int64_t firstOffset) {
  std::string out;
  out.reserve((count + 15) / 16 * 78);
  // A full line takes 10 characters for an eight-digit offset and its spaces, 48 for the bytes, 2
  // for gaps and 16 printable ones, 76 in all. A sixteen-digit offset makes it 84, which still
  // fits.
  char line[96];
  for (std::size_t at = 0; at < count; at += 16) {
    int n = std::snprintf(line, sizeof line, "%08llX  ", static_cast<unsigned long long>(firstOffset + static_cast<std::int64_t>(at)));
    for (std::size_t k = 0; k < 16; ++k) {
      if (at + k < count) {
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X ", bytes[at + k]);
      } else {
        // Pads a short last line so that its printable column stays under the others.
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "   ");
      }
      if (k == 7) line[n++] = ' ';
    }
    line[n++] = ' ';
    for (std::size_t k = 0; k < 16 && at + k < count; ++k) {
      const std::uint8_t c = bytes[at + k];
      line[n++] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    out.append(line, static_cast<std::size_t>(n));
    out += '\n';
  }
  return out;
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf16: return "UTF-16";
    case TextEncoding::Windows1252: return "Windows-1252";
  }
  return "";
}

const char* ImageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Tga: return "TGA";
    case ImageFormat::Webp: return "WebP";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Ico: return "ICO";
    case ImageFormat::None: break;
  }
  return "";
}

std::size_t PreviewWants(const std::uint8_t* first, std::size_t count, std::string_view name, std::int64_t length) {
  // A negative length counts as 0, since the cast would make it a huge size.
  const auto whole = static_cast<std::size_t>(std::max<std::int64_t>(length, 0));
  // A picture above the limit falls through and is judged like other bytes, so one with zero bytes
  // at its start asks for kHexPreviewBytes.
  if (DetectImage(first, count, name) != ImageFormat::None && length <= kImagePreviewBytes) return whole;
  if (LooksLikeText(first, count)) return std::min(whole, kTextPreviewBytes);
  return std::min(whole, kHexPreviewBytes);
}

namespace {

// Reads p.length and p.shown, so both must be set before the caption is made.
std::string Shown(const Preview& p, const char* what) {
  std::string caption = std::string(what) + ", " + FormatBytes(p.length);
  if (p.Partial()) caption += " (the first " + FormatBytes(p.shown) + " shown)";
  return caption;
}

}  // namespace

Preview MakePreview(std::string_view name, std::int64_t length, std::vector<std::uint8_t> bytes) {
  Preview p;
  p.name = std::string(name);
  p.length = length;
  const std::size_t sniff = std::min(bytes.size(), kSniffBytes);
  p.image = DetectImage(bytes.data(), sniff, name);
  // Only a member read to its last byte becomes a picture; one whose reading stopped early goes on
  // as text or bytes.
  if (p.image != ImageFormat::None && static_cast<std::int64_t>(bytes.size()) == length) {
    p.kind = PreviewKind::Image;
    p.shown = length;
    p.bytes = std::move(bytes);
    p.caption = Shown(p, (std::string(ImageFormatName(p.image)) + " picture").c_str());
    return p;
  }
  p.image = ImageFormat::None;
  // Must come before the text test, which accepts an empty input and would caption it as UTF-8.
  if (length == 0) {
    p.kind = PreviewKind::Text;
    p.caption = "Empty";
    return p;
  }
  if (LooksLikeText(bytes.data(), sniff)) {
    // This limit can fall inside a character: DetectEncoding tolerates that and DecodeText drops
    // the partial one, though shown still counts its bytes.
    const std::size_t count = std::min(bytes.size(), kTextPreviewBytes);
    p.kind = PreviewKind::Text;
    p.encoding = DetectEncoding(bytes.data(), count);
    p.text = DecodeText(bytes.data(), count, p.encoding);
    p.shown = static_cast<std::int64_t>(count);
    p.caption = Shown(p, (std::string("Text, ") + EncodingName(p.encoding)).c_str());
    return p;
  }
  bytes.resize(std::min(bytes.size(), kHexPreviewBytes));
  p.bytes = std::move(bytes);
  FallBackToHex(p);
  return p;
}

// Works from preview.bytes, which MakePreview fills for pictures and dumps but leaves empty for
// text. A large picture is trimmed first, so shown, the dump and the caption agree and Partial()
// may become true.
void FallBackToHex(Preview& preview) {
  if (preview.bytes.size() > kHexPreviewBytes) preview.bytes.resize(kHexPreviewBytes);
  preview.kind = PreviewKind::Hex;
  preview.image = ImageFormat::None;
  preview.shown = static_cast<std::int64_t>(preview.bytes.size());
  preview.text = HexDump(preview.bytes.data(), preview.bytes.size());
  preview.caption = Shown(preview, "Bytes");
}

}  // namespace hoardex::browser
