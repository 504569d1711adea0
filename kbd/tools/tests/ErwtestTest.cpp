// Erwtest on the simulated PC/AT: the answer for each BIOS and keyboard
// buffer, and what it leaves in the buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kbd/tools/Programs.h"
#include "pcat/testing/HexText.h"
#include "pcat/testing/Machines.h"
#include "pcat/testing/Scenario.h"

namespace {

using namespace pcat::test;
using pcat::Microseconds;

std::string Transcript(bool available) {
  return Lines(
      {"", "   *** Erwtest ***, 19-jun-88 -olv", "",
       std::string(" Enhanced keyboard functions ") + (available ? "" : "NOT ") + "available."});
}

std::vector<uint16_t> FullBuffer() {
  std::vector<uint16_t> keys;
  for (uint16_t index = 0; index < 15; ++index)
    keys.push_back(static_cast<uint16_t>(0x1E61 + index));
  return keys;
}

// The AH of each software interrupt the run made.
std::vector<uint8_t> FunctionsCalled(const pcat::Machine& machine) {
  std::vector<uint8_t> functions;
  for (const pcat::LogEntry& entry : machine.Log().Entries()) {
    if (entry.kind == pcat::LogKind::SoftwareInterrupt && entry.port == 0x16) {
      functions.push_back(static_cast<uint8_t>(entry.value >> 8));
    }
  }
  return functions;
}

TEST(Erwtest, AnswersYesOnlyWhenTheTestKeystrokeComesBack) {
  struct Case {
    const char* name;
    pcat::MachineConfig machine;
    bool available;
    std::vector<uint16_t> left_in_buffer;
    // 05h, 11h, 10h, then the console's key test 01h and, for a key it
    // reports, the read 00h. 01h itself discards a waiting key word that
    // only the enhanced functions know, such as the test keystroke FFFF.
    std::vector<uint8_t> functions;
  };
  std::vector<uint16_t> all_but_two = FullBuffer();
  all_but_two.erase(all_but_two.begin(), all_but_two.begin() + 2);
  const Case cases[] = {
      {"enhanced BIOS, empty buffer", DefaultMachine(), true, {}, {0x05, 0x11, 0x10, 0x01}},
      {"basic BIOS", BasicBios(), false, {}, {0x05, 0x11, 0x10, 0x01}},
      {"one key typed ahead", WithTypeahead({0x1E61}), false, {}, {0x05, 0x11, 0x10, 0x01}},
      {"two keys typed ahead",
       WithTypeahead({0x1E61, 0x3062}),
       false,
       {0xFFFF},
       {0x05, 0x11, 0x10, 0x01, 0x00}},
      {"key FF00 typed ahead", WithTypeahead({0xFF00}), false, {}, {0x05, 0x11, 0x10, 0x01}},
      {"key 00FF typed ahead", WithTypeahead({0x00FF}), false, {}, {0x05, 0x11, 0x10, 0x01}},
      {"full buffer takes no test keystroke",
       WithTypeahead(FullBuffer()),
       false,
       all_but_two,
       {0x05, 0x11, 0x10, 0x01, 0x00}},
      {"basic BIOS, one key typed ahead",
       WithTypeahead({0x1E61}, pcat::BiosKeyboardServices::Basic),
       false,
       {},
       {0x05, 0x11, 0x10, 0x01, 0x00}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(row.machine);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::ErwtestMain)));

    EXPECT_EQ(machine.Screen().Transcript(), Transcript(row.available));
    EXPECT_EQ(machine.BiosBuffer(), row.left_in_buffer);
    EXPECT_EQ(HexText(FunctionsCalled(machine)), HexText(row.functions));
    EXPECT_TRUE(machine.InterruptsEnabled());
  }
}

// Notes how many software interrupts had been made at each write statement.
class WriteTimeline : public pcat::ConsoleObserver {
 public:
  explicit WriteTimeline(const pcat::Machine& machine) : machine_(machine) {}
  void Written(std::string_view text) override {
    writes.emplace_back(std::string(text), FunctionsCalled(machine_).size());
  }
  void Cleared() override {}
  std::vector<std::pair<std::string, size_t>> writes;

 private:
  const pcat::Machine& machine_;
};

TEST(Erwtest, SetsOnlyAhBetweenTheCalls) {
  struct Case {
    const char* name;
    pcat::MachineConfig machine;
    // AX at each INT 16h: AL is what the call before left in it, so the
    // first AL is left over from earlier runs in this process and not
    // compared. The calls after 10h are the console's.
    const char* calls;
  };
  const Case cases[] = {
      {"empty buffer: 05h stores, AL 00", DefaultMachine(),
       "int 16 ax=05??\nint 16 ax=1100\nint 16 ax=10FF\nint 16 ax=0100\n"},
      {"full buffer: 05h refuses, AL 01", WithTypeahead(FullBuffer()),
       "int 16 ax=05??\nint 16 ax=1101\nint 16 ax=1061\nint 16 ax=0100\nint 16 ax=0000\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(row.machine);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::ErwtestMain)));

    std::string calls;
    for (const std::string& line : LogLines(machine.Log())) {
      if (line.rfind("int 16", 0) == 0)
        calls += (calls.empty() ? line.substr(0, 12) + "??" : line) + "\n";
    }
    EXPECT_EQ(calls, row.calls);
  }
}

TEST(Erwtest, ShowsTheQuestionBeforeTheProbeRuns) {
  pcat::Machine machine(DefaultMachine());
  WriteTimeline timeline(machine);
  machine.SetConsoleObserver(&timeline);
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::ErwtestMain)));

  const std::vector<std::pair<std::string, size_t>> expected = {
      {"\r\n", 0},           {"   *** Erwtest ***, 19-jun-88 -olv\r\n", 0},
      {"\r\n", 0},           {" Enhanced keyboard functions ", 0},
      {"available.\r\n", 4},
  };
  EXPECT_EQ(timeline.writes, expected);
}

TEST(Erwtest, TouchesNoPort) {
  pcat::Machine machine(DefaultMachine());
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::ErwtestMain)));

  for (const pcat::LogEntry& entry : ProgramEntries(machine.Log())) {
    EXPECT_NE(entry.kind, pcat::LogKind::In) << pcat::EntryText(entry);
    EXPECT_NE(entry.kind, pcat::LogKind::Out) << pcat::EntryText(entry);
  }
}

}  // namespace
