#include "hoardex/main/driver.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hoardex/messages/texts.h"
#include "hoardex/platform/utf16.h"

// The command line as the user typed it, whatever the code page: in UTF-16,
// read on as UTF-8 like every path of the tool.
int wmain(int argc, wchar_t** wargv) {
  // The output carries its own line ends (CR LF after each message); text
  // mode would turn them into CR CR LF. Standard error carries messages too.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> words(static_cast<std::size_t>(argc));
  std::vector<char*> argv;
  for (int i = 0; i < argc; ++i) {
    // Windows keeps a lone surrogate in a name; no file can be named by it here.
    if (!hoardex::platform::Utf8FromWide(wargv[i], words[i])) {
      std::fputs(hoardex::text::kArgumentNotUnicode, stderr);
      return 255;
    }
    argv.push_back(words[i].data());
  }
  argv.push_back(nullptr);
  return hoardex::RunDriver(argc, argv.data());
}
#else
int main(int argc, char** argv) { return hoardex::RunDriver(argc, argv); }
#endif
