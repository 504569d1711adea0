// The simulated console shown on the runner's standard output, each write
// statement the moment it completes, in UTF-8.
//
// On a terminal the line ends go out as the console wrote them (CR LF; the
// terminal is raw while the program runs) and clearing the screen clears the
// terminal. Into a file or a pipe each CR LF becomes a line feed and
// clearing writes nothing.
#pragma once

#include <string_view>

#include "../../pcat/Console.h"
#include "../common/ConsoleText.h"

namespace host {

enum class OutputKind { Terminal, File };

class TerminalConsole : public pcat::ConsoleObserver {
 public:
  TerminalConsole(int fd, OutputKind kind) : fd_(fd), kind_(kind) {}

  void Written(std::string_view cp437_bytes) override;
  void Cleared() override;
  // The end of the output: a CR still held back by the line-end conversion.
  void Finish();

 private:
  void Put(std::string_view bytes);

  int fd_;
  OutputKind kind_;
  LineFeedText line_feeds_;  // the conversion for a file
};

// Writes all of bytes to fd, going on after interruptions; false on an error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace host
