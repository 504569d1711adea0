// The scripted runner's command line:
//   pcsim [--script FILE] [--screen] [--state] [--trace FILE] [--time-limit TIME]
//         PROGRAM [ARG...]
// Options come before the program's name; every word after it is the
// program's own command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Script.h"

namespace host {

struct PcsimOptions {
  std::optional<std::string> script_path;  // --script FILE
  bool screen = false;                     // --screen: the final screen instead of the transcript
  bool state = false;                      // --state: the end state on standard error
  std::optional<std::string> trace_path;   // --trace FILE: the port log
  pcat::Microseconds time_limit_us = DefaultTimeLimit_us;  // --time-limit TIME
  bool help = false;                                       // --help
  std::string program;                                     // PROGRAM
  std::vector<std::string> arguments;                      // ARG...
};

struct CommandLineParse {
  std::optional<PcsimOptions> options;  // set when the command line is good
  std::string error;                    // otherwise, what is wrong with it
};

// The words after the runner's own name.
CommandLineParse ParseCommandLine(const std::vector<std::string>& words);

// What --help prints: the command line, the outputs, the exit statuses and
// the script language.
std::string HelpText(const std::string& program_names);

}  // namespace host
