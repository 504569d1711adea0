// The interactive runner: one of the kit's programs on a default simulated
// PC/AT (MF2 keyboard in scan-code set 2, command byte 45, enhanced BIOS),
// with the terminal as its keyboard and screen.
//
// The program starts as if typed at a DOS prompt: the Enter key that
// started it is still down and comes up shortly after the start, and keys
// typed before the start wait in the BIOS keyboard buffer. Standard input
// is the keyboard (TerminalInput), standard output the console
// (TerminalConsole); the terminal is raw only while the program runs
// (RawTerminal). After the run a line end is added on a terminal when the
// program left its last line open, so the shell's prompt starts a line of
// its own; output into a file stays exactly as written. An interactive run
// has no virtual-time limit.
//
// Exit status: the program's own; 3 when the machine hung (the program
// waits for what piped input can no longer bring), 4 when it crashed, each
// with its message on standard error.
#pragma once

#include <string_view>

#include "../../pcat/Clock.h"

namespace host {

// When the Enter key that started the program comes up: a key struck is
// down for about a tenth of a second, and the program starts a moment after
// the key went down.
constexpr pcat::Microseconds EnterReleaseTime_us = 80 * pcat::MicrosecondsPerMillisecond;

// When the Enter key that started the program comes up, as the program
// sees it.
enum class EnterRelease {
  DuringRun,    // at EnterReleaseTime_us, through the keyboard: Scanmon shows its code
  BeforeStart,  // before the program runs, taken by the BIOS: the program meets nothing of it
};

// Xlattest takes the first byte that comes, whatever it is, as the key the
// user holds down when asked, and reads it with interrupts disabled; the
// release of Enter would stand in for that key before the user could touch
// one. For it the key is up before it starts, as on a machine that takes
// longer to load the program than a key stays down. The others meet the
// release while they run, as on a machine that loads them at once.
EnterRelease EnterReleaseFor(std::string_view program_name);

// program_name is one of the six; argv as main received it (its words
// after the first are the program's command line).
int RunInTerminal(const char* program_name, int argc, char** argv);

}  // namespace host
