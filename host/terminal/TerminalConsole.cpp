#include "TerminalConsole.h"

#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include "TerminalMode.h"

namespace host {

namespace {
// Cursor home, then erase the whole display (ECMA-48 CUP and ED 2).
constexpr std::string_view ClearTerminal = "\x1b[H\x1b[2J";
constexpr char LineFeedEnd[] = "\n";
constexpr char CarriageReturnLineFeedEnd[] = "\r\n";
}  // namespace

LineEnd LineEndFor(int fd, OutputKind kind) {
  if (kind == OutputKind::File) return LineEnd::LineFeed;
  termios settings = {};
  if (tcgetattr(fd, &settings) != 0) return LineEnd::LineFeed;
  const bool adds_carriage_return = (settings.c_oflag & OPOST) && (settings.c_oflag & ONLCR);
  return adds_carriage_return ? LineEnd::LineFeed : LineEnd::CarriageReturnLineFeed;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void TerminalConsole::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  // Simplification: output that cannot be written (a closed pipe) is
  // dropped; the program runs on as a real one would with its screen off.
  WriteAll(fd_, bytes);
  if (kind_ == OutputKind::Terminal) {
    const char* line_end = line_end_ == LineEnd::LineFeed ? LineFeedEnd : CarriageReturnLineFeedEnd;
    SetOpenLineEnd(fd_, bytes.back() == '\n' ? nullptr : line_end);
  }
}

void TerminalConsole::Written(std::string_view cp437_bytes) {
  if (line_end_ == LineEnd::LineFeed) {
    Put(line_feeds_.Convert(cp437_bytes));
  } else {
    Put(ConsoleBytesToUtf8(cp437_bytes));
  }
}

void TerminalConsole::Cleared() {
  if (kind_ != OutputKind::Terminal) return;
  Put(ClearTerminal);
  SetOpenLineEnd(fd_, nullptr);  // the cursor is home, at the start of a line
}

void TerminalConsole::Finish() {
  if (line_end_ == LineEnd::LineFeed) Put(line_feeds_.Finish());
}

}  // namespace host
