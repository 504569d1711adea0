// The web front end's decisions without a browser: a scripted page whose
// clock moves only while the machine gives it its turn (the machine itself
// takes no wall time), key events that become available at their time
// stamps, and the lines a run sends to the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "../../kbd/common/Hardware.h"
#include "../web/WebInput.h"
#include "../web/WebSession.h"

namespace host {
namespace {

class ScriptedPage final : public Page {
 public:
  // The clock moves by this much at each look, to play a machine slower
  // than the wall clock; 0: it moves only during turns.
  double ms_per_look = 0.0;
  const double start_ms = 1000.0;    // the page's clock at the start (not 0)
  double now_ms = start_ms;          // the page's clock
  std::deque<PageKeyEvent> pending;  // in time order; available from their time
  double stop_at_ms = -1.0;          // a stop asked from then on
  const pcat::Machine* machine = nullptr;

  struct Turn {
    double at_ms;                // page time since the start when it began
    double asked_ms;             // the turn's duration as asked
    pcat::Microseconds lead_us;  // virtual time minus page time when it began
  };
  std::vector<Turn> turns;
  std::string shown;

  int looks = 0;  // calls of NowMs
  double NowMs() override {
    ++looks;
    return now_ms += ms_per_look;
  }
  bool NextKeyEvent(PageKeyEvent& event) override {
    if (pending.empty() || pending.front().time_ms > now_ms) return false;
    event = pending.front();
    pending.pop_front();
    return true;
  }
  bool StopRequested() override { return stop_at_ms >= 0 && now_ms >= stop_at_ms; }
  void Yield(double duration_ms) override {
    const pcat::Microseconds page_us =
        static_cast<pcat::Microseconds>((now_ms - start_ms) * 1000.0 + 0.5);
    turns.push_back(
        {now_ms - start_ms, duration_ms, machine != nullptr ? machine->Now() - page_us : 0});
    // A key or a stop ends the turn early.
    double end_ms = now_ms + duration_ms;
    if (!pending.empty() && pending.front().time_ms < end_ms) {
      end_ms = std::max(now_ms, pending.front().time_ms);
    }
    if (stop_at_ms >= 0 && stop_at_ms < end_ms) end_ms = std::max(now_ms, stop_at_ms);
    now_ms = end_ms;
  }
  void Show(std::string_view update) override { shown += update; }

  void Key(double at_ms, const char* code, bool down, bool repeat = false) {
    pending.push_back({code, down, repeat, start_ms + at_ms});
  }
};

// Waits a millisecond at a time for 2 s of virtual time.
int IdleProgram() {
  for (int waited = 0; waited < 2000; ++waited) kbd::WaitMilliseconds(1);
  return 0;
}

// Runs IdleProgram on a default machine with the page as its input; the
// changes sent before each turn are the key lines, and what changed at the
// first turn when changed_at_first is set.
std::string KeyLinesOfRun(ScriptedPage& page, bool changed_at_first = false) {
  pcat::MachineConfig config;
  config.input_poll_interval_us = 1000;
  pcat::Machine machine(config);
  page.machine = &machine;
  std::string lines;
  WebInput* source = nullptr;
  bool first = changed_at_first;
  WebInput input(page, [&] {
    const size_t before = lines.size();
    source->TakeKeyLines(lines);
    return lines.size() > before || std::exchange(first, false);
  });
  source = &input;
  machine.SetInputSource(&input);
  machine.Run(IdleProgram);
  input.TakeKeyLines(lines);
  return lines;
}

TEST(WebInput, KeysGoDownAndUpAtTheirOwnTimes) {
  ScriptedPage page;
  page.Key(50.25, "KeyA", true);
  page.Key(120.0, "ShiftLeft", true);
  page.Key(130.0, "KeyA", false);
  page.Key(200.5, "ShiftLeft", false);
  EXPECT_EQ(KeyLinesOfRun(page), "D 50250 A\nD 120000 LShift\nU 130000 A\nU 200500 LShift\n");
}

// The simulated keyboard makes its own typematic repeats: the browser's are
// dropped, as is a second keydown without the mark and a keyup of a key
// that never went down here.
TEST(WebInput, DropsTheBrowsersRepeatsAndUnpairedEvents) {
  ScriptedPage page;
  page.Key(20.0, "KeyB", false);  // down before the run began
  page.Key(50.0, "KeyA", true);
  page.Key(80.0, "KeyA", true, true);
  page.Key(110.0, "KeyA", true, true);
  page.Key(140.0, "KeyA", true);
  page.Key(300.0, "KeyA", false);
  page.Key(310.0, "KeyA", false);
  EXPECT_EQ(KeyLinesOfRun(page), "D 50000 A\nU 300000 A\n");
}

// Windows gives PrintScreen's release alone.
TEST(WebInput, ALonePrintScreenReleaseIsAPressAndARelease) {
  ScriptedPage page;
  page.Key(50.0, "PrintScreen", false);
  page.Key(80.0, "PrintScreen", true);
  page.Key(180.0, "PrintScreen", false);
  EXPECT_EQ(KeyLinesOfRun(page),
            "D 50000 PrintScreen\nU 50000 PrintScreen\n"
            "D 80000 PrintScreen\nU 180000 PrintScreen\n");
}

TEST(WebInput, DropsCodesTheKeyboardLacks) {
  ScriptedPage page;
  page.Key(50.0, "MetaLeft", true);
  page.Key(60.0, "ContextMenu", true);
  page.Key(70.0, "MetaLeft", false);
  page.Key(80.0, "ContextMenu", false);
  EXPECT_EQ(KeyLinesOfRun(page), "");
}

// An idle machine catches up with the page's clock, then sleeps a slice:
// it never runs ahead of the wall clock by more than one poll interval.
TEST(WebInput, IdleMachineSleepsLongSlicesNeverAhead) {
  ScriptedPage page;
  KeyLinesOfRun(page);
  const double slices = 2000.0 / WebInput::IdleSlice_ms;  // the run's 2 s
  EXPECT_GE(static_cast<double>(page.turns.size()), slices - 1);
  EXPECT_LE(static_cast<double>(page.turns.size()), slices + 1);
  for (const ScriptedPage::Turn& turn : page.turns) {
    EXPECT_GE(turn.lead_us, 0);
    EXPECT_LE(turn.lead_us, 1000);
    EXPECT_NEAR(turn.asked_ms, WebInput::IdleSlice_ms + turn.lead_us / 1000.0, 1e-9);
  }
}

// Catching up over a slice, the machine is behind for certain until it
// reaches the clock as last looked at: it looks again then, or once a frame
// of virtual time, not at each of its polls (one a millisecond).
TEST(WebInput, CatchingUpLooksAtTheClockOncePerFrameOfVirtualTime) {
  ScriptedPage page;
  KeyLinesOfRun(page);
  const double frames = 2000.0 / WebInput::FrameSlice_ms;  // the run's 2 s
  const double turns = static_cast<double>(page.turns.size());
  EXPECT_LE(static_cast<double>(page.looks), frames + 4 * turns + 4);
  EXPECT_GE(static_cast<double>(page.looks), frames);
}

// How long the turn beginning at this page time was meant to be, without
// the lead it made up for (to a microsecond).
double SliceAt(const ScriptedPage& page, double at_ms) {
  for (const ScriptedPage::Turn& turn : page.turns) {
    if (turn.at_ms >= at_ms) return turn.asked_ms - turn.lead_us / 1000.0;
  }
  return -1.0;
}

TEST(WebInput, FrameSlicesForAWhileAfterAChange) {
  ScriptedPage page;
  KeyLinesOfRun(page, true);
  EXPECT_NEAR(SliceAt(page, 1.0), WebInput::FrameSlice_ms, 0.01);
  EXPECT_NEAR(SliceAt(page, 450.0), WebInput::FrameSlice_ms, 0.01);
  EXPECT_NEAR(SliceAt(page, 600.0), WebInput::IdleSlice_ms, 0.01);
}

TEST(WebInput, QuickSlicesWhileAKeyIsDownAndJustAfter) {
  ScriptedPage page;
  page.Key(200.0, "KeyA", true);
  page.Key(700.0, "KeyA", false);
  KeyLinesOfRun(page);
  EXPECT_NEAR(SliceAt(page, 0.0), WebInput::IdleSlice_ms, 0.01);
  EXPECT_NEAR(SliceAt(page, 201.0), WebInput::QuickSlice_ms, 0.01);
  EXPECT_NEAR(SliceAt(page, 690.0), WebInput::QuickSlice_ms, 0.01);
  EXPECT_NEAR(SliceAt(page, 840.0), WebInput::QuickSlice_ms, 0.01);
  // Then frames, for the key lines sent were a change.
  EXPECT_NEAR(SliceAt(page, 860.0), WebInput::FrameSlice_ms, 0.01);
  EXPECT_NEAR(SliceAt(page, 1300.0), WebInput::IdleSlice_ms, 0.01);
}

// A machine slower than the wall clock never catches up, and still gives
// the page a turn once a slice.
TEST(WebInput, MachineBehindTheClockStillGivesTurns) {
  ScriptedPage page;
  page.ms_per_look = 2.5;  // each look of a poll, once a virtual millisecond
  KeyLinesOfRun(page);
  ASSERT_FALSE(page.turns.empty());
  for (const ScriptedPage::Turn& turn : page.turns) {
    EXPECT_EQ(turn.asked_ms, 0.0);
    EXPECT_LT(turn.lead_us, 0);
  }
}

// ---- Whole runs on the page ----

TEST(RunOnPage, StopEndsTheRunWithTheScreenAsItWas) {
  ScriptedPage page;
  page.stop_at_ms = page.start_ms + 300.0;
  WebRunRequest request;
  request.program = "scanmon";
  EXPECT_EQ(RunOnPage(request, page), StoppedStatus);
  EXPECT_NE(page.shown.find("R 1 ** Scanmon, Ver 1.2"), std::string::npos) << page.shown;
  const std::string end = "E 130 stopped\n";
  EXPECT_EQ(page.shown.substr(page.shown.size() - end.size()), end);
}

TEST(RunOnPage, BadSetupLineEndsBeforeTheRun) {
  ScriptedPage page;
  WebRunRequest request;
  request.program = "tastkenn";
  request.setup = "keyboard set 2\nkeyboard sett 1\n";
  EXPECT_EQ(RunOnPage(request, page), 2);
  EXPECT_EQ(page.shown.rfind("E 2 setup line 2: ", 0), 0u) << page.shown;
}

TEST(RunOnPage, UnknownProgram) {
  ScriptedPage page;
  WebRunRequest request;
  request.program = "vemo";
  EXPECT_EQ(RunOnPage(request, page), 2);
  EXPECT_EQ(page.shown.rfind("E 2 unknown program 'vemo'", 0), 0u) << page.shown;
}

// The setup words reach the machine: Tastkenn shows the identification
// given, and the run sends the cable's bytes and the port log.
TEST(RunOnPage, SetupWordsAndTraffic) {
  ScriptedPage page;
  WebRunRequest request;
  request.program = "tastkenn";
  request.setup = "keyboard id AB 41\n";
  EXPECT_EQ(RunOnPage(request, page), 0);
  EXPECT_NE(page.shown.find(" Keyboard ID is AB 41"), std::string::npos) << page.shown;
  EXPECT_NE(page.shown.find(" F2 1\nL "), std::string::npos) << page.shown;
  EXPECT_NE(page.shown.find("K "), std::string::npos);
  EXPECT_NE(page.shown.find(" out 60 F2\n"), std::string::npos);
  EXPECT_EQ(page.shown.substr(page.shown.size() - 4), "E 0\n");
}

TEST(RunOnPage, NoTrafficWhenItIsOff) {
  ScriptedPage page;
  WebRunRequest request;
  request.program = "tastkenn";
  request.traffic = false;
  EXPECT_EQ(RunOnPage(request, page), 0);
  for (const char* kind : {"\nK ", "\nH ", "\nL ", "\nI ", "\nP "}) {
    EXPECT_EQ(page.shown.find(kind), std::string::npos) << kind;
  }
}

// ---- The changes sent ----

TEST(ScreenChanges, FirstAllRowsThenOnlyWhatChanged) {
  pcat::Console console;
  ScreenChanges changes;
  console.Write("ab\r\n");
  std::string first;
  changes.Collect(console, first);
  EXPECT_EQ(first.rfind("R 0 ab\nR 1 \nR 2 \n", 0), 0u);
  EXPECT_NE(first.find("R 24 \nC 1 0\n"), std::string::npos);
  std::string none;
  changes.Collect(console, none);
  EXPECT_EQ(none, "");
  console.Write("\xC4\x01");  // a box line and a smiley: code page 437 as UTF-8
  std::string second;
  changes.Collect(console, second);
  EXPECT_EQ(second, "R 1 \u2500\u263A\nC 1 2\n");
}

TEST(TrafficChanges, FoldedEntriesAreSentAgainAsTheyGrow) {
  pcat::PortLog log;
  TrafficChanges changes;
  log.Record(pcat::LogKind::In, 0x64, 0x1C, 10);
  log.Record(pcat::LogKind::In, 0x64, 0x1C, 11);
  changes.ByteFromKeyboard(12, 0x1C);
  changes.Irq1Changed(12, true);
  std::string first;
  EXPECT_TRUE(changes.Collect(log, first));
  EXPECT_EQ(first, "K 12 1C\nI 12 1\nP 0 10 2 in 64 -> 1C\n");
  log.Record(pcat::LogKind::In, 0x64, 0x1C, 12);
  std::string grown;
  EXPECT_FALSE(changes.Collect(log, grown));  // only the count grew
  EXPECT_EQ(grown, "P 0 10 3 in 64 -> 1C\n");
  log.Record(pcat::LogKind::In, 0x64, 0x1C, 13);
  log.Record(pcat::LogKind::In, 0x60, 0x1C, 14);
  std::string second;
  EXPECT_TRUE(changes.Collect(log, second));
  EXPECT_EQ(second, "P 0 10 4 in 64 -> 1C\nP 1 14 1 in 60 -> 1C\n");
  std::string none;
  EXPECT_FALSE(changes.Collect(log, none));
  EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace host
