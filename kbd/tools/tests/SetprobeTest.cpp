// Setprobe on the simulated PC/AT: the fourteen lines, the eight bytes sent,
// a key byte that shifts the replies, and a keyboard that never answers.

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

const std::vector<uint8_t> BytesSent = {0xF0, 0x01, 0xF0, 0x00, 0xF0, 0x02, 0xF0, 0x00};

std::string Layout(const char* set_after_first, const char* set_after_second) {
  return Lines({"FA", "FA", "", "FA", "FA", set_after_first, "", "FA", "FA", "", "FA", "FA",
                set_after_second, ""});
}

TEST(Setprobe, ShowsTenRepliesInFourGroups) {
  struct Case {
    const char* name;
    pcat::MachineConfig machine;
    std::string shown;
  };
  pcat::MachineConfig starts_in_set_1 = TranslationOff();
  starts_in_set_1.keyboard.scan_code_set = 1;
  const Case cases[] = {
      // The set numbers after FA come through the controller's translation.
      {"translation on", DefaultMachine(), Layout("43", "41")},
      {"translation off", TranslationOff(), Layout("01", "02")},
      {"keyboard in set 1 at the start", starts_in_set_1, Layout("01", "02")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(row.machine);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::SetprobeMain)));

    EXPECT_EQ(machine.Screen().Transcript(), row.shown);
    EXPECT_EQ(machine.ScanCodeSet(), 2);
    EXPECT_EQ(machine.Log().BytesWritten(0x60), BytesSent);
    EXPECT_EQ(machine.Log().WriteCount(0x64), 0u) << "no controller command";
    EXPECT_EQ(machine.Log().ReadCount(0x60), 10u);
    EXPECT_TRUE(machine.InterruptsEnabled());
  }
}

TEST(Setprobe, SendsEachByteStraightAfterTheReplyBeforeIt) {
  pcat::Machine machine(TranslationOff());
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::SetprobeMain)));

  // No status read before a byte is sent; every reply is polled for and
  // taken before the next byte goes out.
  const std::string reply = "in 64\nin 60 -> FA\n";
  EXPECT_EQ(ControllerOutline(ProgramEntries(machine.Log())),
            "cli\n"
            "out 60 F0\n" +
                reply + "out 60 01\n" + reply + "out 60 F0\n" + reply + "out 60 00\n" + reply +
                "in 64\nin 60 -> 01\n" + "out 60 F0\n" + reply + "out 60 02\n" + reply +
                "out 60 F0\n" + reply + "out 60 00\n" + reply + "in 64\nin 60 -> 02\n" + "sti\n");
}

TEST(Setprobe, AKeyByteInTheStreamShiftsTheReplies) {
  // The byte of a key already waits in the controller when the program
  // starts: the keyboard interrupt is off (command byte 04h), so no handler
  // took it. The first reading shows it, every later one the reply due at
  // the reading before, and the last reply, 02, stays unread.
  pcat::MachineConfig config = WithCommandByte(0x04);
  config.controller.output_at_start = 0x1C;
  pcat::Machine machine(config);
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::SetprobeMain)));

  EXPECT_EQ(machine.Screen().Transcript(),
            Lines({"1C", "FA", "", "FA", "FA", "FA", "", "01", "FA", "", "FA", "FA", "FA", ""}));
  EXPECT_EQ(machine.Log().BytesWritten(0x60), BytesSent);
  EXPECT_EQ(machine.Log().ReadCount(0x60), 10u);
  EXPECT_EQ(machine.ScanCodeSet(), 2);
}

// A reply that does not come within 500 ms is named in its place, and the
// sequence goes on, so that the keyboard is told set 2 at its end.
TEST(Setprobe, NamesEachReplyThatDoesNotComeAndGoesOnToTheEnd) {
  struct Case {
    const char* name;
    pcat::MachineConfig machine;
    std::string shown;
  };
  // The controller answers every byte for an absent keyboard with FE, but
  // nothing follows the query argument.
  const std::string absent =
      Lines({"FE", "FE", "", "FE", "FE", "no set number after $00 within 500 ms", "", "FE", "FE",
             "", "FE", "FE", "no set number after $00 within 500 ms", ""});
  // The controller never takes a byte, so none reaches the keyboard.
  const std::string stuck =
      Lines({"no reply to $F0 within 500 ms", "no reply to $01 within 500 ms", "",
             "no reply to $F0 within 500 ms", "no reply to $00 within 500 ms",
             "no set number after $00 within 500 ms", "", "no reply to $F0 within 500 ms",
             "no reply to $02 within 500 ms", "", "no reply to $F0 within 500 ms",
             "no reply to $00 within 500 ms", "no set number after $00 within 500 ms", ""});
  const Case cases[] = {
      {"no keyboard", NoKeyboard(), absent},
      {"input buffer stuck", ControllerInputBufferStuck(), stuck},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(row.machine);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::SetprobeMain)));

    EXPECT_EQ(machine.Screen().Transcript(), row.shown);
    EXPECT_EQ(machine.Log().BytesWritten(0x60), BytesSent);
    EXPECT_TRUE(machine.InterruptsEnabled());
  }
}

}  // namespace
