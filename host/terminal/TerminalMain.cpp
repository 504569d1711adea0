// One keyboard program of the kit, run on the simulated PC/AT with this
// terminal as its keyboard and screen. Built once per program; the build
// names the program in KIT_PROGRAM_NAME ("scanmon", "tastkenn", ...).
#include "TerminalRunner.h"

int main(int argc, char** argv) { return host::RunInTerminal(KIT_PROGRAM_NAME, argc, argv); }
