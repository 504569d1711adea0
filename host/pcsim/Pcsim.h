// The scripted runner as a routine: runs one program on a fresh simulated
// PC/AT changed only by the script, in virtual time, and writes what the
// command line asks for. The executable's main is a call of this.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace host {

// words: the command line after the runner's name. Returns the exit status.
int RunPcsim(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace host
