// Tastkenn on the simulated PC/AT: the identification shown for each kind
// of reply, the 30 ms reply wait, and the command byte and vector it leaves.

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

const std::string Banner = Lines({" *** Tastkenn, Ver 1.1 09-apr-88 -olv *** ", ""});

enum class Wait { EndsWithThirdReply, RunsOut };

TEST(Tastkenn, ShowsTheSecondAndThirdReplyOrInvalid) {
  struct Case {
    const char* name;
    pcat::MachineConfig machine;
    std::string result;
    Wait wait;
  };
  const Case cases[] = {
      {"FA AB 83", DefaultMachine(), "AB 83", Wait::EndsWithThirdReply},
      {"FA only", KeyboardWithId({}), "invalid.", Wait::RunsOut},
      {"FA AB only", KeyboardWithId({0xAB}), "AB 00", Wait::RunsOut},
      {"no keyboard: controller FE only", NoKeyboard(), "invalid.", Wait::RunsOut},
      {"other ID shown as sent", KeyboardWithId({0xAB, 0x84}), "AB 84", Wait::EndsWithThirdReply},
      {"00 before the first ID byte fills no slot", KeyboardWithId({0x00, 0xAB, 0x83}), "AB 83",
       Wait::EndsWithThirdReply},
      {"00 after the first ID byte: the wait goes on", KeyboardWithId({0xAB, 0x00, 0x83}), "AB 83",
       Wait::EndsWithThirdReply},
      {"00 as the last reply leaves slot 3 empty", KeyboardWithId({0xAB, 0x00}), "AB 00",
       Wait::RunsOut},
      {"byte after the third comes too late", KeyboardWithId({0xAB, 0x83, 0x1C}), "AB 83",
       Wait::EndsWithThirdReply},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(row.machine);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::TastkennMain)));

    // No line end after the result.
    EXPECT_EQ(machine.Screen().Transcript(), Banner + " Keyboard ID is " + row.result);
    // From the read-ID command to the status read that follows the wait.
    const Microseconds waited_us = TimeBetween(ProgramEntries(machine.Log()), "out 60 F2", "in 64");
    if (row.wait == Wait::RunsOut) {
      EXPECT_GE(waited_us, Milliseconds(30));
      EXPECT_LT(waited_us, Milliseconds(31));
    } else {
      EXPECT_GT(waited_us, 0);
      EXPECT_LT(waited_us, Milliseconds(10));
    }
  }
}

TEST(Tastkenn, DropsBytesThatComeBeforeTheQuery) {
  pcat::Machine machine(DefaultMachine());
  machine.SendAt(Milliseconds(12), {0xF0, 0x1C});  // a release during the settle wait
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::TastkennMain)));

  EXPECT_EQ(machine.Screen().Transcript(), Banner + " Keyboard ID is AB 83");
  EXPECT_TRUE(machine.BiosBuffer().empty());
}

TEST(Tastkenn, LeavesCommandByte45AndTheVectorAsFound) {
  struct Case {
    pcat::MachineConfig machine;
    const char* name;
  };
  const Case cases[] = {
      {DefaultMachine(), "command byte 45"},
      {WithCommandByte(0x47), "command byte 47"},
      {NoKeyboard(), "no keyboard"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(row.machine);
    const kbd::FarAddress vector_before = machine.Vector(9);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::TastkennMain)));

    EXPECT_EQ(HexText(machine.CommandByte()), "45");
    EXPECT_EQ(machine.Vector(9).segment, vector_before.segment);
    EXPECT_EQ(machine.Vector(9).offset, vector_before.offset);
    EXPECT_TRUE(machine.InterruptsEnabled());
  }
}

TEST(Tastkenn, TalksToTheControllerInThisOrder) {
  pcat::Machine machine(DefaultMachine());
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::TastkennMain)));

  // Translation off without a status check, the query, the idle wait,
  // translation on again.
  std::string accesses = EntriesText(ControllerAccesses(ProgramEntries(machine.Log())));
  const std::string start = "out 64 60\nout 60 05\nout 60 F2\n";
  ASSERT_EQ(accesses.substr(0, start.size()), start);
  const std::string end = "out 64 60\nout 60 45\n";
  ASSERT_GE(accesses.size(), start.size() + end.size());
  EXPECT_EQ(accesses.substr(accesses.size() - end.size()), end);
  const std::string middle =
      accesses.substr(start.size(), accesses.size() - start.size() - end.size());
  EXPECT_EQ(middle.rfind("in 64 -> ", 0), 0u) << middle;
}

TEST(Tastkenn, ClearsTheScreenFirstAndWritesTheResultAsOneText) {
  pcat::Machine machine(DefaultMachine());
  ConsoleRecorder recorder;
  machine.SetConsoleObserver(&recorder);
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::TastkennMain)));

  const std::vector<std::string> expected = {
      "<clear>", " *** Tastkenn, Ver 1.1 09-apr-88 -olv *** \r\n", "\r\n", " Keyboard ID is ",
      "AB 83",
  };
  EXPECT_EQ(recorder.events, expected);
}

TEST(Tastkenn, KeepsItsWaitsAndRestoresTheVectorLast) {
  pcat::Machine machine(DefaultMachine());
  VectorWatch watch(machine, 9);
  const kbd::FarAddress bios = machine.Vector(9);
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::TastkennMain)));

  const std::vector<pcat::LogEntry> program = ProgramEntries(machine.Log());
  struct Case {
    const char* name;
    Microseconds from_us;
    Microseconds to_us;
    int64_t wait_ms;
  };
  const Microseconds query_us = FirstAt(program, "out 60 F2");
  const Microseconds translation_on_us = FirstAt(program, "out 64 60", query_us);
  const Case cases[] = {
      {"translation off: 0x60 to 0x05", FirstAt(program, "out 64 60"),
       FirstAt(program, "out 60 05"), 10},
      // InstallCapture ends with STI.
      {"capture installed to the query", FirstAt(program, "sti"), query_us, 20},
      {"translation on: 0x60 to 0x45", translation_on_us, FirstAt(program, "out 60 45"), 10},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_GE(row.from_us, 0);
    ASSERT_GE(row.to_us, 0);
    EXPECT_GE(row.to_us - row.from_us, Milliseconds(row.wait_ms));
    EXPECT_LT(row.to_us - row.from_us, Milliseconds(row.wait_ms + 1));
  }
  // The capture is still in the vector while translation is switched on.
  EXPECT_GT(watch.LastBecame(bios), FirstAt(program, "out 60 45"));
}

}  // namespace
