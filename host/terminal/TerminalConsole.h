// The simulated console shown on the runner's standard output, each write
// statement the moment it completes, in UTF-8.
//
// Into a file or a pipe each CR LF becomes a line feed and clearing writes
// nothing. On a terminal clearing the screen clears the terminal, and the
// line ends go out as the terminal wants them: as line feeds where its
// output processing turns each into CR LF (as it nearly always does), as the
// console wrote them (CR LF) where it does not. While the console's last
// line is open on a terminal, every way out of the runner ends it.
#pragma once

#include <string_view>

#include "../../pcat/Console.h"
#include "../common/ConsoleText.h"

namespace host {

enum class OutputKind { Terminal, File };

// How a line end goes out.
enum class LineEnd {
  CarriageReturnLineFeed,  // as the console wrote it
  LineFeed,                // the file convention, or a terminal that adds the CR itself
};

// The line end for output to fd: LineFeed unless fd is a terminal whose
// output processing leaves line feeds alone (OPOST or ONLCR off).
LineEnd LineEndFor(int fd, OutputKind kind);

class TerminalConsole : public pcat::ConsoleObserver {
 public:
  TerminalConsole(int fd, OutputKind kind, LineEnd line_end = LineEnd::LineFeed)
      : fd_(fd), kind_(kind), line_end_(line_end) {}

  void Written(std::string_view cp437_bytes) override;
  void Cleared() override;
  // The end of the output: a CR still held back by the line-end conversion.
  void Finish();

 private:
  void Put(std::string_view bytes);

  int fd_;
  OutputKind kind_;
  LineEnd line_end_;
  LineFeedText line_feeds_;  // the conversion to single line feeds
};

// Writes all of bytes to fd, going on after interruptions; false on an error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace host
