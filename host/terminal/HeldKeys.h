// How long each key typed on a terminal stays down on the simulated
// keyboard.
//
// A terminal tells that a key was typed but not when it came up; while a
// key is held it sends the key again and again (its auto-repeat: a first
// repeat after a delay, usually 250 to 660 ms, then 10 to 40 a second). The
// tracker turns that stream back into one press and one release per key
// stroke, and one press and one release for a held key, whose repeats the
// simulated keyboard's own typematic then makes:
//
// - A key goes down when it first arrives and up again a while later
//   (first_repeat_window_us) unless it arrives again meanwhile; a different
//   key arriving first lets it up at once.
// - A second arrival of the same key within that window is either the
//   terminal's first repeat or the key typed again. Only a third arrival
//   soon after it (within repeat_gap_us) shows a repeating key, so the
//   second is decided after that gap: no third arrival, and the key goes up
//   and down again, late by the gap.
// - Once repeating, the key stays down until its repeats stop for
//   repeat_gap_us.
//
// Deliberate simplification: a terminal whose first repeat comes later than
// the window shows a held key as a stroke followed by a held key.
#pragma once

#include <optional>
#include <vector>

#include "../../pcat/Clock.h"
#include "TerminalKeys.h"

namespace host {

struct HoldTiming {
  // How long a single stroke stays down, waiting for a first repeat. Below
  // the keyboard's typematic delay after reset (500 ms), so that a stroke
  // never repeats on the simulated keyboard.
  pcat::Microseconds first_repeat_window_us = 450 * pcat::MicrosecondsPerMillisecond;
  // The longest gap between the repeats of a held key (slower than 8 a
  // second is no repeat); also how long a held key stays down after its
  // last repeat.
  pcat::Microseconds repeat_gap_us = 120 * pcat::MicrosecondsPerMillisecond;
};

// A key going down or up on the simulated keyboard.
struct KeyAction {
  enum class Kind { Press, Release };
  Kind kind = Kind::Press;
  pcat::Key key = pcat::Key::Esc;

  bool operator==(const KeyAction&) const = default;
};

// "press LShift", "release A": for test tables.
std::string KeyActionText(const KeyAction& action);

// The modifiers of a stroke go down before its key and up after it
// (Shift, Ctrl, Alt down; Alt, Ctrl, Shift up).
void PressStroke(const KeyStroke& stroke, std::vector<KeyAction>& actions);
void ReleaseStroke(const KeyStroke& stroke, std::vector<KeyAction>& actions);

class HeldKeyTracker {
 public:
  explicit HeldKeyTracker(HoldTiming timing = {}) : timing_(timing) {}

  // A stroke arrived from the terminal at now_us (times only go forward).
  void Arrive(const KeyStroke& stroke, pcat::Microseconds now_us, std::vector<KeyAction>& actions);
  // What is due by now_us: a key whose time is up goes up.
  void Advance(pcat::Microseconds now_us, std::vector<KeyAction>& actions);
  // When Advance next has something to do; nothing while no key is down.
  std::optional<pcat::Microseconds> NextDeadline() const;
  // The input ended: the key down goes up.
  void ReleaseAll(std::vector<KeyAction>& actions);

 private:
  enum class Phase {
    Idle,       // no key down
    Stroke,     // down after one arrival
    Undecided,  // arrived a second time: repeat or typed again
    Repeating,  // the terminal repeats it: held
  };

  HoldTiming timing_;
  Phase phase_ = Phase::Idle;
  KeyStroke stroke_;                        // the key down, unless Idle
  pcat::Microseconds last_arrival_us_ = 0;  // when it last arrived
};

}  // namespace host
