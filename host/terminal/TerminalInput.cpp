#include "TerminalInput.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "../../pcat/Bios.h"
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

// The BIOS's key word for a key typed ahead, before the program runs: the
// word INT 9 stores for the key on its own, or, for a character that the
// terminal sent as one byte (byte; 0 for a sequence) with Shift or Ctrl,
// the key's scan code with that character (Shift+A: 1E41, Ctrl+C: 2E03), as INT 9 stores it.
// Simplification: other keys with modifiers (Alt, function keys with
// Shift) are dropped rather than worked out.
void AppendTypeaheadWords(const std::vector<TerminalEvent>& events, uint8_t byte,
                          std::vector<uint16_t>& key_words) {
  for (const TerminalEvent& event : events) {
    if (event.kind != TerminalEvent::Kind::Typed) continue;
    const std::optional<uint16_t> unshifted = pcat::UnshiftedKeyWord(event.stroke.key);
    if (!unshifted) continue;
    const uint8_t modifiers = event.stroke.modifiers;
    if (modifiers == 0) {
      key_words.push_back(*unshifted);
    } else if ((modifiers & Modifier::Alt) == 0 && byte >= 0x01 && byte < 0x7F) {
      key_words.push_back(static_cast<uint16_t>((*unshifted & 0xFF00) | byte));
    }
  }
}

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
  // The terminal went away: what is pending counts as typed, a key still
  // down goes up, and nothing more can come.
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
    if (kind_ == InputKind::Stream) {
      ScheduleStreamTurn(machine);
      return;
    }
    Query();
  }
  if (kind_ == InputKind::Stream) return;  // read at the strokes' turns, not here
  Microseconds wall_us = WallNow();
  if (wall_us - last_read_us_ >= ReadInterval_us) Read(machine, 0);
  HandleDeadlines(machine);
  // Virtual time ahead of the wall clock: wait for the wall clock, taking
  // input as it comes.
  wall_us = WallNow();
  while (!input_ended_ && machine.Now() > wall_us + PacingSlack_us) {
    Read(machine, std::min(machine.Now() - wall_us, TimeToNextDeadline(wall_us)));
    HandleDeadlines(machine);
    wall_us = WallNow();
  }
}

void TerminalInput::ScheduleStreamTurn(pcat::Machine& machine) {
  machine.CallAt(typing_.NextStroke(), [this, &machine] { TakeStreamTurn(machine); });
}

void TerminalInput::TakeStreamTurn(pcat::Machine& machine) {
  // The turn of a stroke that no byte has given yet: the input is read
  // until one does or the input ends, while the virtual clock stands still.
  // Bytes already there are taken at once; a pipe still being written is
  // waited for.
  while (!input_ended_ && typing_.NextStroke() <= machine.Now()) ReadStream(machine);
  if (!input_ended_) ScheduleStreamTurn(machine);
}

void TerminalInput::ReadStream(pcat::Machine& machine) {
  pollfd input = {fd_, POLLIN, 0};
  // An ESC whose sequence may go on waits for the next byte only so long:
  // a writer that stopped after it meant the Esc key.
  const timespec escape_timeout = Duration(EscapeTimeout_us);
  const int ready = ppoll(&input, 1, decoder_.Pending() ? &escape_timeout : nullptr, nullptr);
  if (ready < 0) return;  // a signal interrupted the wait
  if (ready == 0) {
    decoder_.Flush(events_);
    TakeEvents(machine);
    return;
  }
  uint8_t bytes[ReadChunk];
  const ssize_t count = read(fd_, bytes, sizeof bytes);
  if (count > 0) {
    TakeBytes(machine, bytes, static_cast<size_t>(count));
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // The end of the input: an ESC still pending is the Esc key, and nothing
  // more can come.
  decoder_.Flush(events_);
  TakeEvents(machine);
  input_ended_ = true;
}

std::vector<uint16_t> TerminalInput::TakeTypeahead() {
  std::vector<uint16_t> key_words;
  if (kind_ != InputKind::Terminal) return key_words;
  TerminalKeyDecoder decoder;
  std::vector<TerminalEvent> events;
  uint8_t byte = 0;
  pollfd input = {fd_, POLLIN, 0};
  // Only what is already there: the terminal sends a key's bytes together.
  while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN) && read(fd_, &byte, 1) == 1) {
    const bool byte_alone = !decoder.Pending();  // not the end of a sequence
    decoder.Feed(byte, events);
    AppendTypeaheadWords(events, byte_alone ? byte : 0, key_words);
    events.clear();
  }
  decoder.Flush(events);
  AppendTypeaheadWords(events, 0, key_words);
  return key_words;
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
