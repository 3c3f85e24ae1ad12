// The window's texts as the wide calls take them. Paths and the model's own
// texts are UTF-8; member names are the archive's bytes, which the game
// reads in the system's ANSI code page, and are shown and typed so.
#ifndef HOARDEX_WINGUI_TEXT_H
#define HOARDEX_WINGUI_TEXT_H

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace hoardex::wingui {

// UTF-8 (paths, labels, previews); a malformed sequence is read as ANSI.
std::wstring Wide(std::string_view utf8);
// A member name's bytes, through the ANSI code page.
std::wstring WideName(std::string_view bytes);
// A typed member name back to its bytes; nothing when the code page cannot
// hold one of its characters (never a '?' in a name).
std::optional<std::string> NameBytes(std::wstring_view text);
// A path from a drop, a dialog or the command line.
std::string Utf8Path(std::wstring_view path);
// A window's text as UTF-8.
std::string WindowText(HWND window);

}  // namespace hoardex::wingui

#endif
