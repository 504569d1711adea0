// How a run on the simulated PC/AT ends, as the host front ends report it:
// the exit status each outcome gives and the message that goes with it.
#pragma once

#include <string>

#include "../../pcat/Machine.h"

namespace host {

// Exit statuses of the front ends besides the program's own.
namespace ExitStatus {
constexpr int BadUsage = 2;        // a bad command line or script line, a trace not written
constexpr int MachineHung = 3;     // the program waits for what can never come
constexpr int MachineCrashed = 4;  // the processor went where no code is
constexpr int TimeLimit = 5;       // the run reached its virtual-time limit
}  // namespace ExitStatus

// The program's own status when it exited; MachineHung, MachineCrashed or
// TimeLimit otherwise.
int ExitStatusOf(const pcat::RunResult& result);

// The line for standard error when the program did not end by itself: the
// machine's message after the front end's name ("pcsim: machine hung: ...");
// empty when it exited.
std::string OutcomeMessage(const pcat::RunResult& result, const char* front_end);

}  // namespace host
