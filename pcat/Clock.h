// Virtual time for the simulated PC/AT.
//
// The clock does not tick on its own: time moves only when the machine is
// told to move it (a port access costs one bus cycle, a wait advances by its
// length). Everything that happens later than now (a byte finishing on the
// keyboard wire, a typematic repeat, a scripted key press) is an event in one
// queue, ordered by time and, at equal times, by the order of scheduling, so
// every run repeats exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace pcat {

using Microseconds = int64_t;

constexpr Microseconds MicrosecondsPerMillisecond = 1000;
constexpr Microseconds MicrosecondsPerSecond = 1000000;

class Clock {
 public:
  using EventId = uint64_t;
  using Action = std::function<void()>;

  Microseconds Now() const { return now_us_; }

  // Schedules an action at an absolute time; a time in the past means now.
  EventId ScheduleAt(Microseconds at_us, Action action) {
    if (at_us < now_us_) at_us = now_us_;
    EventId id = next_id_++;
    queue_.emplace(Key{at_us, id}, std::move(action));
    return id;
  }
  EventId ScheduleAfter(Microseconds delay_us, Action action) {
    return ScheduleAt(now_us_ + delay_us, std::move(action));
  }
  // Cancelling an event that has run or was never scheduled does nothing.
  void Cancel(EventId id) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->first.id == id) {
        queue_.erase(it);
        return;
      }
    }
  }

  bool HasPendingEvents() const { return !queue_.empty(); }
  // Time of the earliest pending event; only meaningful when one is pending.
  Microseconds NextEventTime() const { return queue_.begin()->first.at_us; }

  // Runs the earliest pending event if it is due at or before limit_us,
  // moving Now() to its time first. Returns whether an event ran.
  bool RunNextEventUntil(Microseconds limit_us) {
    if (queue_.empty() || queue_.begin()->first.at_us > limit_us) return false;
    auto node = queue_.extract(queue_.begin());
    now_us_ = node.key().at_us;
    node.mapped()();
    return true;
  }

  // Moves Now() forward without running anything; the caller has run every
  // event due before target_us.
  void SetNow(Microseconds target_us) {
    if (target_us > now_us_) now_us_ = target_us;
  }

  // Runs every event due at or before target_us, in order, then sets Now().
  void AdvanceTo(Microseconds target_us) {
    while (RunNextEventUntil(target_us)) {
    }
    SetNow(target_us);
  }

 private:
  struct Key {
    Microseconds at_us;
    EventId id;
    bool operator<(const Key& other) const {
      return at_us != other.at_us ? at_us < other.at_us : id < other.id;
    }
  };
  Microseconds now_us_ = 0;      // the current virtual time
  EventId next_id_ = 1;          // the next event's id, also its tie-break order
  std::map<Key, Action> queue_;  // pending events, earliest first
};

}  // namespace pcat
