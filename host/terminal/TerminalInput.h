// Standard input as the simulated keyboard: a terminal with the virtual
// clock paced to the wall clock, a pipe or a file in virtual time alone.
//
// From a terminal, each key typed goes down on the simulated keyboard the
// moment it arrives and up again as HeldKeys decides; virtual time is held
// back to the wall clock, so the programs' millisecond waits and Scanmon's
// line rule follow real typing. The runner asks the terminal whether it can
// report key events (kitty keyboard protocol, CSI ? u, followed by the
// device attributes query CSI c that every terminal answers); one that can
// is switched to it, and then each key goes down and up when it really does,
// Shift, Ctrl and Alt included. Ctrl-C, which such a terminal no longer
// turns into a signal, still ends the run with SIGINT.
//
// From a pipe or a file, every byte is typed as a key at a steady pace in
// virtual time, one stroke each TypingPace::key_interval_us from
// TypingPace::first_key_us on (after the programs' start-up waits), a line
// feed as Enter; nothing waits on the wall clock. The input is read at the
// turn of the next stroke, with the virtual clock standing still until a
// byte or the end comes: input that is all there (a file, a pipe whose
// writer has finished) runs at once, a pipe still being written is followed
// as its bytes come, and the same bytes always give the same run however
// they arrive. Once the input has ended nothing more can come, and a
// program that waits for more is found hung.
//
// Keys typed on a terminal before the program starts are the BIOS's
// type-ahead (TakeTypeahead), as on DOS, where they wait in the keyboard
// buffer for whatever program reads it.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "../../pcat/Machine.h"
#include "HeldKeys.h"
#include "TerminalKeys.h"

namespace host {

struct TypingPace {
  pcat::Microseconds first_key_us = 500 * pcat::MicrosecondsPerMillisecond;     // the first stroke
  pcat::Microseconds key_interval_us = 100 * pcat::MicrosecondsPerMillisecond;  // stroke to stroke
  pcat::Microseconds key_hold_us = 50 * pcat::MicrosecondsPerMillisecond;       // down to up
};

struct TimedKeyAction {
  pcat::Microseconds at_us = 0;
  KeyAction action;

  bool operator==(const TimedKeyAction&) const = default;
};

// Strokes typed one after the other at the pace, never earlier than asked.
class SteadyTyping {
 public:
  explicit SteadyTyping(TypingPace pace = {}) : pace_(pace), next_stroke_us_(pace.first_key_us) {}

  // The stroke's press and release, the press at now_us or at its turn.
  void Type(const KeyStroke& stroke, pcat::Microseconds now_us,
            std::vector<TimedKeyAction>& actions);
  // When the next stroke would go down.
  pcat::Microseconds NextStroke() const { return next_stroke_us_; }

 private:
  TypingPace pace_;
  pcat::Microseconds next_stroke_us_;  // the earliest time of the next stroke
};

enum class InputKind {
  Terminal,  // a terminal in raw mode: keys as typed, paced to the wall clock
  Stream,    // a pipe or a file: bytes typed at a steady pace
};

class TerminalInput : public pcat::InputSource {
 public:
  // terminal_output_fd: where to send the terminal its queries (the same
  // terminal, in raw mode); -1 asks nothing.
  TerminalInput(int fd, InputKind kind, int terminal_output_fd = -1)
      : fd_(fd), kind_(kind), query_fd_(kind == InputKind::Terminal ? terminal_output_fd : -1) {}

  // Before the run, on a terminal: the key words of the keys typed and
  // waiting, oldest first, for the machine's BIOS buffer.
  std::vector<uint16_t> TakeTypeahead();

  void Poll(pcat::Machine& machine) override;
  bool MayProduceInput() const override { return !input_ended_; }

  // After the run, while the terminal is still raw: waits a little for the
  // terminal's answer to the queries, if it is still due, and switches key
  // event reporting off again, so that no answer or key event reaches the
  // shell.
  void Finish();

 private:
  pcat::Microseconds WallNow() const;
  // Waits up to timeout_us for input and takes what has come.
  void Read(pcat::Machine& machine, pcat::Microseconds timeout_us);
  // Stream: the event at the next stroke's turn, which reads until the
  // turn has its stroke or the input ends; one read, waiting as long as it
  // takes (for an ESC that may begin a sequence, EscapeTimeout at most).
  void ScheduleStreamTurn(pcat::Machine& machine);
  void TakeStreamTurn(pcat::Machine& machine);
  void ReadStream(pcat::Machine& machine);
  void TakeBytes(pcat::Machine& machine, const uint8_t* bytes, size_t count);
  void TakeEvents(pcat::Machine& machine);
  void Query();
  void HandleDeadlines(pcat::Machine& machine);
  void Schedule(pcat::Machine& machine, pcat::Microseconds at_us, const KeyAction& action);
  // The next time something falls due without input, relative to now.
  pcat::Microseconds TimeToNextDeadline(pcat::Microseconds wall_us) const;

  int fd_;  // standard input
  InputKind kind_;
  int query_fd_;                                    // where the terminal's queries go; -1: none
  bool answer_due_ = false;                         // the device attributes have not come yet
  bool key_events_ = false;                         // the terminal reports key events
  bool started_ = false;                            // the first Poll set the clocks' common origin
  std::chrono::steady_clock::time_point origin_{};  // wall time of virtual time 0
  bool input_ended_ = false;                        // the end of the input was read
  pcat::Microseconds last_read_us_ = 0;             // wall time of the last look at the input
  pcat::Microseconds last_byte_us_ = 0;             // wall time of the last byte read
  bool carriage_return_last_ = false;  // the last byte was CR (Stream: CR LF is one Enter)
  TerminalKeyDecoder decoder_{kind_ == InputKind::Terminal ? EscapePrefix::Alt
                                                           : EscapePrefix::EscKey};
  HeldKeyTracker held_keys_;                   // Terminal: how long typed keys stay down
  SteadyTyping typing_;                        // Stream: when keys go down and up
  std::vector<TerminalEvent> events_;          // decoded, not yet handed on
  std::vector<KeyAction> actions_;             // decided, to happen now
  std::vector<TimedKeyAction> timed_actions_;  // decided, to happen at their times
};

}  // namespace host
