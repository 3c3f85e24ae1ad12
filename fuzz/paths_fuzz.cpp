// Path templates and working names on arbitrary paths and templates, in both
// path styles. Input: a style byte, then the path and the template separated
// by the first zero byte. A refusal must leave the result alone, a template
// without codes must expand to itself, and a working name must be the path's
// folder with "~" and the file name, cut to fit a file name's limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hoardex/paths/paths.h"

namespace {

using hoardex::PathStyle;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 2048) return 0;
  const PathStyle style = (data[0] & 1) != 0 ? PathStyle::Windows : PathStyle::Posix;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t zero = rest.find('\0');
  const std::string path = rest.substr(0, zero);
  const std::string tmpl = zero == std::string::npos ? std::string("%P|%d|%p|%f|%e|%F|%t|%%|%x|%") : rest.substr(zero + 1);
  const std::string templ = tmpl.substr(0, tmpl.find('\0'));

  const std::string untouched = "\x5A";
  std::string result = untouched;
  const bool expanded = hoardex::ExpandPathTemplate(path.c_str(), templ.c_str(), result, style);
  if (path.empty() || templ.empty()) {
    // Refused without touching the result.
    if (expanded || result != untouched) std::abort();
  } else if (!expanded || (templ.find('%') == std::string::npos && result != templ)) {
    std::abort();
  }

  // Working names: only in the native style, since they probe the disk.
  if (style == hoardex::kNativePathStyle) {
    std::string name = path;
    if (hoardex::MakeWorkingName(name, style)) {
      const std::size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
      const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
      if (name.rfind(folder + "/~", 0) != 0) std::abort();
      const std::size_t dot = file.rfind('.');
      const std::string stem = file.substr(0, dot);
      if (name.size() - folder.size() - 1 > hoardex::kMaxFileNameBytes) std::abort();
      // The stem follows the tilde, whole unless the name had to be cut to
      // fit a file name's limit.
      const std::size_t kept = file.size() + 4 <= hoardex::kMaxFileNameBytes ? stem.size() : 0;
      if (name.compare(folder.size() + 2, kept, stem, 0, kept) != 0) std::abort();
    } else if (name != path) {
      std::abort();
    }
  }
  return 0;
}
