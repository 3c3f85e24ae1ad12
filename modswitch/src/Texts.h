#pragma once
// The program's texts, in the Windows-1250 code page (the class library converts them for the screen).
// Split literals keep a hex escape from swallowing the letters after it.

inline constexpr char kApplicationTitle[] = "ZLMR 2004";
inline constexpr char kWindowCaption[] = "ZELMOR 2004 v.1.1 TOPAZ";
inline constexpr char kStateFile[] = "Value.dat";

// "ZLMR włączony. Odpal FIFE 2004 i delektuj się grą!"
inline constexpr char kInstalledMessage[] = "ZLMR w\xB3\xB9" "czony. Odpal FIFE 2004 i delektuj si\xEA gr\xB9!";
// "ZLMR wyłączony. Aby uruchomic go ponownie wcisnij Install!"
inline constexpr char kRemovedMessage[] = "ZLMR wy\xB3\xB9" "czony. Aby uruchomic go ponownie wcisnij Install!";

// Credit lines under the picture.
inline constexpr char kCreditMod[] = "Mod: ZLMR";
inline constexpr char kCreditArt[] = "Topaz 2004";
// "Przełącznik v1.1"
inline constexpr char kCreditSwitcher[] = "Prze\xB3\xB9" "cznik v1.1";
