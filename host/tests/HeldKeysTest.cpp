/*
 * Checks how key presses and releases are worked out for a terminal that sends characters but no
 * releases. Timeline drives a HeldKeyTracker through simulated milliseconds and records its
 * actions as text; Repeating builds the arrivals of a held key. The expected times follow from two
 * default limits, a 450 ms window for the first repeat and a 120 ms gap between later ones.
 * SteadyTyping takes another way and gives strokes their times in advance.
 */
#include "../terminal/HeldKeys.h"

#include <gtest/gtest.h>

#include "../terminal/TerminalInput.h"
#include "HostTestSupport.h"

namespace host {
namespace {

using pcat::MicrosecondsPerMillisecond;

// A key arriving from the terminal at a time in milliseconds.
struct Arrival {
  int at_ms;
  char character;  // the byte the terminal sent
};

// Runs the tracker through every millisecond up to end_ms, the arrivals at
// their times, and lists what happened when: "0 press A; 450 release A".
std::string Timeline(const std::vector<Arrival>& arrivals, int end_ms) {
  HeldKeyTracker tracker;
  std::string text;
  size_t next = 0;
  for (int now_ms = 0; now_ms <= end_ms; ++now_ms) {
    std::vector<KeyAction> actions;
    const pcat::Microseconds now_us = now_ms * MicrosecondsPerMillisecond;
    // Deadlines due in this millisecond are settled before its arrivals, so a key arriving at that
    // moment meets the tracker's new phase.
    tracker.Advance(now_us, actions);
    // Needs the arrivals sorted by time: one earlier than its predecessor would not match any more
    // and would block the rest.
    while (next < arrivals.size() && arrivals[next].at_ms == now_ms) {
      tracker.Arrive(*StrokeForByte(static_cast<uint8_t>(arrivals[next].character)), now_us,
                     actions);
      ++next;
    }
    if (actions.empty()) continue;
    if (!text.empty()) text += "; ";
    text += std::to_string(now_ms) + " " + test::ActionsText(actions);
  }
  return text;
}

// A terminal's auto-repeat: first after delay_ms, then every interval_ms,
// for as long as held_ms.
std::vector<Arrival> Repeating(char character, int start_ms, int delay_ms, int interval_ms,
                               int held_ms) {
  std::vector<Arrival> arrivals = {{start_ms, character}};
  // The end is exclusive: with a delay of 300, an interval of 25 and 2000 held, the last repeat
  // comes at 1975. interval_ms must be positive for the loop to end.
  for (int at_ms = start_ms + delay_ms; at_ms < start_ms + held_ms; at_ms += interval_ms) {
    arrivals.push_back({at_ms, character});
  }
  return arrivals;
}

TEST(HeldKeyTracker, DecidesPressesAndReleasesFromArrivals) {
  struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    int end_ms;
    const char* timeline;
  };
  // A second l at 180 could be a repeat or a new stroke. No third comes by 180 + 120 = 300, so it
  // was a stroke: L goes up and down again then, but its release counts from the arrival, 180 +
  // 450 = 630. If another key comes first, as o does at 250, the undecided stroke is played at
  // once so that it is not lost.
  const Case cases[] = {
      {"a stroke goes up when no repeat comes", {{0, 'a'}}, 1000, "0 press A; 450 release A"},
      {"a stroke with Shift",
       {{10, 'A'}},
       1000,
       "10 press LShift, press A; 460 release A, release LShift"},
      {"a different key lets the first one up at once",
       {{0, 'a'}, {120, 'b'}},
       1000,
       "0 press A; 120 release A, press B; 570 release B"},
      {"the same key typed again soon is a second stroke, decided after the gap",
       {{0, 'l'}, {180, 'l'}},
       1000,
       "0 press L; 300 release L, press L; 630 release L"},
      {"the same key typed a third time",
       {{0, 'l'}, {200, 'l'}, {400, 'l'}},
       1200,
       "0 press L; 320 release L, press L; 520 release L, press L; 850 release L"},
      {"a second stroke cut short by another key",
       {{0, 'l'}, {200, 'l'}, {250, 'o'}},
       1000,
       "0 press L; 250 release L, press L, release L, press O; 700 release O"},
      {"typing after the window: separate strokes",
       {{0, 'a'}, {600, 'a'}},
       1500,
       "0 press A; 450 release A; 600 press A; 1050 release A"},
      {"upper and lower case are different strokes",
       {{0, 'a'}, {100, 'A'}},
       1000,
       "0 press A; 100 release A, press LShift, press A; 550 release A, release LShift"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Timeline(c.arrivals, c.end_ms), c.timeline) << c.name;
  }
}

TEST(HeldKeyTracker, TerminalRepeatsBecomeOneHeldKey) {
  struct Case {
    const char* name;
    int delay_ms;
    int interval_ms;
    const char* timeline;
  };
  // Held for 2 s; the key goes up the gap after the last repeat.
  const Case cases[] = {
      {"Linux console: 250 ms, 10.9 a second", 250, 92, "0 press X; 2118 release X"},
      {"fast: 300 ms, 40 a second", 300, 25, "0 press X; 2095 release X"},
      {"at the window's end: 440 ms, 30 a second", 440, 33, "0 press X; 2111 release X"},
      {"first repeat after the window: a stroke, then the held key", 660, 40,
       "0 press X; 450 release X; 660 press X; 2100 release X"},
  };
  for (const Case& c : cases) {
    // In the Linux row the repeats run from 250 to 1998, 92 ms apart and so inside the gap, and
    // the key goes up at 1998 + 120 = 2118. In the last row 660 is past the 450 ms window, so the
    // first character is a stroke by itself.
    EXPECT_EQ(Timeline(Repeating('x', 0, c.delay_ms, c.interval_ms, 2000), 3000), c.timeline)
        << c.name;
  }
}

TEST(HeldKeyTracker, HeldKeyThenAnotherKey) {
  std::vector<Arrival> arrivals = Repeating('x', 0, 300, 30, 1000);
  arrivals.push_back({1000, 'y'});
  // The new key ends the hold at once; the gap would have run to 990 + 120 = 1110.
  EXPECT_EQ(Timeline(arrivals, 2000), "0 press X; 1000 release X, press Y; 1450 release Y");
}

TEST(HeldKeyTracker, DeadlineFollowsThePhase) {
  HeldKeyTracker tracker;
  std::vector<KeyAction> actions;
  EXPECT_EQ(tracker.NextDeadline(), std::nullopt);
  tracker.Arrive({pcat::Key::A, 0}, 1000, actions);
  EXPECT_EQ(tracker.NextDeadline(), 1000 + HoldTiming{}.first_repeat_window_us);
  tracker.Arrive({pcat::Key::A, 0}, 300000, actions);
  EXPECT_EQ(tracker.NextDeadline(), 300000 + HoldTiming{}.repeat_gap_us);
  // The second A is still undecided here, so ReleaseAll plays it as a full stroke instead of
  // dropping it.
  tracker.ReleaseAll(actions);
  EXPECT_EQ(tracker.NextDeadline(), std::nullopt);
  EXPECT_EQ(test::ActionsText(actions), "press A, release A, press A, release A");
}

TEST(SteadyTyping, StrokesGoDownAtAnEvenPace) {
  SteadyTyping typing;
  std::vector<TimedKeyAction> actions;
  typing.Type({pcat::Key::A, 0}, 0, actions);
  typing.Type({pcat::Key::B, Modifier::Shift}, 0, actions);
  typing.Type({pcat::Key::Enter, 0}, 2000000, actions);  // came late: goes down when it came
  std::string text;
  for (const TimedKeyAction& timed : actions) {
    text += std::to_string(timed.at_us / MicrosecondsPerMillisecond) + " " +
            KeyActionText(timed.action) + "\n";
  }
  // Strokes start at 500 ms, 100 ms apart, and last 50 ms. Shift goes down before its key and up
  // after it, within the same millisecond.
  EXPECT_EQ(text,
            "500 press A\n"
            "550 release A\n"
            "600 press LShift\n"
            "600 press B\n"
            "650 release B\n"
            "650 release LShift\n"
            "2000 press Enter\n"
            "2050 release Enter\n");
  // The pace resumes from the late stroke: 2000 + 100 ms.
  EXPECT_EQ(typing.NextStroke(), 2100000);
}

}  // namespace
}  // namespace host
