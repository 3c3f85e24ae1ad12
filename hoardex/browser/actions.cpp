/*
 * Holds the window's commands as one fixed table and answers questions about it. InfoOf finds the
 * row of an action, MenuTitle names a menu, and ParseShortcut takes a shortcut text like those in
 * the rows apart. The table is the only thing kept here, and it does not change once it is built.
 */
#include "hoardex/browser/actions.h"

namespace hoardex::browser {

const std::vector<ActionInfo>& Actions() {
  // Built once, at the first call, so references to the rows stay good until the program ends. A
  // row that starts a new group sets the last flag, which means writing out the checkable flag
  // before it.
  static const std::vector<ActionInfo> table = {
      {Action::Open, Menu::File, "&Open...", "Ctrl+O", "Open a BIG archive."},
      {Action::New, Menu::File, "&New Archive...", "Ctrl+N", "Make a new, empty BIG archive and open it."},
      {Action::Reload, Menu::File, "&Reload", "F5", "Read the archive again from the disk."},
      {Action::Quit, Menu::File, "&Quit", "Ctrl+Q", "Close the window.", false, true},
      {Action::AddFiles, Menu::Edit, "&Add Files...", "Ctrl+I",
       "Put files into the archive, in the folder shown, packed as chosen."},
      {Action::AddFolder, Menu::Edit, "Add &Folder...", "Ctrl+Shift+I",
       "Put a folder and everything in it into the archive, in the folder shown, packed as chosen."},
      {Action::Delete, Menu::Edit, "&Delete", "Del", "Delete the selected members from the archive.", false, true},
      {Action::Rename, Menu::Edit, "Re&name", "F2", "Give the selected member another name."},
      {Action::SelectAll, Menu::Edit, "Select A&ll", "Ctrl+A", "Select every member listed.", false, true},
      {Action::Find, Menu::Edit, "&Filter Names", "Ctrl+F",
       "Show only the members whose names hold the text, or match a pattern with * and ?."},
      {Action::SearchText, Menu::Edit, "&Search in Members...", "Ctrl+Shift+F",
       "Show only the members whose contents hold a text."},
      {Action::ExtractSelected, Menu::Archive, "&Extract Selected...", "Ctrl+E",
       "Write the selected members into a folder."},
      {Action::ExtractAll, Menu::Archive, "Extract &All...", "Ctrl+Shift+E",
       "Write every member into a folder, in subfolders as their names say."},
      {Action::OpenMember, Menu::Archive, "&Open with Default Program", "Ctrl+Return",
       "Open the selected member with the program the desktop uses for its kind; offers to put it back when "
       "that program saves it."},
      {Action::Test, Menu::Archive, "&Test", "Ctrl+T", "Read every member and report what is wrong.", false, true},
      {Action::Rebuild, Menu::Archive, "&Rebuild", "Ctrl+R",
       "Write the archive anew: sorted, compact, without the holes changes leave."},
      {Action::PackNone, Menu::Packing, "&Store Unpacked", "", "Put files in as they are.", true},
      {Action::PackGreedy, Menu::Packing, "&Pack (/c)", "", "Pack files as they go in, as /c does.", true},
      {Action::PackStrong, Menu::Packing, "Pack &Harder (/c9)", "",
       "Pack files harder and more slowly, as /c9 does.", true},
      {Action::ShowMessages, Menu::View, "&Messages", "Ctrl+M", "Show or hide the messages of the operations."},
      {Action::Cancel, Menu::View, "&Cancel", "Esc", "Stop the operation that runs.", false, true},
      {Action::About, Menu::Help, "&About", "", "Which version this is."},
  };
  return table;
}

// Walks the table from the start. An action without a row gets the first row, that of Open, so a
// new action needs its row here.
const ActionInfo& InfoOf(Action action) {
  for (const ActionInfo& info : Actions()) {
    if (info.action == action) return info;
  }
  return Actions().front();
}

// The switch has no default, so a compiler that warns about unhandled enumerators points out a
// menu added without a title.
const char* MenuTitle(Menu menu) {
  switch (menu) {
    case Menu::File: return "&File";
    case Menu::Edit: return "&Edit";
    case Menu::Archive: return "&Archive";
    case Menu::Packing: return "&Packing";
    case Menu::View: return "&View";
    case Menu::Help: return "&Help";
    case Menu::None: break;
  }
  return "";
}

// Takes modifiers off the front until no plus is left, then checks the rest as the key:
// "Ctrl+Shift+E" sets ctrl and shift and leaves "E". Upper and lower case count, so "ctrl+O" gives
// nothing.
std::optional<Shortcut> ParseShortcut(std::string_view text) {
  Shortcut shortcut;
  for (;;) {
    const std::size_t plus = text.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = text.substr(0, plus);
    bool* flag = modifier == "Ctrl" ? &shortcut.ctrl : modifier == "Shift" ? &shortcut.shift
                                                     : modifier == "Alt"   ? &shortcut.alt
                                                                           : nullptr;
    // An unknown modifier refuses the whole text, and so does the same one twice, as in
    // "Ctrl+Ctrl+O".
    if (flag == nullptr || *flag) return std::nullopt;
    *flag = true;
    text.remove_prefix(plus + 1);
  }
  const bool letter = text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= '0' && text[0] <= '9'));
  // Two characters cover F1 to F9. Three are accepted for F10 to F12 alone, so "F13" and "F20" are
  // refused.
  bool function = text.size() >= 2 && text.size() <= 3 && text[0] == 'F' && text[1] >= '1' && text[1] <= '9';
  if (function && text.size() == 3) function = text[1] == '1' && text[2] >= '0' && text[2] <= '2';
  if (!letter && !function && text != "Del" && text != "Esc" && text != "Return") return std::nullopt;
  shortcut.key = std::string(text);
  return shortcut;
}

}  // namespace hoardex::browser
