// The terminal's raw mode while a program runs: every key reaches the
// runner at once, unechoed, and the console's output goes out byte for byte
// (its CR LF line ends as they are). Ctrl-C and Ctrl-\ still raise their
// signals, so a program that waits for a key that never comes can be
// ended; Ctrl-Z is typed as a key (Ctrl with Z on the simulated keyboard),
// not a request to stop.
//
// The terminal is put back on every way out: when the RawTerminal ends, at
// exit, and on a signal that ends or stops the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTSTP; the ending ones are then raised again with their default
// action); after SIGCONT raw mode comes back. Putting it back also switches
// off the key event reporting the runner may have switched on, and drops
// input that the program did not take, so that it does not reach the shell.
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

}  // namespace host
