#include "Pcsim.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "../common/ConsoleText.h"
#include "../common/ProgramTable.h"
#include "../common/RunOutcome.h"
#include "CommandLine.h"
#include "EndState.h"
#include "Script.h"

namespace host {

namespace {

constexpr const char* RunnerName = "pcsim";

// Reads the whole file into text; empty when it was read, else why not (a
// directory, a missing file, a read error), in the system's words.
std::string ReadWholeFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  char bytes[4096];
  std::string reason;
  while (true) {
    const ssize_t count = read(fd, bytes, sizeof bytes);
    if (count > 0) {
      text.append(bytes, static_cast<size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      if (count < 0) reason = std::strerror(errno);
      break;
    }
  }
  close(fd);
  return reason;
}

int BadUsage(std::ostream& err, const std::string& message) {
  err << RunnerName << ": " << message << "\n";
  return ExitStatus::BadUsage;
}

}  // namespace

namespace {
constexpr const char* OutputFailed = "writing standard output failed";
}  // namespace

int RunPcsim(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  const CommandLineParse command_line = ParseCommandLine(words);
  if (!command_line.options) {
    return BadUsage(err, command_line.error + " (pcsim --help tells more)");
  }
  const PcsimOptions& options = *command_line.options;
  if (options.help) {
    out << HelpText(ProgramNameList());
    out.flush();
    return out ? 0 : BadUsage(err, OutputFailed);
  }
  const pcat::ProgramMain program = FindProgram(options.program);
  if (program == nullptr) {
    return BadUsage(err, UnknownProgramMessage(options.program));
  }

  Script script;
  if (options.script_path) {
    std::string text;
    if (const std::string reason = ReadWholeFile(*options.script_path, text); !reason.empty()) {
      return BadUsage(err, "cannot read the script " + *options.script_path + " (" + reason + ")");
    }
    ScriptParse parse = ParseScript(text, options.time_limit_us);
    if (!parse.script) {
      return BadUsage(err, *options.script_path + ":" + std::to_string(parse.error.line) + ": " +
                               parse.error.message);
    }
    script = std::move(*parse.script);
  }

  // The trace file is opened before the run, so a bad name costs no run.
  std::ofstream trace;
  if (options.trace_path) {
    trace.open(*options.trace_path, std::ios::binary | std::ios::trunc);
    if (!trace) return BadUsage(err, "cannot write the trace " + *options.trace_path);
  }

  script.machine.time_limit_us = options.time_limit_us;
  pcat::Machine machine(script.machine);
  ScheduleEvents(script, machine);
  const pcat::RunResult result = machine.Run(program, options.arguments);

  if (options.screen) {
    out << ScreenText(machine.Screen());
  } else {
    out << TranscriptText(machine.Screen().Transcript());
  }
  out.flush();
  // Output that did not arrive (a full disk, a closed pipe) is a failed run
  // as a lost trace is; the rest of the report still goes to standard error.
  const bool output_failed = !out;
  err << OutcomeMessage(result, RunnerName);
  if (const uint64_t dropped = machine.Screen().TranscriptBytesDropped(); dropped > 0) {
    err << RunnerName << ": the transcript's first " << dropped << " bytes were not kept\n";
  }
  // What the machine does not model is worth knowing: the program relied
  // on hardware that the run only guessed at.
  for (const std::string& access : machine.UnknownAccesses()) {
    err << RunnerName << ": access not modelled: " << access << '\n';
  }
  if (options.state) err << StateText(machine);
  if (options.trace_path) {
    trace << machine.Log().TimedText();
    trace.close();
    // A run whose record is lost has failed, whatever the program did: a
    // script or test that reads the trace must not go on without it.
    if (!trace) return BadUsage(err, "writing the trace " + *options.trace_path + " failed");
  }
  if (output_failed) return BadUsage(err, OutputFailed);
  return ExitStatusOf(result);
}

}  // namespace host
