// SendControllerCommand, ReadKeyboardData and ShowCommandByte on the
// simulated PC/AT, judged by the port log and the console.

#include <gtest/gtest.h>

#include <string>

#include "kbd/common/ControllerAccess.h"
#include "kbd/common/Hardware.h"
#include "pcat/testing/HexText.h"
#include "pcat/testing/Machines.h"
#include "pcat/testing/Scenario.h"

namespace {

using namespace pcat::test;
using pcat::Microseconds;

// What the test programs below are told and what they leave behind; the
// programs are plain functions, as the machine runs them.
uint8_t CommandToSend = 0;
uint8_t SecondCommandToSend = 0;
uint8_t ByteRead = 0;
bool InterruptsEnabledAfterSend = true;

int SendOneCommand() {
  kbd::SendControllerCommand(CommandToSend);
  InterruptsEnabledAfterSend = pcat::Machine::Running()->InterruptsEnabled();
  return 0;
}

int SendTwoCommands() {
  kbd::SendControllerCommand(CommandToSend);
  kbd::SendControllerCommand(SecondCommandToSend);
  return 0;
}

int ReadCommandByteAnswer() {
  kbd::SendControllerCommand(0x20);
  ByteRead = kbd::ReadKeyboardData();
  return 0;
}

bool AnswerCame = false;
bool InterruptsEnabledAfterAnswer = false;

int ReadCommandByteAnswerWithinTheBound() {
  kbd::SendControllerCommand(0x20);
  ByteRead = 0;
  AnswerCame = kbd::ReadAnswer(ByteRead);
  InterruptsEnabledAfterAnswer = pcat::Machine::Running()->InterruptsEnabled();
  return 0;
}

int ShowCommandByteOnce() {
  kbd::ShowCommandByte();
  return 0;
}

// Counts the console's write statements.
class WriteCounter : public pcat::ConsoleObserver {
 public:
  void Written(std::string_view) override { ++writes; }
  void Cleared() override {}
  int writes = 0;
};

std::string Status(const pcat::Machine& machine) {
  // The status value the controller shows, as the first status read logged it.
  for (const pcat::LogEntry& entry : machine.Log().Entries()) {
    if (entry.kind == pcat::LogKind::In && entry.port == 0x64) return HexText(entry.value);
  }
  return "none";
}

TEST(SendControllerCommand, GivesUpSilentlyAfter65536StatusReads) {
  pcat::Machine machine(ControllerInputBufferStuck());
  CommandToSend = 0x20;
  InterruptsEnabledAfterSend = true;
  ASSERT_TRUE(ExitedWithZero(machine.Run(SendOneCommand)));

  EXPECT_EQ(machine.Log().Text(), "cli\nout 64 20\nin 64 -> " + Status(machine) + " x65536\n");
  EXPECT_EQ(machine.Log().ReadCount(0x64), 65536u);
  EXPECT_EQ(machine.Screen().Transcript(), "");
  EXPECT_FALSE(InterruptsEnabledAfterSend);
  EXPECT_FALSE(machine.InterruptsEnabled());
}

TEST(SendControllerCommand, LeavesAfterOneStatusReadWhenTakenAtOnce) {
  pcat::Machine machine(DefaultMachine());
  CommandToSend = 0xAD;
  InterruptsEnabledAfterSend = true;
  ASSERT_TRUE(ExitedWithZero(machine.Run(SendOneCommand)));

  EXPECT_EQ(machine.Log().Text(), "cli\nout 64 AD\nin 64 -> " + Status(machine) + "\n");
  EXPECT_FALSE(InterruptsEnabledAfterSend);
}

TEST(SendControllerCommand, WritesTheCommandWhileTheInputBufferIsStillFull) {
  pcat::Machine machine(ControllerInputBufferStuck());
  CommandToSend = 0xAD;
  SecondCommandToSend = 0xAE;
  ASSERT_TRUE(ExitedWithZero(machine.Run(SendTwoCommands)));

  const std::string busy = "in 64 -> " + Status(machine) + " x65536\n";
  EXPECT_EQ(machine.Log().Text(), "cli\nout 64 AD\n" + busy + "cli\nout 64 AE\n" + busy);
}

TEST(ReadKeyboardData, ReturnsAKeyboardByteThatComesBeforeTheAnswer) {
  pcat::MachineConfig config = ControllerNeverAnswers();
  config.controller.command_byte = 0x05;  // the byte arrives untranslated
  pcat::Machine machine(config);
  machine.SendAt(Milliseconds(2), {0x1C});
  ByteRead = 0;
  ASSERT_TRUE(ExitedWithZero(machine.Run(ReadCommandByteAnswer)));

  EXPECT_EQ(HexText(ByteRead), "1C");
  EXPECT_EQ(machine.Log().ReadCount(0x60), 1u);
}

TEST(ReadKeyboardData, ReturnsTheControllerAnswer) {
  pcat::Machine machine(WithCommandByte(0x47));
  ByteRead = 0;
  ASSERT_TRUE(ExitedWithZero(machine.Run(ReadCommandByteAnswer)));

  EXPECT_EQ(HexText(ByteRead), "47");
}

TEST(ReadAnswer, ReturnsTheControllerAnswer) {
  pcat::Machine machine(WithCommandByte(0x47));
  ASSERT_TRUE(ExitedWithZero(machine.Run(ReadCommandByteAnswerWithinTheBound)));

  EXPECT_TRUE(AnswerCame);
  EXPECT_EQ(HexText(ByteRead), "47");
  EXPECT_EQ(machine.Log().ReadCount(0x60), 1u);
}

// The bound is time: 500 ms of status reads back to back, one bus cycle
// each on the simulated machine; port 0x60 is not read and the interrupt
// flag stays as it was.
TEST(ReadAnswer, GivesUpAfter500MillisecondsWithoutAnAnswer) {
  pcat::Machine machine(ControllerNeverAnswers());
  ASSERT_TRUE(ExitedWithZero(machine.Run(ReadCommandByteAnswerWithinTheBound)));

  EXPECT_FALSE(AnswerCame);
  EXPECT_EQ(machine.Log().Text(), "cli\nout 64 20\nin 64 -> " + Status(machine) + " x500001\n");
  EXPECT_EQ(machine.Log().ReadCount(0x60), 0u);
  EXPECT_FALSE(InterruptsEnabledAfterAnswer);
  EXPECT_EQ(machine.Screen().Transcript(), "");
}

// A byte that reaches the output buffer before the 500 ms are over is
// taken; one that comes later is not.
TEST(ReadAnswer, TakesAByteThatComesWithinTheBoundOnly) {
  struct Case {
    Microseconds sent_us;  // the byte is on the wire for 1 ms
    bool taken;
  };
  const Case cases[] = {{Milliseconds(498), true}, {Milliseconds(500), false}};
  for (const Case& row : cases) {
    SCOPED_TRACE("sent at " + std::to_string(row.sent_us) + " us");
    pcat::MachineConfig config = ControllerNeverAnswers();
    config.controller.command_byte = 0x05;  // the byte arrives untranslated
    pcat::Machine machine(config);
    machine.SendAt(row.sent_us, {0x1C});
    ASSERT_TRUE(ExitedWithZero(machine.Run(ReadCommandByteAnswerWithinTheBound)));

    EXPECT_EQ(AnswerCame, row.taken);
    EXPECT_EQ(machine.Log().ReadCount(0x60), row.taken ? 1u : 0u);
    if (row.taken) {
      EXPECT_EQ(HexText(ByteRead), "1C");
    }
  }
}

TEST(ShowCommandByte, NamesTheAnswerThatDoesNotCome) {
  pcat::Machine machine(ControllerNeverAnswers());
  WriteCounter counter;
  machine.SetConsoleObserver(&counter);
  ASSERT_TRUE(ExitedWithZero(machine.Run(ShowCommandByteOnce)));

  EXPECT_EQ(machine.Screen().Transcript(), Lines({"command byte: no answer to $20 within 500 ms"}));
  EXPECT_EQ(counter.writes, 1);
}

TEST(ShowCommandByte, WritesOneLineOfTwentyFiveCharacters) {
  struct Case {
    uint8_t command_byte;
    const char* line;
  };
  const Case cases[] = {
      {0x45, "command byte is %01000101"},
      {0x05, "command byte is %00000101"},
      {0x10, "command byte is %00010000"},
      {0x00, "command byte is %00000000"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE("command byte " + HexText(row.command_byte));
    pcat::Machine machine(WithCommandByte(row.command_byte));
    WriteCounter counter;
    machine.SetConsoleObserver(&counter);
    ASSERT_TRUE(ExitedWithZero(machine.Run(ShowCommandByteOnce)));

    EXPECT_EQ(std::string(row.line).size(), 25u);
    EXPECT_EQ(machine.Screen().Transcript(), Lines({row.line}));
    EXPECT_EQ(counter.writes, 1);
  }
}

TEST(ShowCommandByte, AsksWithCommand20AndReadsTheAnswerOnce) {
  pcat::Machine machine(DefaultMachine());
  ASSERT_TRUE(ExitedWithZero(machine.Run(ShowCommandByteOnce)));

  EXPECT_EQ(machine.Log().BytesWritten(0x64), std::vector<uint8_t>{0x20});
  EXPECT_EQ(machine.Log().ReadCount(0x60), 1u);
}

}  // namespace
