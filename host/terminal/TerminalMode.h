// The terminal's raw mode while a program runs: every key reaches the
// runner at once, unechoed. Output processing is left as the terminal had
// it, so that line feeds written by others on the same terminal (a tee
// behind the runner, its messages) still end lines. Ctrl-C and Ctrl-\ still
// raise their signals, so a program that waits for a key that never comes
// can be ended; Ctrl-Z is typed as a key (Ctrl with Z on the simulated
// keyboard), not a request to stop.
//
// The terminal is put back on every way out: when the RawTerminal ends, at
// exit, and on a signal that ends or stops the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTSTP; the ending ones are then raised again with their default
// action); after SIGCONT raw mode comes back. Putting it back also switches
// off the key event reporting the runner may have switched on, and drops
// input that the program did not take, so that it does not reach the shell,
// and ends the console's last line when the program left it open.
#pragma once

namespace host {

class RawTerminal {
 public:
  // Raw mode on the terminal behind fd, which must be a terminal.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // Whether raw mode could be set (false: the settings stayed as they were).
  bool Active() const { return active_; }
  // Puts the terminal back now; the destructor then does nothing.
  void Restore();

 private:
  bool active_ = false;
};

// Key event reporting of the kitty keyboard protocol: each key's press,
// repeat and release, modifier keys included (flags 1, 2 and 8, pushed with
// CSI > 11 u on the terminal behind output_fd). Putting the terminal back
// pops it (CSI < u), also on a signal; after SIGCONT it is pushed again.
void PushKeyEventReporting(int output_fd);
void PopKeyEventReporting();

// The console's last line on a terminal: line_end (a string of static
// storage) ends it while it is open, nullptr when the last byte written
// ended a line. Every way out writes it, so the shell's prompt starts a line
// of its own: an ending signal and exit here, the normal end through
// EndOpenLine. Setting it also installs the handlers that put the terminal
// back, so that this works with a terminal as output only.
void SetOpenLineEnd(int output_fd, const char* line_end);
void EndOpenLine();

}  // namespace host
