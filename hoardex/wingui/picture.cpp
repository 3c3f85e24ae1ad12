/*
 * Turns a picture's encoded bytes into an opaque 32-bit bitmap. The bytes pass through a stream, a
 * decoder, the first frame and a format converter; the pixels are then blended onto the background
 * and copied into the bitmap. A call that fails on the way ends the work with nullptr, and the COM
 * objects are released by their holders.
 */
#include "hoardex/wingui/picture.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <limits>

namespace hoardex::wingui {

namespace {

// Named here rather than taken from the codecs' import library, which the program does not link.
constexpr CLSID kImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr GUID kBgra32 = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};
// Pictures larger are not drawn: their bytes are shown instead.
constexpr UINT kLargestSide = 16384;

// Holds one COM reference and releases it at the end of its scope. A copy would release the same
// reference twice, so copying is ruled out. Out() does not release what is already held and is for
// an empty holder.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace

// COM must be initialised on the calling thread. The caller owns the returned bitmap and frees it
// with DeleteObject; size is written only on success.
HBITMAP DecodePicture(const std::vector<std::uint8_t>& bytes, COLORREF background, SIZE& size) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<DWORD>::max()) return nullptr;
  Com<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(kImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                                reinterpret_cast<void**>(factory.Out())))) {
    return nullptr;
  }
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICFormatConverter> converter;
  // The stream reads the caller's bytes in place, so they must outlive it.
  if (FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
      FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(factory->CreateFormatConverter(converter.Out())) ||
      FAILED(converter->Initialize(frame.Get(), kBgra32, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  UINT width = 0, height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > kLargestSide ||
      height > kLargestSide) {
    return nullptr;
  }
  // The largest side gives 16384 * 4 = 65536 bytes a row and 1073741824 in all, which still fits
  // the UINT that CopyPixels takes.
  const UINT stride = width * 4;
  std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * height);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()))) return nullptr;

  // Laid on the background here, so that painting is a plain copy.
  const unsigned back[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  for (std::size_t at = 0; at < pixels.size(); at += 4) {
    const unsigned alpha = pixels[at + 3];
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest value: 200 at alpha 128 over 255 is (25600 + 32385 + 127)
      // / 255 = 227.
      pixels[at + c] = static_cast<BYTE>((pixels[at + c] * alpha + back[c] * (255 - alpha) + 127) / 255);
    }
    pixels[at + 3] = 255;
  }

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  // Rows of 32-bit pixels need no padding, so both buffers are laid out alike.
  std::memcpy(bits, pixels.data(), pixels.size());
  size = {static_cast<LONG>(width), static_cast<LONG>(height)};
  return bitmap;
}

}  // namespace hoardex::wingui
