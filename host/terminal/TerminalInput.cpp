#include "TerminalInput.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "TerminalConsole.h"
#include "TerminalMode.h"

namespace host {

namespace {

using pcat::Microseconds;
using pcat::MicrosecondsPerMillisecond;

// Virtual time may run this far ahead of the wall clock before the runner
// waits, so that the machine is not put to sleep for every bus cycle.
constexpr Microseconds PacingSlack_us = 500;
// Without waiting, the input is looked at no more often than this.
constexpr Microseconds ReadInterval_us = 1 * MicrosecondsPerMillisecond;
// An ESC followed by nothing for this long is the Esc key: terminals send
// the bytes of a sequence together.
constexpr Microseconds EscapeTimeout_us = 50 * MicrosecondsPerMillisecond;
// Piped input is read no further ahead of the machine than this, so an
// endless pipe does not fill the event queue.
constexpr Microseconds StreamLookahead_us = 1 * pcat::MicrosecondsPerSecond;
// After the run: how long to wait for the terminal's answer to the queries,
// and for key events still on their way once reporting is off.
constexpr Microseconds AnswerWait_us = 200 * MicrosecondsPerMillisecond;
constexpr Microseconds KeyEventsDrain_us = 30 * MicrosecondsPerMillisecond;
// How long after coming up a key typed again goes down.
constexpr Microseconds RetypeDelay_us = 20 * MicrosecondsPerMillisecond;
constexpr size_t ReadChunk = 4096;

// Does the terminal report key events (kitty keyboard protocol)? Then the
// primary device attributes, which every terminal answers, last.
constexpr std::string_view TerminalQueries = "\x1b[?u\x1b[c";

timespec Duration(Microseconds duration_us) {
  return {static_cast<time_t>(duration_us / pcat::MicrosecondsPerSecond),
          static_cast<long>(duration_us % pcat::MicrosecondsPerSecond * 1000)};
}

}  // namespace

void SteadyTyping::Type(const KeyStroke& stroke, Microseconds now_us,
                        std::vector<TimedKeyAction>& actions) {
  const Microseconds press_us = std::max(now_us, next_stroke_us_);
  std::vector<KeyAction> presses;
  std::vector<KeyAction> releases;
  PressStroke(stroke, presses);
  ReleaseStroke(stroke, releases);
  for (const KeyAction& action : presses) actions.push_back({press_us, action});
  const Microseconds release_us = press_us + pace_.key_hold_us;
  for (const KeyAction& action : releases) actions.push_back({release_us, action});
  next_stroke_us_ = press_us + pace_.key_interval_us;
}

Microseconds TerminalInput::WallNow() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               origin_)
      .count();
}

void TerminalInput::Schedule(pcat::Machine& machine, Microseconds at_us, const KeyAction& action) {
  if (action.kind == KeyAction::Kind::Press) {
    machine.PressAt(at_us, action.key);
  } else {
    machine.ReleaseAt(at_us, action.key);
  }
}

void TerminalInput::Query() {
  if (query_fd_ < 0) return;
  answer_due_ = WriteAll(query_fd_, TerminalQueries);
}

void TerminalInput::TakeEvents(pcat::Machine& machine) {
  const Microseconds now_us = machine.Now();
  for (const TerminalEvent& event : events_) {
    switch (event.kind) {
      case TerminalEvent::Kind::Typed:
        if (kind_ == InputKind::Terminal) {
          held_keys_.Arrive(event.stroke, WallNow(), actions_);
        } else {
          typing_.Type(event.stroke, now_us, timed_actions_);
        }
        break;
      case TerminalEvent::Kind::Pressed:
        // The terminal sends Ctrl-C as a key now; it still ends the run.
        if (event.stroke.key == pcat::Key::C && (event.stroke.modifiers & Modifier::Ctrl)) {
          std::raise(SIGINT);
        }
        actions_.push_back({KeyAction::Kind::Press, event.stroke.key});
        break;
      case TerminalEvent::Kind::Released:
        actions_.push_back({KeyAction::Kind::Release, event.stroke.key});
        break;
      case TerminalEvent::Kind::Repeated:
        break;  // the simulated keyboard's typematic repeats the key itself
      case TerminalEvent::Kind::KeyEventReporting:
        if (!key_events_ && query_fd_ >= 0) {
          key_events_ = true;
          PushKeyEventReporting(query_fd_);
          decoder_.ReportKeyEvents();
        }
        break;
      case TerminalEvent::Kind::DeviceAttributes:
        answer_due_ = false;
        break;
    }
  }
  events_.clear();
  // A terminal's keys happen now on the machine, typed ones at their turn.
  // A key that comes up and goes down again at once (typed twice) goes down
  // a moment later, as no finger is quicker; what follows waits with it.
  Microseconds delay_us = 0;
  std::vector<pcat::Key> released;
  for (const KeyAction& action : actions_) {
    if (action.kind == KeyAction::Kind::Release) {
      released.push_back(action.key);
    } else if (std::find(released.begin(), released.end(), action.key) != released.end()) {
      delay_us = RetypeDelay_us;
    }
    Schedule(machine, now_us + delay_us, action);
  }
  actions_.clear();
  for (const TimedKeyAction& timed : timed_actions_) Schedule(machine, timed.at_us, timed.action);
  timed_actions_.clear();
}

void TerminalInput::TakeBytes(pcat::Machine& machine, const uint8_t* bytes, size_t count) {
  for (size_t index = 0; index < count; ++index) {
    const uint8_t byte = bytes[index];
    const bool line_feed_after_return = carriage_return_last_ && byte == '\n';
    carriage_return_last_ = byte == '\r';
    if (kind_ == InputKind::Stream && line_feed_after_return) continue;
    decoder_.Feed(byte, events_);
  }
  TakeEvents(machine);
}

void TerminalInput::Read(pcat::Machine& machine, Microseconds timeout_us) {
  pollfd input = {fd_, POLLIN, 0};
  const timespec timeout = Duration(timeout_us);
  const int ready = ppoll(&input, 1, &timeout, nullptr);
  last_read_us_ = WallNow();
  if (ready <= 0) return;  // nothing came, or a signal interrupted the wait
  uint8_t bytes[ReadChunk];
  const bool readable = (input.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  const ssize_t count = readable ? read(fd_, bytes, sizeof bytes) : -1;
  if (count > 0) {
    last_byte_us_ = last_read_us_;
    TakeBytes(machine, bytes, static_cast<size_t>(count));
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count < 0 && !(input.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
  // The end of the input (or a terminal that went away): what is pending
  // counts as typed, a key still down goes up, and nothing more can come.
  decoder_.Flush(events_);
  TakeEvents(machine);
  held_keys_.ReleaseAll(actions_);
  TakeEvents(machine);
  input_ended_ = true;
  answer_due_ = false;
}

void TerminalInput::HandleDeadlines(pcat::Machine& machine) {
  const Microseconds wall_us = WallNow();
  if (decoder_.Pending() && wall_us - last_byte_us_ >= EscapeTimeout_us) {
    decoder_.Flush(events_);
    TakeEvents(machine);
  }
  if (kind_ == InputKind::Terminal) {
    held_keys_.Advance(wall_us, actions_);
    TakeEvents(machine);
  }
}

Microseconds TerminalInput::TimeToNextDeadline(Microseconds wall_us) const {
  Microseconds next_us = wall_us + pcat::MicrosecondsPerSecond;
  if (decoder_.Pending()) next_us = std::min(next_us, last_byte_us_ + EscapeTimeout_us);
  if (const std::optional<Microseconds> release_us = held_keys_.NextDeadline()) {
    next_us = std::min(next_us, *release_us);
  }
  return std::max<Microseconds>(0, next_us - wall_us);
}

void TerminalInput::Poll(pcat::Machine& machine) {
  if (input_ended_) return;  // nothing can come: virtual time runs free
  if (!started_) {
    started_ = true;
    origin_ = std::chrono::steady_clock::now() - std::chrono::microseconds(machine.Now());
    Query();
  }
  // Piped keys already scheduled far ahead: the rest of the pipe can wait.
  const bool may_read =
      kind_ == InputKind::Terminal || typing_.NextStroke() < machine.Now() + StreamLookahead_us;
  Microseconds wall_us = WallNow();
  if (may_read && wall_us - last_read_us_ >= ReadInterval_us) Read(machine, 0);
  HandleDeadlines(machine);
  // Virtual time ahead of the wall clock: wait for the wall clock, taking
  // input as it comes.
  wall_us = WallNow();
  while (!input_ended_ && machine.Now() > wall_us + PacingSlack_us) {
    const Microseconds wait_us = std::min(machine.Now() - wall_us, TimeToNextDeadline(wall_us));
    if (may_read) {
      Read(machine, wait_us);
    } else {
      const timespec pause = Duration(wait_us);
      nanosleep(&pause, nullptr);
    }
    HandleDeadlines(machine);
    wall_us = WallNow();
  }
}

void TerminalInput::Finish() {
  if (!started_ || input_ended_) {
    if (key_events_) PopKeyEventReporting();
    return;
  }
  // What still comes is no longer for the machine: it is read and dropped.
  auto drain = [this](Microseconds duration_us, bool until_answer) {
    const Microseconds end_us = WallNow() + duration_us;
    while (WallNow() < end_us && (!until_answer || answer_due_)) {
      pollfd input = {fd_, POLLIN, 0};
      const timespec timeout = Duration(std::max<Microseconds>(0, end_us - WallNow()));
      if (ppoll(&input, 1, &timeout, nullptr) <= 0) continue;
      uint8_t bytes[ReadChunk];
      const ssize_t count = read(fd_, bytes, sizeof bytes);
      if (count <= 0) return;
      for (ssize_t index = 0; index < count; ++index) decoder_.Feed(bytes[index], events_);
      for (const TerminalEvent& event : events_) {
        if (event.kind == TerminalEvent::Kind::DeviceAttributes) answer_due_ = false;
      }
      events_.clear();
    }
  };
  if (answer_due_) drain(AnswerWait_us, true);
  if (key_events_) {
    PopKeyEventReporting();
    drain(KeyEventsDrain_us, false);
  }
}

}  // namespace host
