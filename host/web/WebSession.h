// One run of a keyboard program on the page: the machine set up by the
// same words as a pcsim script, the page's keys as its keyboard, and what
// changed on the screen and on the wires sent to the page before each of
// its turns.
//
// The updates are lines, each a letter and its fields separated by one
// blank, times in microseconds of virtual time, bytes in two hex digits:
//   R ROW TEXT         row ROW (0-24) now shows TEXT (UTF-8, no trailing blanks)
//   C ROW COLUMN       the cursor
//   K TIME XX          the keyboard sent XX on the cable
//   H TIME XX TAKEN    the controller sent XX to the keyboard (TAKEN 0: nobody clocked it in)
//   L TIME INHIBITED   the clock line was held low (1) or released (0)
//   I TIME RAISED      IRQ 1 rose (1) or fell (0)
//   P INDEX TIME COUNT TEXT  port-log entry INDEX (counted from the run's start;
//                      sent again when COUNT, its folded repeats, grows): "in 64 -> 1C"
//   D TIME KEY         the key went down on the simulated keyboard (its script name)
//   U TIME KEY         the key came up
//   T TIME             the machine's virtual time now (last in each update)
//   E STATUS MESSAGE   the run ended with this status (and message, if not exited)
#pragma once

#include <string>
#include <vector>

#include "../../pcat/Machine.h"
#include "WebPage.h"

namespace host {

struct WebRunRequest {
  std::string program;                 // one of the six
  std::vector<std::string> arguments;  // the program's command line ("-T")
  std::string setup;                   // pcsim script text: keyboard, controller, bios lines
  bool traffic = true;                 // record and send the wires and the port log
};

// The screen rows and cursor that changed since the last call.
class ScreenChanges {
 public:
  void Collect(const pcat::Console& screen, std::string& update);

 private:
  std::string rows_[pcat::Console::Rows];  // as last sent, in the console's bytes
  bool sent_ = false;                      // something was sent at all
  int cursor_row_ = -1;
  int cursor_column_ = -1;
};

// The cable, the clock line and IRQ 1 as they happen, and the port log's
// entries since the last call.
class TrafficChanges final : public pcat::TrafficObserver {
 public:
  // At most this many port-log entries in one update; older ones are skipped.
  static constexpr size_t MaxEntriesPerUpdate = 512;

  void ByteFromKeyboard(pcat::Microseconds at_us, uint8_t byte) override;
  void ByteToKeyboard(pcat::Microseconds at_us, uint8_t byte, bool taken) override;
  void ClockLineChanged(pcat::Microseconds at_us, pcat::ClockLine line) override;
  void Irq1Changed(pcat::Microseconds at_us, bool raised) override;
  // Appends the lines; true when any is new (not only a folded entry's
  // grown count).
  bool Collect(const pcat::PortLog& log, std::string& update);

 private:
  std::string wires_;        // lines since the last Collect
  uint64_t next_entry_ = 0;  // absolute index of the first entry not yet sent
  decltype(pcat::LogEntry::repeat) last_repeat_ = 0;  // the repeat count the last entry sent had
};

// Runs the request on the page. Returns the exit status (ExitStatus in
// RunOutcome.h for runs that did not exit; BadUsage for a bad setup line,
// whose message then goes to the page as the E line).
int RunOnPage(const WebRunRequest& request, Page& page);

// Stopped by the person: the status the E line then gives.
constexpr int StoppedStatus = 130;

}  // namespace host
