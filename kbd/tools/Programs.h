// The six keyboard diagnostics, each a main of its own over the shared kit
// code (kbd::ScanmonMain and so on), and the table `Programs` of them by
// program name for the front ends that pick a program at run time. Both come
// from the one list of programs, kbd_programs in kbd/sources.cmake, which
// the build writes into kbd/tools/ProgramList.h.
#pragma once

namespace kbd {

struct ProgramEntry {
  const char* name;  // the program's name in lower case, as it is started
  int (*main)();     // its main; the result is the exit code
};

}  // namespace kbd

#include "kbd/tools/ProgramList.h"
