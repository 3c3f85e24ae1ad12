// The arguments after the archive. The newer commands read them by rules:
// options (the packing flags, a dry run) anywhere before "--", operands in
// order, and a word that looks like an option but is none refused with a
// hint, before anything is opened. The six first commands take theirs as
// they always did, and hear on standard error of what they ignore.
#ifndef HOARDEX_MAIN_ARGUMENTS_H
#define HOARDEX_MAIN_ARGUMENTS_H

#include <optional>
#include <string>
#include <vector>

#include "hoardex/archive/api/options.h"

namespace hoardex {

// What an operand is: a file or folder outside the archive, or a name,
// pattern or prefix inside it (which never begins with - or /).
enum class Operand { Path, Name };

struct ArgumentRules {
  std::vector<Operand> operands;
  std::size_t required = 0;
  bool repeats = false;  // the last operand may be given any number of times
  bool packing = false;  // takes /c and /c9
  bool dryRun = false;   // takes /dry
};

struct Arguments {
  std::vector<std::string> operands;
  std::optional<Packing> packing;
  bool dryRun = false;
};

enum class ArgumentCheck {
  Accepted,
  Refused,  // said why on standard error: exit 1, nothing opened
  Missing,  // an operand is missing (said): a wrong command line
};

// Reads argv[3] on for command by rules into read.
ArgumentCheck ReadArguments(const char* command, const ArgumentRules& rules, int argc, char* const* argv,
                            Arguments& read);

// Warns on standard error of each argument of a first command that it
// ignores (extra words, a fifth argument of /i that is no packing flag),
// so that a typo does not pass unseen. Standard output stays as it was.
void WarnOfIgnoredArguments(const char* command, int argc, char* const* argv);

// The usage line of command ("hoardex /a [bigfile] ..."), or "".
std::string UsageOf(const char* command);

// Whether a word in the place of an operand of that kind looks like an
// option: a name or pattern beginning with - or /, or a path beginning
// with - (the path "-" aside), or one such as /C or /c8 that names nothing.
bool LooksLikeOption(const std::string& word, Operand kind);

}  // namespace hoardex

#endif
