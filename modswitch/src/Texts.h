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

// A switch that cannot be done, put together as
// "Nie można przenieść pliku <from> do <to>: <reason>." and, on the next line, either
// "Nic nie zostało zmienione." or "Nie udało się przywrócić plików:" with lines "<from> (jest teraz <to>): <reason>".
inline constexpr char kCannotMoveFile[] = "Nie mo\xBFna przenie\x9C\xE6 pliku ";
inline constexpr char kMoveTo[] = " do ";
// "nazwa jest już zajęta"
inline constexpr char kNameTaken[] = "nazwa jest ju\xBF zaj\xEAta";
// "Nic nie zostało zmienione."
inline constexpr char kNothingChanged[] = "Nic nie zosta\xB3o zmienione.";
// "Nie udało się przywrócić plików:"
inline constexpr char kNotMovedBack[] = "Nie uda\xB3o si\xEA przywr\xF3" "ci\xE6 plik\xF3w:";
inline constexpr char kNowAt[] = " (jest teraz ";
