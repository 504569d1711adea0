/*
 * Turns the arrival times of key strokes into presses and releases, appended to the caller's list.
 * Arrive first lets Advance settle what is due, then either moves the same stroke on a phase or
 * swaps the old stroke for the new one. The phase, stroke and last arrival carry over between
 * calls, so a caller must also call Advance when NextDeadline is reached, or a key stays down.
 */
#include "HeldKeys.h"

#include <string>

namespace host {

namespace {

using pcat::Key;

struct ModifierKey {
  uint8_t modifier;
  Key key;
};

// In the order they go down.
constexpr ModifierKey ModifierKeys[] = {
    {Modifier::Shift, Key::LShift},
    {Modifier::Ctrl, Key::LCtrl},
    {Modifier::Alt, Key::LAlt},
};

}  // namespace

std::string KeyActionText(const KeyAction& action) {
  return std::string(action.kind == KeyAction::Kind::Press ? "press " : "release ") +
         std::string(pcat::KeyName(action.key));
}

void PressStroke(const KeyStroke& stroke, std::vector<KeyAction>& actions) {
  for (const ModifierKey& modifier : ModifierKeys) {
    if (stroke.modifiers & modifier.modifier) {
      actions.push_back({KeyAction::Kind::Press, modifier.key});
    }
  }
  actions.push_back({KeyAction::Kind::Press, stroke.key});
}

void ReleaseStroke(const KeyStroke& stroke, std::vector<KeyAction>& actions) {
  actions.push_back({KeyAction::Kind::Release, stroke.key});
  for (auto modifier = std::rbegin(ModifierKeys); modifier != std::rend(ModifierKeys); ++modifier) {
    if (stroke.modifiers & modifier->modifier) {
      actions.push_back({KeyAction::Kind::Release, modifier->key});
    }
  }
}

void HeldKeyTracker::Advance(pcat::Microseconds now_us, std::vector<KeyAction>& actions) {
  while (true) {
    switch (phase_) {
      case Phase::Idle:
        return;
      case Phase::Stroke:
        if (now_us < last_arrival_us_ + timing_.first_repeat_window_us) return;
        ReleaseStroke(stroke_, actions);
        phase_ = Phase::Idle;
        return;
      case Phase::Undecided:
        if (now_us < last_arrival_us_ + timing_.repeat_gap_us) return;
        // No repeat followed: the second arrival was the key typed again.
        ReleaseStroke(stroke_, actions);
        PressStroke(stroke_, actions);
        // last_arrival_us_ stays at the second arrival. With the default timing and arrivals at
        // 1000 and 1300 ms, the key goes up and down at 1420 and up at 1750; a late call at 1800
        // does both in one go.
        phase_ = Phase::Stroke;
        break;  // its own window may be over too
      case Phase::Repeating:
        if (now_us < last_arrival_us_ + timing_.repeat_gap_us) return;
        ReleaseStroke(stroke_, actions);
        phase_ = Phase::Idle;
        return;
    }
  }
}

void HeldKeyTracker::Arrive(const KeyStroke& stroke, pcat::Microseconds now_us,
                            std::vector<KeyAction>& actions) {
  // Must come first: the same key at 0 and 500 ms is past its 450 ms window, so it is released
  // here and pressed anew below.
  Advance(now_us, actions);
  // stroke_ keeps its old value in Idle, so the phase has to be checked as well.
  if (phase_ != Phase::Idle && stroke == stroke_) {
    phase_ = phase_ == Phase::Stroke ? Phase::Undecided : Phase::Repeating;
    last_arrival_us_ = now_us;
    return;
  }
  ReleaseAll(actions);
  PressStroke(stroke, actions);
  stroke_ = stroke;
  phase_ = Phase::Stroke;
  last_arrival_us_ = now_us;
}

std::optional<pcat::Microseconds> HeldKeyTracker::NextDeadline() const {
  switch (phase_) {
    case Phase::Idle:
      return std::nullopt;
    case Phase::Stroke:
      return last_arrival_us_ + timing_.first_repeat_window_us;
    case Phase::Undecided:
    case Phase::Repeating:
      return last_arrival_us_ + timing_.repeat_gap_us;
  }
  return std::nullopt;
}

void HeldKeyTracker::ReleaseAll(std::vector<KeyAction>& actions) {
  if (phase_ == Phase::Undecided) {
    // Another key or the end came before any repeat: it was typed again.
    ReleaseStroke(stroke_, actions);
    // This press is undone by the release below, so the second stroke still shows, with no time
    // between its press and release.
    PressStroke(stroke_, actions);
  }
  if (phase_ != Phase::Idle) ReleaseStroke(stroke_, actions);
  phase_ = Phase::Idle;
}

}  // namespace host
