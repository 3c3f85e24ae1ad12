#include "hoardex/main/arguments.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "hoardex/main/progress_line.h"
#include "hoardex/messages/texts.h"
#include "hoardex/platform/platform.h"

namespace hoardex {

namespace {

// Whether a word meant some option: folded, without its leading dashes or
// slash, it begins with what that option's word begins with.
bool Meant(const std::string& word, const char* start) {
  std::size_t at = 0;
  while (at < word.size() && (word[at] == '-' || word[at] == '/')) ++at;
  for (const char* c = start; *c != '\0'; ++c, ++at) {
    if (at >= word.size() || std::tolower(static_cast<unsigned char>(word[at])) != *c) return false;
  }
  return true;
}

}  // namespace

std::string UsageOf(const char* command) {
  const std::string usage = text::kUsage;
  const std::string wanted = std::string("hoardex ") + command + " ";
  for (std::size_t start = 0; start < usage.size();) {
    std::size_t end = usage.find('\n', start);
    if (end == std::string::npos) end = usage.size();
    const std::size_t at = usage.find(wanted, start);
    if (at != std::string::npos && at < end) {
      // Without the note some lines carry after two blanks.
      const std::size_t note = usage.find("  ", at);
      return usage.substr(at, std::min(end, note) - at);
    }
    start = end + 1;
  }
  return "";
}

bool LooksLikeOption(const std::string& word, Operand kind) {
  if (word.size() < 2) return false;
  if (word[0] == '-') return true;
  if (word[0] != '/') return false;
  if (kind == Operand::Name) return true;
  // A path from the root is a path, unless it is a short word of one part
  // that names nothing (/C, /c8, /dr).
  if (word.size() > 5 || word.find('/', 1) != std::string::npos) return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(word[i]))) return false;
  }
  return !platform::Exists(word.c_str());
}

ArgumentCheck ReadArguments(const char* command, const ArgumentRules& rules, int argc, char* const* argv,
                            Arguments& read) {
  read = Arguments();
  bool options = true;
  for (int i = 3; i < argc; ++i) {
    const std::string word = argv[i];
    if (options && word == "--") {
      options = false;
      continue;
    }
    if (options && rules.packing && PackingFlag(word)) {
      read.packing = PackingFlag(word);
      continue;
    }
    if (options && rules.dryRun && word == text::kDryRunWord) {
      read.dryRun = true;
      continue;
    }
    const std::size_t place = read.operands.size();
    const bool tooMany = place >= rules.operands.size() && !rules.repeats;
    // A mistyped option is named as one, wherever it stands.
    const Operand kind = rules.operands.empty() || tooMany
                             ? Operand::Name
                             : rules.operands[std::min(place, rules.operands.size() - 1)];
    if (options && (rules.packing || rules.dryRun || !tooMany) && LooksLikeOption(word, kind)) {
      const char* hint = rules.packing && Meant(word, "c")                               ? text::kHintPacking
                         : rules.dryRun && (Meant(word, "dry") || Meant(word, "n"))      ? text::kHintDryRun
                                                                                         : text::kHintDashes;
      ConsoleErrorf(text::kNoSuchOption, word.c_str(), command, hint);
      return ArgumentCheck::Refused;
    }
    if (tooMany) {
      ConsoleErrorf(text::kOneTooMany, word.c_str(), UsageOf(command).c_str());
      return ArgumentCheck::Refused;
    }
    // A name inside the archive is spelled as the game reads it.
    std::string operand = word;
    if (kind == Operand::Name && !platform::MemberNameOfFile(word, operand)) {
      ConsoleErrorf(text::kNoMemberName, word.c_str());
      return ArgumentCheck::Refused;
    }
    read.operands.push_back(std::move(operand));
  }
  if (read.operands.size() < rules.required) {
    std::string missing;
    const std::string usage = UsageOf(command);
    // The names of the missing operands, as the usage gives them after the
    // archive's.
    std::vector<std::string> names;
    for (std::size_t at = usage.find('['); at != std::string::npos; at = usage.find('[', at + 1)) {
      names.push_back(usage.substr(at, usage.find(']', at) - at + 1));
    }
    for (std::size_t k = read.operands.size(); k < rules.required && k + 1 < names.size(); ++k) {
      missing += (missing.empty() ? "" : " ") + names[k + 1];
    }
    ConsoleErrorf(text::kMissingArguments, command, missing.c_str());
    return ArgumentCheck::Missing;
  }
  return ArgumentCheck::Accepted;
}

void WarnOfIgnoredArguments(const char* command, int argc, char* const* argv) {
  // What each takes after the archive, as the usage names it; /i's fifth
  // argument is its packing flag, when it is one.
  struct Takes {
    const char* command;
    std::vector<std::pair<const char*, Operand>> operands;
  };
  static const Takes kTakes[] = {
      {"/i", {{"[internalfile]", Operand::Name}, {"[sourcefile]", Operand::Path}}},
      {"/e", {{"[internalfile]", Operand::Name}, {"[destfile]", Operand::Path}}},
      {"/il", {{"[listfile]", Operand::Path}}},
      {"/el", {{"[listfile]", Operand::Path}}},
  };
  int takes = 0;
  for (const Takes& entry : kTakes) {
    if (std::strcmp(command, entry.command) != 0) continue;
    takes = static_cast<int>(entry.operands.size());
    // A flag in an operand's place most likely means one is missing.
    for (int k = 0; k < takes && 3 + k < argc; ++k) {
      const auto& [what, kind] = entry.operands[static_cast<std::size_t>(k)];
      const std::string word = argv[3 + k];
      if (PackingFlag(word) || LooksLikeOption(word, kind)) ConsoleErrorf(text::kTakenAsOperand, word.c_str(), what);
    }
  }
  for (int i = 3 + takes; i < argc; ++i) {
    if (std::strcmp(command, "/i") == 0 && i == 5) {
      if (!PackingFlag(argv[i])) ConsoleErrorf(text::kNoPackingFlag, argv[i]);
      continue;
    }
    ConsoleErrorf(text::kIgnoredArgument, argv[i], UsageOf(command).c_str());
  }
}

}  // namespace hoardex
