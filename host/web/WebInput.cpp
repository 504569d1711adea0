#include "WebInput.h"

#include <algorithm>
#include <cmath>

#include "BrowserKeys.h"

namespace host {

pcat::Microseconds WebInput::VirtualTime(double page_ms) const {
  return static_cast<pcat::Microseconds>(std::floor((page_ms - origin_ms_) * 1000.0));
}

void WebInput::TakeKeys(pcat::Machine& machine) {
  PageKeyEvent event;
  while (page_.NextKeyEvent(event)) {
    if (event.repeat) continue;
    quick_until_ms_ = std::max(quick_until_ms_, event.time_ms + QuickAfterKey_ms);
    const std::optional<pcat::Key> key = KeyForCode(event.code);
    if (!key) continue;
    const auto index = static_cast<size_t>(*key);
    // An event the machine has already passed happens now.
    const pcat::Microseconds at_us = std::max(VirtualTime(event.time_ms), machine.Now());
    if (down_[index] == event.down) {
      // Windows gives PrintScreen no WM_KEYDOWN, so the page sees only
      // its release: the key went down and up then.
      if (!event.down && *key == pcat::Key::PrintScreen) {
        Pass(machine, at_us, *key, true);
        Pass(machine, at_us, *key, false);
      }
      continue;
    }
    down_[index] = event.down;
    Pass(machine, at_us, *key, event.down);
  }
  if (page_.StopRequested()) throw RunStopped{};
}

void WebInput::Pass(pcat::Machine& machine, pcat::Microseconds at_us, pcat::Key key, bool down) {
  if (down) {
    machine.PressAt(at_us, key);
  } else {
    machine.ReleaseAt(at_us, key);
  }
  key_lines_ += down ? "D " : "U ";
  key_lines_ += std::to_string(at_us);
  key_lines_ += ' ';
  key_lines_ += pcat::KeyName(key);
  key_lines_ += '\n';
}

void WebInput::TakeKeyLines(std::string& update) {
  update += key_lines_;
  key_lines_.clear();
}

void WebInput::GiveTurn(pcat::Machine& machine, double duration_ms) {
  if (before_yield_()) frames_until_ms_ = page_.NowMs() + FramesAfterChange_ms;
  page_.Yield(duration_ms);
  last_turn_ms_ = page_.NowMs();
  look_at_us_ = 0;  // the next poll looks at the clock
  TakeKeys(machine);
}

// The page runs no script of its own between two of its turns, so no key
// event and no stop can come then: the keys are taken after each turn (and
// at the first poll). And until the machine reaches the virtual time of
// the wall clock as last looked at, it is behind for certain: the clock is
// looked at again then, or once the machine has run a frame's worth of
// virtual time since the last look, for the turns of a machine that keeps
// the simulation busy. So an idle machine catching up over a slice looks at
// the clock some twenty times, not at each of its polls.
void WebInput::Poll(pcat::Machine& machine) {
  if (!started_) {
    started_ = true;
    origin_ms_ = page_.NowMs() - static_cast<double>(machine.Now()) / 1000.0;
    last_turn_ms_ = page_.NowMs();
    TakeKeys(machine);
  }
  if (machine.Now() < look_at_us_) return;
  const double now_ms = page_.NowMs();
  const pcat::Microseconds lead_us = machine.Now() - VirtualTime(now_ms);
  if (lead_us >= 0) {
    // Caught up: sleep until the wall clock is a slice ahead.
    double slice_ms = IdleSlice_ms;
    if (now_ms < quick_until_ms_ || down_.any()) {
      slice_ms = QuickSlice_ms;
    } else if (now_ms < frames_until_ms_) {
      slice_ms = FrameSlice_ms;
    }
    GiveTurn(machine, static_cast<double>(lead_us) / 1000.0 + slice_ms);
  } else if (now_ms - last_turn_ms_ >= FrameSlice_ms) {
    GiveTurn(machine, 0.0);
  } else {
    const auto frame_us = static_cast<pcat::Microseconds>(FrameSlice_ms * 1000.0);
    look_at_us_ = machine.Now() + std::min(-lead_us, frame_us);
  }
}

}  // namespace host
