#include "TerminalConsole.h"

#include <cerrno>
#include <unistd.h>

namespace host {

namespace {
// Cursor home, then erase the whole display (ECMA-48 CUP and ED 2).
constexpr std::string_view ClearTerminal = "\x1b[H\x1b[2J";
}  // namespace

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
  // Simplification: output that cannot be written (a closed pipe) is
  // dropped; the program runs on as a real one would with its screen off.
  WriteAll(fd_, bytes);
}

void TerminalConsole::Written(std::string_view cp437_bytes) {
  if (kind_ == OutputKind::Terminal) {
    Put(ConsoleBytesToUtf8(cp437_bytes));
  } else {
    Put(line_feeds_.Convert(cp437_bytes));
  }
}

void TerminalConsole::Cleared() {
  if (kind_ == OutputKind::Terminal) Put(ClearTerminal);
}

void TerminalConsole::Finish() {
  if (kind_ == OutputKind::File) Put(line_feeds_.Finish());
}

}  // namespace host
