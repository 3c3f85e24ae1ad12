// List-file batches: one import or export per line of a text file.
#ifndef HOARDEX_MAIN_LISTFILE_H
#define HOARDEX_MAIN_LISTFILE_H

#include <string>
#include <string_view>
#include <vector>

namespace hoardex {

class Coffer;
class Progress;

// A line is read with room for this many characters, its line feed included;
// longer lines arrive in pieces of this size.
inline constexpr int kListLineCapacity = 2046;
inline constexpr int kMaxListFields = 8;
inline constexpr int kMaxListFieldLength = 259;

// What RunListFile runs for each line. The mode is an integer: the driver
// passes kListImport or kListExport, the aliases 2 and 3 mean the same, and
// any other value runs nothing (every line of two or more fields then
// counts as failed).
enum ListMode : int {
  kListImportAlias = 2,
  kListExportAlias = 3,
  kListImport = 4,
  kListExport = 5,
};

// Takes the next line (or piece of a long line) from the front of rest into
// text, cut at its first zero byte, carriage return or line feed. False when
// rest is empty.
bool ReadListLine(std::string_view& rest, std::string& text);

// Splits a line's text into at most 8 fields of at most 259 characters:
// double-quoted fields keep blanks, other fields end at a blank; blanks and
// tabs between fields are skipped.
std::vector<std::string> SplitListFields(std::string_view text);

// Runs one import (mode 2 or 4) or export (mode 3 or 5) per line on the open
// archive, printing a line per success and a summary, and telling progress
// (when given) how many lines of how many are done. False only when the
// list file cannot be opened.
bool RunListFile(Coffer& archive, const char* listPath, int mode, Progress* progress = nullptr);

}  // namespace hoardex

#endif
