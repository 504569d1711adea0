#include "TerminalRunner.h"

#include <unistd.h>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "../../pcat/ScanCodes.h"
#include "../common/ProgramTable.h"
#include "../common/RunOutcome.h"
#include "TerminalConsole.h"
#include "TerminalInput.h"
#include "TerminalMode.h"

namespace host {

EnterRelease EnterReleaseFor(std::string_view program_name) {
  return program_name == "xlattest" ? EnterRelease::BeforeStart : EnterRelease::DuringRun;
}

int RunInTerminal(const char* program_name, int argc, char** argv) {
  const pcat::ProgramMain program = FindProgram(program_name);
  if (program == nullptr) {
    WriteAll(STDERR_FILENO, std::string(program_name) + ": no such program in the kit\n");
    return ExitStatus::BadUsage;
  }
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

  const bool input_is_terminal = isatty(STDIN_FILENO) == 1;
  const bool output_is_terminal = isatty(STDOUT_FILENO) == 1;
  const OutputKind output_kind = output_is_terminal ? OutputKind::Terminal : OutputKind::File;
  TerminalConsole console(STDOUT_FILENO, output_kind, LineEndFor(STDOUT_FILENO, output_kind));

  pcat::RunResult result;
  {
    RawTerminal raw(STDIN_FILENO);
    if (input_is_terminal && !raw.Active()) {
      WriteAll(STDERR_FILENO,
               std::string(program_name) + ": the terminal stays in line mode (raw mode failed)\n");
    }
    // The terminal is asked about key event reporting only when it is both
    // input and output, and raw, so that its answer is read and not shown.
    TerminalInput input(STDIN_FILENO, input_is_terminal ? InputKind::Terminal : InputKind::Stream,
                        raw.Active() && output_is_terminal ? STDOUT_FILENO : -1);

    pcat::MachineConfig config;
    // A person ends an interactive run; only the ways of ending it that a
    // real machine has (the program's end, Ctrl-C) apply.
    config.time_limit_us = std::numeric_limits<pcat::Microseconds>::max();
    config.typeahead = input.TakeTypeahead();
    pcat::Machine machine(config);
    if (EnterReleaseFor(program_name) == EnterRelease::DuringRun) {
      // The Enter key went down before the machine existed, so the keyboard
      // never saw it go down and would take no release of it; its break
      // code is sent as the keyboard sends it, in the scan-code set in
      // force by then.
      machine.CallAt(EnterReleaseTime_us, [&machine] {
        const std::span<const uint8_t> code =
            pcat::BreakCode(pcat::Key::Enter, machine.ScanCodeSet());
        machine.SendAt(machine.Now(), {code.begin(), code.end()});
      });
    }
    machine.SetConsoleObserver(&console);
    machine.SetInputSource(&input);
    result = machine.Run(program, arguments);
    machine.SetInputSource(nullptr);
    machine.SetConsoleObserver(nullptr);
    input.Finish();
    console.Finish();
    EndOpenLine();
  }
  WriteAll(STDERR_FILENO, OutcomeMessage(result, program_name));
  return ExitStatusOf(result);
}

}  // namespace host
