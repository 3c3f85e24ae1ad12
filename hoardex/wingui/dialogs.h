// What the window asks its user: file and folder choosers, questions and a
// line of text. The program answers with the system's dialogs; the test
// build answers itself, so that it drives the same commands.
#ifndef HOARDEX_WINGUI_DIALOGS_H
#define HOARDEX_WINGUI_DIALOGS_H

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace hoardex::wingui {

class Questions {
 public:
  virtual ~Questions() = default;
  // An archive to open, or to make when save; "" when none was chosen.
  virtual std::string ArchiveFile(HWND owner, const std::string& title, const std::string& start, bool save) = 0;
  // Files to put in; none when none were chosen.
  virtual std::vector<std::string> Files(HWND owner, const std::string& title) = 0;
  virtual std::string Folder(HWND owner, const std::string& title, const std::string& start) = 0;
  virtual bool Confirm(HWND owner, const std::string& title, const std::string& text) = 0;
  virtual std::optional<std::string> Line(HWND owner, const std::string& title, const std::string& prompt,
                                          const std::string& start) = 0;
  virtual void Tell(HWND owner, const std::string& title, const std::string& text, bool error) = 0;
};

// The system's dialogs.
class DialogQuestions final : public Questions {
 public:
  std::string ArchiveFile(HWND owner, const std::string& title, const std::string& start, bool save) override;
  std::vector<std::string> Files(HWND owner, const std::string& title) override;
  std::string Folder(HWND owner, const std::string& title, const std::string& start) override;
  bool Confirm(HWND owner, const std::string& title, const std::string& text) override;
  std::optional<std::string> Line(HWND owner, const std::string& title, const std::string& prompt,
                                  const std::string& start) override;
  void Tell(HWND owner, const std::string& title, const std::string& text, bool error) override;
};

}  // namespace hoardex::wingui

#endif
