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

// A switch that cannot be done, put together as the lines
// "Nie można przenieść pliku", "<from>", "do", "<to>:", "<reason>." (each path on a line of its own, so that no
// box breaks it) and then either "Nic nie zostało zmienione." or "Nie udało się przywrócić plików:" with lines
// "<from> (jest teraz <to>): <reason>".
inline constexpr char kCannotMoveFile[] = "Nie mo\xBFna przenie\x9C\xE6 pliku";
inline constexpr char kMoveTo[] = "do";
// "nazwa jest już zajęta"
inline constexpr char kNameTaken[] = "nazwa jest ju\xBF zaj\xEAta";
// "Nic nie zostało zmienione."
inline constexpr char kNothingChanged[] = "Nic nie zosta\xB3o zmienione.";
// "Nie udało się przywrócić plików:"
inline constexpr char kNotMovedBack[] = "Nie uda\xB3o si\xEA przywr\xF3" "ci\xE6 plik\xF3w:";
inline constexpr char kNowAt[] = " (jest teraz ";

// The state in words, beside the buttons.
// "ZLMR włączony"
inline constexpr char kModOn[] = "ZLMR w\xB3\xB9" "czony";
// "ZLMR wyłączony"
inline constexpr char kModOff[] = "ZLMR wy\xB3\xB9" "czony";
// "Stan nieznany"
inline constexpr char kModUnknown[] = "Stan nieznany";

// No state to read, put together as "<what> w folderze:", the folder on a line of its own, then what to do.
// "Nie znaleziono pliku Value.dat w folderze:"
inline constexpr char kStateMissing[] = "Nie znaleziono pliku Value.dat w folderze:";
// "Przełącznik trzeba uruchomić z folderu gry (tego, w którym jest folder data)."
inline constexpr char kStartInGameFolder[] =
    "Prze\xB3\xB9" "cznik trzeba uruchomi\xE6 z folderu gry (tego, w kt\xF3rym jest folder data).";
// "Jeśli to folder gry, a mod jest wyłączony, utwórz w nim plik Value.dat z jednym wierszem: 0."
inline constexpr char kCreateStateFile[] =
    "Je\x9Cli to folder gry, a mod jest wy\xB3\xB9" "czony, utw\xF3rz w nim plik Value.dat z jednym wierszem: 0.";
// "Nie można odczytać pliku Value.dat w folderze:"
inline constexpr char kStateUnreadable[] = "Nie mo\xBFna odczyta\xE6 pliku Value.dat w folderze:";
// "Plik Value.dat w folderze:"
inline constexpr char kStateEmptyIn[] = "Plik Value.dat w folderze:";
// "jest pusty. Wpisz w nim 0, gdy mod jest wyłączony, albo 1, gdy jest włączony."
inline constexpr char kStateEmpty[] =
    "jest pusty. Wpisz w nim 0, gdy mod jest wy\xB3\xB9" "czony, albo 1, gdy jest w\xB3\xB9" "czony.";
