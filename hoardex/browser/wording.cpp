/*
 * Turns counts, names and records the caller passes into finished question and message strings,
 * keeping no state and showing nothing itself.
 */
#include "hoardex/browser/wording.h"

#include "hoardex/messages/msgnode.h"
#include "hoardex/version.h"

namespace hoardex::browser {

namespace {

std::string Counted(std::size_t count, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so 0 gives "0 members".
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

std::string DeleteQuestion(std::size_t count) {
  return "Delete " + Counted(count, "selected member", "selected members") + " from the archive?";
}

std::string ReplaceQuestion(const std::vector<std::string>& replaced) {
  std::string text = Counted(replaced.size(), "member", "members") + " of the same name will be replaced:\n";
  // The heading's own line break plus the one before the first name leave a blank line between
  // them; 21 names list 20, then "and 1 more".
  for (std::size_t i = 0; i < replaced.size() && i < kNamedReplacements; ++i) text += '\n' + replaced[i];
  if (replaced.size() > kNamedReplacements) text += "\nand " + std::to_string(replaced.size() - kNamedReplacements) + " more";
  return text;
}

// A member with Packing::None gets no mention of packing.
std::string PutBackQuestion(const EditedMember& edit) {
  return edit.member + " was saved in another program. Put it back into the archive" +
         (edit.packing == Packing::None ? "" : ", packed as it was") + "?";
}

std::string MessageText(const MessageLine& line) {
  if (line.heading) return line.text;
  return std::string(LevelName(line.level)) + ": " + line.text;
}

std::string AboutText() {
  return std::string("hoardex-gui ") + HOARDEX_TOOL_VERSION +
         ": look inside BIG archives, take files out and put files in.\nArchive engine " + HOARDEX_ENGINE_VERSION + ".";
}

}  // namespace hoardex::browser
