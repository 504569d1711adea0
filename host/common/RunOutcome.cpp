/*
 * Turns the result of a finished run into a process exit status and a line for standard error,
 * both chosen by the stop reason.
 */
#include "RunOutcome.h"

namespace host {

int ExitStatusOf(const pcat::RunResult& result) {
  switch (result.reason) {
    case pcat::StopReason::Exited:
      return result.exit_status;
    case pcat::StopReason::Hung:
      return ExitStatus::MachineHung;
    case pcat::StopReason::Crashed:
      return ExitStatus::MachineCrashed;
    case pcat::StopReason::TimeLimit:
      return ExitStatus::TimeLimit;
  }
  // Reached only if the reason is none of the four cases; such a result counts as a crash, not as
  // success.
  return ExitStatus::MachineCrashed;
}

std::string OutcomeMessage(const pcat::RunResult& result, const char* front_end) {
  if (result.reason == pcat::StopReason::Exited) return {};
  // The machine's message says itself what happened ("machine hung: ...").
  std::string line = std::string(front_end) + ": ";
  if (!result.message.empty()) {
    line += result.message;
  } else {
    line += result.reason == pcat::StopReason::Hung        ? "machine hung"
            : result.reason == pcat::StopReason::TimeLimit ? "time limit"
                                                           : "machine crashed";
  }
  // The machine's message may bring its own line feed, so one is added only where it is missing.
  // The prefix keeps the line from being empty, which back() requires.
  if (line.back() != '\n') line += '\n';
  return line;
}

}  // namespace host
