// KeyboardCapture on the simulated PC/AT: the reply slots, the ring, the
// acknowledge on port 0x61 and the vector it replaces and puts back. The
// keyboard bytes go over the wire with translation off, so they reach the
// handler exactly as sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kbd/common/Hardware.h"
#include "kbd/common/KeyboardCapture.h"
#include "pcat/testing/HexText.h"
#include "pcat/testing/Machines.h"
#include "pcat/testing/Scenario.h"

namespace {

using namespace pcat::test;
using pcat::Microseconds;

// What the capture program is told and what it sees; see CaptureForAWhile.
int16_t RingStart = 0;
uint16_t CaptureDuration_ms = 50;
kbd::FarAddress VectorWhileInstalled = {};
kbd::FarAddress IsrAddress = {};
bool InterruptsEnabledAfterInstall = false;
bool InterruptsEnabledAfterRestore = false;

// Clears the slots and the ring, captures for a while with interrupts
// disabled on entry to both routines, and restores.
int CaptureForAWhile() {
  kbd::ReplySlots[0] = 0;
  kbd::ReplySlots[1] = 0;
  kbd::ReplySlots[2] = 0;
  for (int cell = 0; cell < kbd::CaptureRingCells; ++cell) kbd::CaptureRing[cell] = 0;
  kbd::RingHead = RingStart;
  kbd::RingTail = RingStart;

  IsrAddress = kbd::HandlerAddress(kbd::CaptureIsr);
  kbd::DisableInterrupts();
  kbd::InstallCapture(9);
  InterruptsEnabledAfterInstall = pcat::Machine::Running()->InterruptsEnabled();
  VectorWhileInstalled = {kbd::ReadMemoryWord(0, 0x26), kbd::ReadMemoryWord(0, 0x24)};

  kbd::WaitMilliseconds(CaptureDuration_ms);

  kbd::DisableInterrupts();
  kbd::RestoreCapture();
  InterruptsEnabledAfterRestore = pcat::Machine::Running()->InterruptsEnabled();
  return 0;
}

// Runs the capture on a machine without translation, the bytes sent one
// after another from 1 ms on.
void CaptureBytes(pcat::Machine& machine, const std::vector<uint8_t>& bytes, int16_t ring_start = 0,
                  uint16_t duration_ms = 50) {
  RingStart = ring_start;
  CaptureDuration_ms = duration_ms;
  machine.SendAt(Milliseconds(1), bytes);
  ASSERT_TRUE(ExitedWithZero(machine.Run(CaptureForAWhile)));
}

std::vector<uint8_t> Slots() {
  return {static_cast<uint8_t>(kbd::ReplySlots[0]), static_cast<uint8_t>(kbd::ReplySlots[1]),
          static_cast<uint8_t>(kbd::ReplySlots[2])};
}

// The unread bytes, from RingHead up to RingTail.
std::vector<uint8_t> UnreadBytes() {
  std::vector<uint8_t> bytes;
  for (int16_t index = kbd::RingHead; index != kbd::RingTail;
       index = (index + 1) % kbd::RingIndexModulus) {
    bytes.push_back(static_cast<uint8_t>(kbd::CaptureRing[index]));
  }
  return bytes;
}

TEST(CaptureIsr, FillsReplySlotsWithTheFirstTwoNonZeroBytesAndTheLatest) {
  struct Case {
    std::vector<uint8_t> received;
    std::vector<uint8_t> slots;
  };
  const Case cases[] = {
      {{0xFA, 0xAB, 0x83}, {0xFA, 0xAB, 0x83}}, {{0xFA, 0xAB, 0x83, 0x1C}, {0xFA, 0xAB, 0x1C}},
      {{0x00, 0xFA}, {0xFA, 0x00, 0x00}},       {{0xFA, 0xAB, 0x83, 0x00}, {0xFA, 0xAB, 0x00}},
      {{0xFA, 0x00, 0xAB}, {0xFA, 0xAB, 0x00}}, {{0xFE}, {0xFE, 0x00, 0x00}},
      {{0xFE, 0xAB, 0x83}, {0xFE, 0xAB, 0x83}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE("received " + HexText(row.received));
    pcat::Machine machine(TranslationOff());
    CaptureBytes(machine, row.received);
    EXPECT_EQ(HexText(Slots()), HexText(row.slots));
    EXPECT_EQ(HexText(UnreadBytes()), HexText(row.received));
  }
}

TEST(CaptureIsr, WrapsTheRingFromCell99ToCell0) {
  pcat::Machine machine(TranslationOff());
  CaptureBytes(machine, {0x1C, 0x32}, /*ring_start=*/99);

  EXPECT_EQ(HexText(kbd::CaptureRing[99]), "1C");
  EXPECT_EQ(HexText(kbd::CaptureRing[0]), "32");
  EXPECT_EQ(kbd::RingTail, 1);
  EXPECT_EQ(kbd::RingHead, 99);
  EXPECT_EQ(kbd::CaptureRing[100], 0) << "the last cell is never written";
}

// Bytes 01, 02, ... as separate transmissions 2 ms apart, so that the
// keyboard never has more than one waiting.
void SendCountingBytes(pcat::Machine& machine, int count) {
  for (int index = 0; index < count; ++index) {
    machine.SendAt(Milliseconds(1 + 2 * index), {static_cast<uint8_t>(index + 1)});
  }
}

TEST(CaptureRing, Holds99UnreadBytesInOrder) {
  pcat::Machine machine(TranslationOff());
  SendCountingBytes(machine, 99);
  RingStart = 0;
  CaptureDuration_ms = 250;
  ASSERT_TRUE(ExitedWithZero(machine.Run(CaptureForAWhile)));

  std::vector<uint8_t> expected;
  for (int index = 0; index < 99; ++index) expected.push_back(static_cast<uint8_t>(index + 1));
  EXPECT_EQ(HexText(UnreadBytes()), HexText(expected));
  EXPECT_EQ(machine.Log().ReadCount(0x60), 99u);
}

TEST(CaptureRing, ReadsEmptyWithThe100thUnreadByte) {
  pcat::Machine machine(TranslationOff());
  SendCountingBytes(machine, 100);
  RingStart = 0;
  CaptureDuration_ms = 250;
  ASSERT_TRUE(ExitedWithZero(machine.Run(CaptureForAWhile)));

  EXPECT_EQ(machine.Log().ReadCount(0x60), 100u);
  EXPECT_EQ(kbd::RingTail, kbd::RingHead);
  EXPECT_EQ(HexText(kbd::CaptureRing[99]), "64");
}

// Each handler run, from "int 09" to "iret", as text lines.
std::vector<std::vector<std::string>> HandlerRuns(const pcat::Machine& machine) {
  std::vector<std::vector<std::string>> runs;
  bool inside = false;
  for (const std::string& line : LogLines(machine.Log())) {
    if (line == "int 09") {
      runs.emplace_back();
      inside = true;
    }
    if (inside) runs.back().push_back(line);
    if (line == "iret") inside = false;
  }
  return runs;
}

TEST(CaptureIsr, AcknowledgesOnPort61AndEndsTheInterrupt) {
  pcat::Machine machine(TranslationOff());
  CaptureBytes(machine, {0x1C, 0xF0, 0x1C});

  const std::vector<std::vector<std::string>> runs = HandlerRuns(machine);
  ASSERT_EQ(runs.size(), 3u);
  const char* bytes[] = {"1C", "F0", "1C"};
  for (size_t index = 0; index < runs.size(); ++index) {
    SCOPED_TRACE("handler run " + std::to_string(index + 1));
    const std::vector<std::string>& run = runs[index];
    ASSERT_EQ(run.size(), 7u);
    ASSERT_EQ(run[2].rfind("in 61 -> ", 0), 0u) << run[2];
    const auto port_value = static_cast<uint8_t>(std::stoul(run[2].substr(9), nullptr, 16));
    const std::vector<std::string> expected = {
        "int 09",
        std::string("in 60 -> ") + bytes[index],
        run[2],
        "out 61 " + HexText(static_cast<uint8_t>(port_value | 0x80)),
        "out 61 " + HexText(static_cast<uint8_t>(port_value & 0x7F)),
        "eoi",
        "iret",
    };
    EXPECT_EQ(run, expected);
  }
}

TEST(CaptureIsr, NeverHandsAByteToTheSystemHandler) {
  pcat::Machine machine(DefaultMachine());
  machine.SendAt(Milliseconds(1), {0x1C, 0xF0, 0x1C});  // A pressed and released
  RingStart = 0;
  CaptureDuration_ms = 50;
  ASSERT_TRUE(ExitedWithZero(machine.Run(CaptureForAWhile)));

  EXPECT_TRUE(machine.BiosBuffer().empty());
  EXPECT_EQ(HexText(UnreadBytes()), "1E 9E");  // translated by the controller
}

TEST(InstallCapture, PutsCaptureIsrIntoTheVectorAndRestoreCaptureTheOldHandler) {
  pcat::Machine machine(DefaultMachine());
  const kbd::FarAddress before = machine.Vector(9);
  CaptureBytes(machine, {});

  EXPECT_EQ(VectorWhileInstalled.segment, IsrAddress.segment);
  EXPECT_EQ(VectorWhileInstalled.offset, IsrAddress.offset);
  EXPECT_EQ(machine.Vector(9).segment, before.segment);
  EXPECT_EQ(machine.Vector(9).offset, before.offset);
  EXPECT_EQ(kbd::SavedVector.number, 9);
  EXPECT_EQ(kbd::SavedVector.segment, before.segment);
  EXPECT_EQ(kbd::SavedVector.offset, before.offset);
}

// Installs the capture with interrupts enabled, as the programs do, and
// restores it a few milliseconds later.
int InstallAndRestore() {
  kbd::RingHead = 0;
  kbd::RingTail = 0;
  kbd::InstallCapture(9);
  kbd::WaitMilliseconds(5);
  kbd::RestoreCapture();
  IsrAddress = kbd::HandlerAddress(kbd::CaptureIsr);
  return 0;
}

TEST(InstallCapture, WritesTheOffsetWordFirstWithInterruptsDisabled) {
  pcat::Machine machine(DefaultMachine());
  const kbd::FarAddress bios = machine.Vector(9);
  VectorWatch watch(machine, 9);
  ASSERT_TRUE(ExitedWithZero(machine.Run(InstallAndRestore)));

  // Each half address lasts one bus cycle, with interrupts disabled; the
  // whole entry is written before interrupts are enabled again.
  const kbd::FarAddress isr = IsrAddress;
  const std::vector<std::string> expected = {
      StateText({bios, true, 0}),  StateText({{bios.segment, isr.offset}, false, 0}),
      StateText({isr, false, 0}),  StateText({{isr.segment, bios.offset}, false, 0}),
      StateText({bios, false, 0}),
  };
  EXPECT_EQ(watch.Texts(), expected);
}

TEST(InstallCapture, BothRoutinesReturnWithInterruptsEnabled) {
  pcat::Machine machine(DefaultMachine());
  InterruptsEnabledAfterInstall = false;
  InterruptsEnabledAfterRestore = false;
  CaptureBytes(machine, {});

  EXPECT_TRUE(InterruptsEnabledAfterInstall);
  EXPECT_TRUE(InterruptsEnabledAfterRestore);
}

}  // namespace
