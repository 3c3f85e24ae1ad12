// The lines of a list file and the fields of a line, as list-file batches
// read them (the rules are the README's, exactly).
#ifndef HOARDEX_ARCHIVE_FORMAT_LIST_FILE_H
#define HOARDEX_ARCHIVE_FORMAT_LIST_FILE_H

#include <string>
#include <string_view>
#include <vector>

namespace hoardex {

// A line is read with room for this many characters, its line feed included;
// longer lines arrive in pieces of this size.
inline constexpr int kListLineCapacity = 2046;
inline constexpr int kMaxListFields = 8;
inline constexpr int kMaxListFieldLength = 259;

// Takes the next line (or piece of a long line) from the front of rest into
// text, cut at its first zero byte, carriage return or line feed. False when
// rest is empty.
bool ReadListLine(std::string_view& rest, std::string& text);

// Notepad marks UTF-16 ("Unicode") with a byte order mark; a first line
// that begins with one means the file is UTF-16, which list files are not.
bool StartsAsUtf16(std::string_view firstLine);
// Notepad's "UTF-8 with BOM" puts a mark in front of the first field: it is
// taken off.
void SkipUtf8Mark(std::string& firstLine);

// Splits a line's text into at most 8 fields of at most 259 characters:
// double-quoted fields keep blanks, other fields end at a blank; blanks and
// tabs between fields are skipped.
std::vector<std::string> SplitListFields(std::string_view text);

}  // namespace hoardex

#endif
