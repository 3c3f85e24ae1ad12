// Where a member lands when an archive is extracted into a folder: its name
// split at backslashes (and slashes) into subfolders and a file name. Names that would
// lead out of the folder, or that the file system cannot hold as they are,
// are refused, so that nothing is ever written outside the folder and no two
// spellings land on one file unnoticed.
#ifndef HOARDEX_ARCHIVE_FORMAT_MEMBER_PATH_H
#define HOARDEX_ARCHIVE_FORMAT_MEMBER_PATH_H

#include <string_view>
#include <vector>

#include "hoardex/paths/paths.h"

namespace hoardex {

enum class NameRefusal {
  None,
  Absolute,            // begins with '\' or '/'
  Drive,               // begins with a letter and a colon
  ParentPart,          // a ".." part
  DotPart,             // a "." part: the same file under a second spelling
  EmptyPart,           // an empty name, or two separators in a row, or one at the end
  ForbiddenCharacter,  // Windows: < > : " | ? * and control characters
  ReservedDevice,      // Windows: CON, PRN, AUX, NUL, COM0-9, LPT0-9 ... with or without an extension
  TrailingDotOrBlank,  // Windows: a part ending in '.' or ' ', which Windows drops
};

// Splits name into its parts (views into name), or says why it is refused;
// parts is then unspecified.
NameRefusal SplitMemberName(std::string_view name, std::vector<std::string_view>& parts,
                            PathStyle style = kNativePathStyle);

// Why a name is refused, as the messages say it.
const char* RefusalText(NameRefusal refusal);

}  // namespace hoardex

#endif
