// The six keyboard diagnostics, each a main of its own over the shared kit
// code, and a table of them by program name for the front ends that pick a
// program at run time.
#pragma once

namespace kbd {

int ScanmonMain();   // scan-code monitor
int TastkennMain();  // keyboard identification
int XlattestMain();  // translation test
int CtltestMain();   // controller self-test
int SetprobeMain();  // scan-code-set probe
int ErwtestMain();   // enhanced keyboard BIOS check

struct ProgramEntry {
  const char* name;  // the program's name in lower case, as it is started
  int (*main)();     // its main; the result is the exit code
};

constexpr int ProgramCount = 6;
extern const ProgramEntry Programs[ProgramCount];

}  // namespace kbd
