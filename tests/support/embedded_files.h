// Files built into a test program (cmake/embed-files.cmake), so that it reads no source tree at run time.
#ifndef HOARDEX_TESTS_SUPPORT_EMBEDDED_FILES_H
#define HOARDEX_TESTS_SUPPORT_EMBEDDED_FILES_H

#include <cstddef>

namespace testsupport {

struct EmbeddedFile {
  const char* name;  // relative to the project's root
  const unsigned char* data;
  std::size_t size;
};

}  // namespace testsupport

#endif
