#include "hoardex/main/driver.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The output carries its own line ends (CR LF after each message); text
  // mode would turn them into CR CR LF. Standard error carries messages too.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  return hoardex::RunDriver(argc, argv);
}
