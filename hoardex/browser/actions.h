// Everything a user can do in the window, as one table that every front
// reads: the menu it sits in, its label (with '&' before the letter that
// picks it in a menu), its keyboard shortcut in the portable "Ctrl+O" form,
// and what it does in a sentence (for tool tips and screen readers). The
// browser says which are enabled; the fronts only show them.
#ifndef HOARDEX_BROWSER_ACTIONS_H
#define HOARDEX_BROWSER_ACTIONS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hoardex::browser {

enum class Action {
  Open,
  New,
  Reload,
  Quit,
  AddFiles,
  AddFolder,
  Delete,
  Rename,
  SelectAll,
  Find,
  SearchText,
  ExtractSelected,
  ExtractAll,
  OpenMember,
  Test,
  Rebuild,
  PackNone,
  PackGreedy,
  PackStrong,
  Cancel,
  ShowMessages,
  About,
};

enum class Menu { File, Edit, Archive, Packing, View, Help, None };

struct ActionInfo {
  Action action;
  Menu menu;
  const char* label;
  const char* shortcut;     // "" for none
  const char* description;  // one sentence
  bool checkable = false;   // a choice that stays on (the packing)
  bool separatorBefore = false;
};

// In menu order; each action once.
const std::vector<ActionInfo>& Actions();
const ActionInfo& InfoOf(Action action);
// The menus' titles, with their '&' letters.
const char* MenuTitle(Menu menu);

// A shortcut taken apart, for a front that binds keys itself: the key is a
// letter or digit ("O"), "F1" to "F12", "Del", "Esc" or "Return".
struct Shortcut {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::string key;
};
// Nothing for "" and for what is not a shortcut of that form.
std::optional<Shortcut> ParseShortcut(std::string_view text);

}  // namespace hoardex::browser

#endif
