// The page's keys as the machine's input source, with virtual time paced
// to the page's wall clock.
//
// Each keydown is the key's press and each keyup its release, at the time
// the browser stamped the event: virtual time 0 is the page's clock at the
// first poll, and the machine runs behind the wall clock, catching up in
// slices, so an event's time is still ahead of the machine when it is
// taken and the key goes down exactly then (an event already passed goes
// down at once). The browser's own repeats of a held key, a keydown of a
// key already down and a keyup of a key never pressed are dropped: the
// simulated keyboard makes its own typematic repeats; only a lone keyup of
// PrintScreen, the one event Windows gives that key, is its press and
// release. Codes that no key of the MF2 keyboard has are dropped too.
//
// Pacing: once the machine has caught up with the wall clock the page gets
// its turn until the wall clock is a slice ahead (or a key or a stop comes
// first), and the machine then catches up again. The slice is short while
// a key is down and for a moment after any key, so that what a key makes
// (a program's output some milliseconds later) shows at once; of a frame
// while the screen or the traffic keeps changing; and long while nothing
// changes, so that an idle page wakes only a few times a second. A machine
// that has run behind for a whole frame without catching up (a program
// that keeps the simulation busy) still gives the page a turn each frame.
#pragma once

#include <bitset>
#include <functional>
#include <string>

#include "../../pcat/Machine.h"
#include "WebPage.h"

namespace host {

// Thrown from Poll when the person stops the run; caught around
// Machine::Run. The program's frames hold nothing that needs a destructor.
struct RunStopped {};

class WebInput final : public pcat::InputSource {
 public:
  // The turns' slices (see above), and how long each kind lasts.
  static constexpr double QuickSlice_ms = 1.0;
  static constexpr double FrameSlice_ms = 16.0;
  static constexpr double IdleSlice_ms = 250.0;
  static constexpr double QuickAfterKey_ms = 150.0;
  static constexpr double FramesAfterChange_ms = 500.0;

  // before_yield: called before the page gets each turn, to send it what
  // changed; tells whether anything did.
  WebInput(Page& page, std::function<bool()> before_yield)
      : page_(page), before_yield_(std::move(before_yield)) {}

  void Poll(pcat::Machine& machine) override;
  // A person may always press another key.
  bool MayProduceInput() const override { return true; }
  // The keys passed on since the last call, one line each at the virtual
  // time the machine has them: "D 1250000 A" (pressed), "U 1330000 A".
  void TakeKeyLines(std::string& update);

 private:
  pcat::Microseconds VirtualTime(double page_ms) const;
  void TakeKeys(pcat::Machine& machine);
  // The key goes down (or up) on the machine at at_us, and into the key lines.
  void Pass(pcat::Machine& machine, pcat::Microseconds at_us, pcat::Key key, bool down);
  void GiveTurn(pcat::Machine& machine, double duration_ms);

  Page& page_;
  std::function<bool()> before_yield_;
  bool started_ = false;
  double origin_ms_ = 0.0;             // the page's clock at virtual time 0
  double last_turn_ms_ = 0.0;          // when the page last had its turn
  double quick_until_ms_ = -1.0;       // quick turns until then (the last key's time and more)
  double frames_until_ms_ = -1.0;      // frame turns until then (the last change and more)
  pcat::Microseconds look_at_us_ = 0;  // Poll looks at the clock again from then on
  std::bitset<pcat::KeyCount> down_;   // keys pressed and not yet released
  std::string key_lines_;              // for TakeKeyLines
};

}  // namespace host
