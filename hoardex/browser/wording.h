// What a front asks and tells in words, worded once for every front.
#ifndef HOARDEX_BROWSER_WORDING_H
#define HOARDEX_BROWSER_WORDING_H

#include <cstddef>
#include <string>
#include <vector>

#include "hoardex/browser/browser.h"

namespace hoardex::browser {

// Replaced members named in the question before "and n more".
inline constexpr std::size_t kNamedReplacements = 20;

std::string DeleteQuestion(std::size_t count);
// The members a plan would replace, named up to kNamedReplacements.
std::string ReplaceQuestion(const std::vector<std::string>& replaced);
std::string PutBackQuestion(const EditedMember& edit);
// A line of the messages list: a heading as it is, others after their level.
std::string MessageText(const MessageLine& line);
std::string AboutText();

}  // namespace hoardex::browser

#endif
