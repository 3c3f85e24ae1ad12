#include "hoardex/main/driver.h"

int main(int argc, char** argv) { return hoardex::RunDriver(argc, argv); }
