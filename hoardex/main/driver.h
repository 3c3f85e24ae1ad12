#ifndef HOARDEX_MAIN_DRIVER_H
#define HOARDEX_MAIN_DRIVER_H

namespace hoardex {

// Prints the banner and usage text, then waits for one character unless
// the usage was asked for.
void PrintUsage(bool waitForKey = true);

// One whole run: check the arguments, open the archive, run the command,
// close. Returns the exit status (255 for usage errors and failed opens).
int RunDriver(int argc, char** argv);

}  // namespace hoardex

#endif
