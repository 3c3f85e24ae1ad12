// A member's picture drawn by the system's imaging component, as a bitmap
// ready to paint, transparent parts laid on the window's colour.
#ifndef HOARDEX_WINGUI_PICTURE_H
#define HOARDEX_WINGUI_PICTURE_H

#include <windows.h>

#include <cstdint>
#include <vector>

namespace hoardex::wingui {

// Nothing (nullptr) when the system cannot read the bytes as a picture.
HBITMAP DecodePicture(const std::vector<std::uint8_t>& bytes, COLORREF background, SIZE& size);

}  // namespace hoardex::wingui

#endif
