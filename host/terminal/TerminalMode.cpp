#include "TerminalMode.h"

#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// What the handlers need, in plain static storage: they run at any moment
// and may only make async-signal-safe calls (write, tcsetattr, signal,
// sigprocmask, raise).
struct termios SavedSettings;                 // the terminal as the runner found it
struct termios RawSettings;                   // the terminal while a program runs
int TerminalFd = -1;                          // the terminal's file descriptor
volatile sig_atomic_t RawModeOn = 0;          // raw mode set and not yet restored
volatile sig_atomic_t KeyEventOutputFd = -1;  // where key event reporting was switched on
volatile sig_atomic_t HandlersInstalled = 0;
// The console's last line on the terminal while it is open: where and what
// ends it (a string of static storage); -1 and nullptr while none is open.
volatile sig_atomic_t OpenLineFd = -1;
const char* volatile OpenLineEnd = nullptr;

// Signals whose default action ends the process.
constexpr int EndingSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
                                 SIGABRT, SIGSEGV, SIGBUS, SIGFPE,  SIGILL};

// Kitty keyboard protocol: push the flags disambiguate (1), report event
// types (2) and report all keys as escape codes (8); pop them again.
constexpr char PushKeyEvents[] = "\x1b[>11u";
constexpr char PopKeyEvents[] = "\x1b[<u";

void WriteControl(int fd, const char* bytes, size_t count) {
  const ssize_t written = write(fd, bytes, count);
  (void)written;  // a terminal that takes no output has nothing to put back
}

void EndLine() {
  const int fd = OpenLineFd;
  const char* const line_end = OpenLineEnd;
  OpenLineFd = -1;
  OpenLineEnd = nullptr;
  if (fd >= 0 && line_end != nullptr) WriteControl(fd, line_end, strlen(line_end));
}

void RestoreSettings() {
  EndLine();
  if (KeyEventOutputFd >= 0) {
    WriteControl(KeyEventOutputFd, PopKeyEvents, sizeof PopKeyEvents - 1);
    KeyEventOutputFd = -1;
  }
  if (RawModeOn) {
    // TCSAFLUSH also drops the input not read: keys meant for the program
    // must not reach the shell.
    tcsetattr(TerminalFd, TCSAFLUSH, &SavedSettings);
    RawModeOn = 0;
  }
}

void OnEndingSignal(int signal_number) {
  RestoreSettings();
  // The handler was installed with SA_RESETHAND, so the default action is
  // back; raised again, the signal ends the process as it would have.
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void OnStop(int) {
  const bool was_raw = RawModeOn != 0;
  const int key_event_fd = KeyEventOutputFd;
  RestoreSettings();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  std::signal(SIGTSTP, OnStop);
  if (was_raw && tcsetattr(TerminalFd, TCSANOW, &RawSettings) == 0) RawModeOn = 1;
  if (key_event_fd >= 0) {
    WriteControl(key_event_fd, PushKeyEvents, sizeof PushKeyEvents - 1);
    KeyEventOutputFd = key_event_fd;
  }
}

void RestoreAtExit() { RestoreSettings(); }

void InstallHandlers() {
  if (HandlersInstalled) return;
  HandlersInstalled = 1;
  struct sigaction action = {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int signal_number : EndingSignals) {
    struct sigaction previous = {};
    sigaction(signal_number, nullptr, &previous);
    // A signal the runner was started to ignore stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  struct sigaction previous_stop = {};
  sigaction(SIGTSTP, nullptr, &previous_stop);
  if (previous_stop.sa_handler != SIG_IGN) {
    struct sigaction stop = {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
  }
  std::atexit(RestoreAtExit);
}

}  // namespace

RawTerminal::RawTerminal(int fd) {
  struct termios settings = {};
  if (tcgetattr(fd, &settings) != 0) return;
  SavedSettings = settings;
  TerminalFd = fd;
  InstallHandlers();
  // As cfmakeraw, but with the signal characters kept and the suspend
  // character switched off.
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Output processing stays as it is: the terminal is shared with whatever
  // else writes to it (tee, the shell's own messages), and their line feeds
  // must still come out as line ends.
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  settings.c_lflag |= ISIG;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  settings.c_cflag |= CS8;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  settings.c_cc[VSUSP] = _POSIX_VDISABLE;
  RawSettings = settings;
  RawModeOn = 1;  // before the change, so a signal during it restores too
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    RawModeOn = 0;
    return;
  }
  active_ = true;
}

RawTerminal::~RawTerminal() { Restore(); }

void PushKeyEventReporting(int output_fd) {
  WriteControl(output_fd, PushKeyEvents, sizeof PushKeyEvents - 1);
  KeyEventOutputFd = output_fd;
}

void PopKeyEventReporting() {
  const int fd = KeyEventOutputFd;
  if (fd < 0) return;
  KeyEventOutputFd = -1;
  WriteControl(fd, PopKeyEvents, sizeof PopKeyEvents - 1);
}

void SetOpenLineEnd(int output_fd, const char* line_end) {
  InstallHandlers();
  OpenLineEnd = line_end;
  OpenLineFd = line_end != nullptr ? output_fd : -1;
}

void EndOpenLine() { EndLine(); }

void RawTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  RestoreSettings();
}

}  // namespace host
