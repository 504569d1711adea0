// Ctltest on the simulated PC/AT: the two test answers printed as they come,
// the enabled interface and the command byte 0x45 it leaves.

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

TEST(Ctltest, PrintsBothAnswersWhateverTheyAre) {
  struct Case {
    uint8_t self_test_answer;
    uint8_t interface_test_answer;
  };
  const Case cases[] = {
      {0x55, 0x00},  // both tests passed
      {0xFC, 0x00},  // self-test failed
      {0x55, 0x01},  // clock line stuck low
      {0x55, 0x04},  // data line stuck high
      {0x00, 0xFF},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE("answers " + HexText(row.self_test_answer) + " " +
                 HexText(row.interface_test_answer));
    pcat::MachineConfig config;
    config.controller.self_test_answer = row.self_test_answer;
    config.controller.interface_test_answer = row.interface_test_answer;
    pcat::Machine machine(config);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::CtltestMain)));

    EXPECT_EQ(machine.Screen().Transcript(),
              Lines({"controller reset $" + HexText(row.self_test_answer),
                     "interface check $" + HexText(row.interface_test_answer),
                     "enable keyboard interface", "command byte is %01000101"}));
  }
}

TEST(Ctltest, LeavesCommandByte45WhateverItWasBefore) {
  const uint8_t command_bytes[] = {0x45, 0x05, 0x10, 0x47};
  for (uint8_t before : command_bytes) {
    SCOPED_TRACE("command byte " + HexText(before));
    pcat::Machine machine(WithCommandByte(before));
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::CtltestMain)));

    EXPECT_EQ(HexText(machine.CommandByte()), "45");
    EXPECT_TRUE(machine.KeyboardInterfaceEnabled());
    EXPECT_TRUE(machine.InterruptsEnabled());
    // 0x45 is the only command byte written; nothing earlier is restored.
    EXPECT_EQ(machine.Log().BytesWritten(0x60), std::vector<uint8_t>{0x45});
  }
}

TEST(Ctltest, SendsTheCommandsInOrderWithInterruptsDisabled) {
  pcat::Machine machine(DefaultMachine());
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::CtltestMain)));

  EXPECT_EQ(machine.Log().BytesWritten(0x64), (std::vector<uint8_t>{0xAA, 0xAB, 0xAE, 0x60, 0x20}));
  EXPECT_EQ(machine.Log().ReadCount(0x60), 3u);
  // Each answer is taken before the next command; 0x45 follows command
  // 0x60 without a status read of its own.
  EXPECT_EQ(ControllerOutline(ProgramEntries(machine.Log())),
            "cli\nout 64 AA\nin 64\nin 60 -> 55\n"
            "cli\nout 64 AB\nin 64\nin 60 -> 00\n"
            "cli\nout 64 AE\nin 64\n"
            "cli\nout 64 60\nin 64\nout 60 45\n"
            "cli\nout 64 20\nin 64\nin 60 -> 45\n"
            "sti\n");
  EXPECT_EQ(machine.Log().Text().find("int 09"), std::string::npos);
  EXPECT_EQ(pcat::EntryText(ProgramEntries(machine.Log()).back()), "sti");
  // The new command byte settles for 10 ms before it is read back.
  const Microseconds settle_us = TimeBetween(machine.Log().Entries(), "out 60 45", "out 64 20");
  EXPECT_GE(settle_us, Milliseconds(10));
  EXPECT_LT(settle_us, Milliseconds(11));
}

// A controller that answers nothing (DOSBox answers neither 0xAA nor, for
// 0x20, anything but the next key) costs 500 ms an answer, each named in
// place of its line; the sequence goes on to its end with interrupts on.
TEST(Ctltest, NamesEachAnswerThatDoesNotComeAndGoesOnToTheEnd) {
  struct Case {
    const char* name;
    pcat::MachineConfig machine;
    uint8_t command_byte_after;  // 45 where the controller took the commands
    int untaken_commands;        // each costs 65536 status reads
  };
  const Case cases[] = {
      {"controller silent", ControllerNeverAnswers(), 0x45, 0},
      // A failed self-test leaves the firmware in its reset loop: it takes
      // every byte and acts on 0xAA alone, so 10h stays.
      {"self-test fails", ControllerSelfTestFails(), 0x10, 0},
      // Nothing is ever taken: the command byte stays as it was.
      {"input buffer stuck", ControllerInputBufferStuck(), 0x45, 5},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(row.machine);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::CtltestMain)));

    EXPECT_EQ(machine.Screen().Transcript(),
              Lines({"controller reset: no answer to $AA within 500 ms",
                     "interface check: no answer to $AB within 500 ms", "enable keyboard interface",
                     "command byte: no answer to $20 within 500 ms"}));
    EXPECT_EQ(HexText(machine.CommandByte()), HexText(row.command_byte_after));
    EXPECT_TRUE(machine.InterruptsEnabled());
    EXPECT_EQ(machine.Log().ReadCount(0x60), 0u) << "no byte taken that did not come";
    // Three waits of 500 ms, the 10 ms settle wait and the bus cycles.
    const Microseconds waits_us = Milliseconds(1510) + row.untaken_commands * 65536;
    EXPECT_GE(machine.Now(), waits_us);
    EXPECT_LT(machine.Now(), waits_us + Milliseconds(1));
  }
}

}  // namespace
