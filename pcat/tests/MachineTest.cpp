// The machine as programs meet it through kbd/common/Hardware.h: the port
// traffic, interrupts at call points, the real keyboard behind the 8042,
// software interrupts, and how runs end (exit, hang, crash).
#include "../Machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../../kbd/common/Hardware.h"
#include "pcat/testing/HexText.h"
#include "pcat/testing/Machines.h"

namespace pcat {
namespace {

using test::HexText;

// ---- State the test programs leave behind ----

std::vector<uint8_t> g_bytes;  // bytes a program or its handler read
std::vector<int> g_counts;     // handler counts at a program's checkpoints
// Bytes a program writes to port 0x60, each with the number of replies it
// reads after it.
std::vector<std::pair<uint8_t, int>> g_exchanges;

uint32_t g_poll_reads = 0;  // what PollCallForKeyProgram's poll counted

void ResetProgramState() {
  g_poll_reads = 0;
  g_bytes.clear();
  g_counts.clear();
  g_exchanges.clear();
}

uint8_t PollAndRead() {
  while ((kbd::inb(0x64) & 0x01) == 0) {
  }
  return kbd::inb(0x60);
}

void SetVector9(kbd::FarAddress address) {
  kbd::DisableInterrupts();
  kbd::WriteMemoryWord(0, 0x24, address.offset);
  kbd::WriteMemoryWord(0, 0x26, address.segment);
  kbd::EnableInterrupts();
}

// ---- Programs ----

int ReadCommandByteProgram() {
  kbd::DisableInterrupts();
  kbd::outb(0x64, 0x20);
  while ((kbd::inb(0x64) & 0x02) != 0) {
  }
  g_bytes.push_back(PollAndRead());
  kbd::EnableInterrupts();
  return 0;
}

int BoundedCommandProgram() {
  kbd::DisableInterrupts();
  kbd::outb(0x64, 0xAA);
  for (int reads = 0; reads < 65536; ++reads) {
    if ((kbd::inb(0x64) & 0x02) == 0) break;
  }
  return 7;
}

int WaitForBothBuffersEmptyProgram() {
  kbd::DisableInterrupts();
  kbd::outb(0x64, 0x20);
  kbd::WaitMilliseconds(1);
  while ((kbd::inb(0x64) & 0x03) != 0) {
  }
  return 0;
}

int MillisecondLoopProgram() {
  for (;;) kbd::WaitMilliseconds(1);
}

int ReadKeyProgram() { return kbd::ConsoleReadKey(); }

int KeyWaitingLoopProgram() {
  while (!kbd::ConsoleKeyWaiting()) {
  }
  return 0;
}

int CrashingProgram() {
  SetVector9({0x1234, 0x5678});
  kbd::WaitMilliseconds(10);
  return 0;
}

int PollForKeyWithInterruptsOffProgram() {
  kbd::DisableInterrupts();
  g_bytes.push_back(PollAndRead());
  return 0;
}

int CliWaitStiProgram() {
  kbd::DisableInterrupts();
  kbd::WaitMilliseconds(10);
  kbd::inb(0x64);
  kbd::EnableInterrupts();
  return 0;
}

// Reads port 0x60 and counts, but never ends the interrupt.
void NoEoiIsr() { g_bytes.push_back(kbd::inb(0x60)); }

int NoEoiProgram() {
  const kbd::FarAddress bios{kbd::ReadMemoryWord(0, 0x26), kbd::ReadMemoryWord(0, 0x24)};
  SetVector9(kbd::HandlerAddress(NoEoiIsr));
  kbd::WaitMilliseconds(50);
  g_counts.push_back(static_cast<int>(g_bytes.size()));
  kbd::WaitMilliseconds(100);
  g_counts.push_back(static_cast<int>(g_bytes.size()));
  kbd::outb(0x20, 0x20);
  g_counts.push_back(static_cast<int>(g_bytes.size()));
  SetVector9(bios);
  return 0;
}

// Sends each host byte of g_exchanges to the keyboard and polls for its
// replies; then reads the status once.
int KeyboardExchangeProgram() {
  kbd::DisableInterrupts();
  for (const auto& [byte, replies] : g_exchanges) {
    kbd::outb(0x60, byte);
    for (int reply = 0; reply < replies; ++reply) g_bytes.push_back(PollAndRead());
  }
  g_bytes.push_back(kbd::inb(0x64));
  return 0;
}

// Self-test, then AE only, then a key: raw set-2 bytes, polled.
int SelfTestThenEnableProgram() {
  kbd::DisableInterrupts();
  kbd::outb(0x64, 0xAA);
  g_bytes.push_back(PollAndRead());
  kbd::outb(0x64, 0xAE);
  g_bytes.push_back(PollAndRead());
  kbd::EnableInterrupts();
  kbd::WaitMilliseconds(200);
  return 0;
}

int UnknownAccessProgram() {
  g_bytes.push_back(kbd::inb(0x70));
  kbd::outb(0x80, 0x12);
  kbd::outb(0x64, 0xC0);
  kbd::outb(0x20, 0x11);
  kbd::Registers registers{};
  registers.ax = 0x4C00;
  kbd::CallInterrupt(0x21, registers);
  return 0;
}

int WaitTwoHundredMillisecondsProgram() {
  kbd::WaitMilliseconds(200);
  return 0;
}

int ReadKeysProgram() {
  while (kbd::ConsoleKeyWaiting()) g_bytes.push_back(kbd::ConsoleReadKey());
  return 0;
}

int KeyStatusProgram() {
  kbd::Registers registers{};
  registers.ax = 0x0100;
  kbd::CallInterrupt(0x16, registers);
  g_counts.push_back(registers.flags);
  kbd::DisableInterrupts();
  kbd::CallInterrupt(0x16, registers);
  g_counts.push_back(registers.flags);
  return 0;
}

std::vector<std::string> g_words;

int CommandLineProgram() {
  for (int n = 0; n <= 4; ++n) g_words.push_back(kbd::CommandLineWord(n));
  return 0;
}

// ---- Port traffic ----

TEST(MachinePorts, ControllerCommandTranscript) {
  ResetProgramState();
  Machine machine;
  ASSERT_EQ(machine.Run(ReadCommandByteProgram).reason, StopReason::Exited);
  EXPECT_EQ(machine.Log().Text(),
            "cli\n"
            "out 64 20\n"
            "in 64 -> 1C x19\n"
            "in 64 -> 1D\n"
            "in 60 -> 45\n"
            "sti\n");
  EXPECT_EQ(HexText(g_bytes), "45");
  EXPECT_TRUE(machine.UnknownAccesses().empty());
}

TEST(MachinePorts, StuckInputBufferAllowsExactly65536StatusReads) {
  Machine machine(test::ControllerInputBufferStuck());
  const RunResult result = machine.Run(BoundedCommandProgram);
  EXPECT_EQ(result.reason, StopReason::Exited);
  EXPECT_EQ(result.exit_status, 7);
  EXPECT_EQ(machine.Log().Text(), "cli\nout 64 AA\nin 64 -> 1E x65536\n");
  EXPECT_EQ(machine.Log().ReadCount(0x64), 65536u);
  EXPECT_FALSE(machine.InterruptsEnabled());
}

std::vector<std::string> g_observed_unknown;

TEST(MachinePorts, UnknownPortsAndCommandsAreListed) {
  ResetProgramState();
  // This test makes the accesses on purpose: watch them instead of failing.
  g_observed_unknown.clear();
  const UnknownAccessObserver test_observer = SetUnknownAccessObserver(
      [](const std::string& description) { g_observed_unknown.push_back(description); });
  Machine machine;
  ASSERT_EQ(machine.Run(UnknownAccessProgram).reason, StopReason::Exited);
  SetUnknownAccessObserver(test_observer);
  EXPECT_EQ(g_observed_unknown, machine.UnknownAccesses());
  EXPECT_EQ(HexText(g_bytes), "FF");
  EXPECT_EQ(machine.UnknownAccesses(),
            (std::vector<std::string>{
                "in 70: no device at this port (read FF)",
                "out 80 12: no device at this port",
                "out 64 C0: controller command not modelled, ignored",
                "out 20 11: 8259 command not modelled, ignored",
                "int 21 ax=4C00: only the default IRET at F000:FF53 behind the vector",
            }));
}

// ---- Interrupts ----

TEST(MachineInterrupts, TakenOnlyWhenTheProgramEnablesThem) {
  Machine machine;
  machine.TapAt(1 * MicrosecondsPerMillisecond, Key::A);
  ASSERT_EQ(machine.Run(CliWaitStiProgram).reason, StopReason::Exited);
  EXPECT_EQ(machine.Log().Text(),
            "cli\n"
            "in 64 -> 1D\n"
            "sti\n"
            "int 09\n"
            "in 60 -> 1E\n"
            "eoi\n"
            "iret\n");
  EXPECT_EQ(machine.BiosBuffer(), (std::vector<uint16_t>{0x1E61}));
}

TEST(MachineInterrupts, TakenDuringAWaitWhenTheByteArrives) {
  Machine machine;
  machine.TapAt(1 * MicrosecondsPerMillisecond, Key::A);
  ASSERT_EQ(machine.Run(WaitTwoHundredMillisecondsProgram).reason, StopReason::Exited);
  // The make code's frame ends at 2 ms; the release sends F0 (swallowed by
  // the translation) and 1C, which arrives as 9E two frames after 101 ms.
  EXPECT_EQ(machine.Log().TimedText(),
            "2.000 int 09\n"
            "2.000 in 60 -> 1E\n"
            "2.001 eoi\n"
            "2.002 iret\n"
            "103.000 int 09\n"
            "103.000 in 60 -> 9E\n"
            "103.001 eoi\n"
            "103.002 iret\n");
}

TEST(MachineInterrupts, NextInterruptWaitsForTheEndOfInterrupt) {
  ResetProgramState();
  Machine machine;
  machine.TapAt(1 * MicrosecondsPerMillisecond, Key::A);
  ASSERT_EQ(machine.Run(NoEoiProgram).reason, StopReason::Exited);
  EXPECT_EQ(g_counts, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(HexText(g_bytes), "1E 9E");
  EXPECT_EQ(machine.Vector(9).segment, 0xF000);
  EXPECT_EQ(machine.Vector(9).offset, 0xE987);
}

TEST(MachineInterrupts, SoftwareInterruptKeepsTheCallersInterruptFlag) {
  ResetProgramState();
  Machine machine;
  ASSERT_EQ(machine.Run(KeyStatusProgram).reason, StopReason::Exited);
  // Empty buffer: ZF set; IF as the caller had it.
  EXPECT_EQ(g_counts, (std::vector<int>{0x0240, 0x0040}));
  EXPECT_EQ(machine.Log().Text(), "int 16 ax=0100\ncli\nint 16 ax=0100\n");
  EXPECT_FALSE(machine.InterruptsEnabled());
}

// ---- The keyboard behind the controller ----

TEST(MachineKeyboard, RepliesAsTheHostSeesThem) {
  struct Case {
    const char* name;
    MachineConfig config;
    std::vector<std::pair<uint8_t, int>> exchanges;
    std::string read;  // replies, then the status after them
  } const cases[] = {
      {"F2 translated", test::DefaultMachine(), {{0xF2, 3}}, "FA AB 41 14"},
      {"F2 untranslated", test::TranslationOff(), {{0xF2, 3}}, "FA AB 83 14"},
      {"F0 00 translated", test::DefaultMachine(), {{0xF0, 1}, {0x00, 2}}, "FA FA 41 14"},
      {"F0 00 untranslated", test::TranslationOff(), {{0xF0, 1}, {0x00, 2}}, "FA FA 02 14"},
      {"F0 01 then F0 00 translated",
       test::DefaultMachine(),
       {{0xF0, 1}, {0x01, 1}, {0xF0, 1}, {0x00, 2}},
       "FA FA FA FA 43 14"},
      {"no keyboard: FE with TxTO", test::NoKeyboard(), {{0xF2, 1}}, "FE 34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgramState();
    g_exchanges = c.exchanges;
    Machine machine(c.config);
    ASSERT_EQ(machine.Run(KeyboardExchangeProgram).reason, StopReason::Exited);
    EXPECT_EQ(HexText(g_bytes), c.read);
    EXPECT_TRUE(machine.UnknownAccesses().empty());
  }
}

TEST(MachineKeyboard, SelfTestIsPolledAndLeavesRawPolledKeys) {
  ResetProgramState();
  Machine machine;
  machine.TapAt(100 * MicrosecondsPerMillisecond, Key::A);
  ASSERT_EQ(machine.Run(SelfTestThenEnableProgram).reason, StopReason::Exited);
  // 55 for the self-test, then 1C: untranslated A, polled, no interrupt.
  EXPECT_EQ(HexText(g_bytes), "55 1C");
  EXPECT_EQ(machine.CommandByte(), 0x00);
  EXPECT_EQ(machine.Log().Text().find("int 09"), std::string::npos);
}

TEST(MachineKeyboard, HeldKeyRepeatsUntilReleased) {
  Machine machine;
  machine.HoldAt(0, Key::A, 1 * MicrosecondsPerSecond);
  ASSERT_EQ(machine
                .Run(+[]() -> int {
                  kbd::WaitMilliseconds(1500);
                  return 0;
                })
                .reason,
            StopReason::Exited);
  // The first make, then repeats from 500 ms every 91.7 ms until 1 s.
  EXPECT_EQ(machine.BiosBuffer(), std::vector<uint16_t>(7, 0x1E61));
}

// A key pressed between 0x60 and its data byte waits in the keyboard: the
// status read in the gap shows no byte (1C, not 1D), and the key's code
// comes after the data byte, untranslated as the new command byte says.
TEST(MachineKeyboard, KeyWaitsWhileTheCommandByteIsAwaited) {
  ResetProgramState();
  Machine machine;
  machine.PressAt(2 * MicrosecondsPerMillisecond, Key::A);
  ASSERT_EQ(machine
                .Run(+[]() -> int {
                  kbd::DisableInterrupts();
                  kbd::outb(0x64, 0x60);
                  kbd::WaitMilliseconds(10);
                  g_bytes.push_back(kbd::inb(0x64));
                  kbd::outb(0x60, 0x04);
                  g_bytes.push_back(PollAndRead());
                  return 0;
                })
                .reason,
            StopReason::Exited);
  EXPECT_EQ(HexText(g_bytes), "1C 1C");
  EXPECT_TRUE(machine.UnknownAccesses().empty());
}

// ---- How runs end ----

TEST(MachineRun, EndsAsExitedHungOrCrashed) {
  struct Case {
    const char* name;
    MachineConfig config;
    ProgramMain program;
    StopReason reason;
    std::string message;
    bool key_tapped = false;  // A tapped at 1 ms
  } const cases[] = {
      {"silent controller, poll for a byte", test::ControllerNeverAnswers(), ReadCommandByteProgram,
       StopReason::Hung,
       "machine hung: the program polls status port 0x64 for bit 0 (output buffer full), and "
       "nothing is left that could set it"},
      {"failed self-test, poll for its answer",
       test::WithQuickHangDetection(test::ControllerSelfTestFails()),
       +[]() -> int {
         kbd::DisableInterrupts();
         kbd::outb(0x64, 0xAA);
         return PollAndRead();
       },
       StopReason::Hung,
       "machine hung: the program polls status port 0x64 for bit 0 (output buffer full), and "
       "nothing is left that could set it"},
      {"a byte nobody reads, poll for both buffers empty",
       test::WithQuickHangDetection(test::DefaultMachine()), WaitForBothBuffersEmptyProgram,
       StopReason::Hung,
       "machine hung: the program polls status port 0x64 for bits 0 and 1 (output and input "
       "buffer full) to clear, and nothing is left that could clear them"},
      {"stuck input buffer, unbounded poll",
       test::WithQuickHangDetection(test::ControllerInputBufferStuck()),
       WaitForBothBuffersEmptyProgram, StopReason::Hung,
       "machine hung: the program polls status port 0x64 for bit 1 (input buffer full) to clear, "
       "and nothing is left that could clear it"},
      {"stuck input buffer, the answer awaited",
       test::WithQuickHangDetection(test::ControllerInputBufferStuck()),
       +[]() -> int {
         kbd::outb(0x64, 0x20);
         return PollAndRead();
       },
       StopReason::Hung,
       "machine hung: the program polls status port 0x64 for bit 0 (output buffer full), and "
       "nothing is left that could set it (bit 1, input buffer full, stays set)"},
      {"millisecond waits forever", test::WithQuickHangDetection(test::DefaultMachine()),
       MillisecondLoopProgram, StopReason::Hung,
       "machine hung: the program waits in a loop of millisecond waits, and nothing is left that "
       "could end it"},
      {"INT 16h read with no key to come", test::DefaultMachine(), ReadKeyProgram, StopReason::Hung,
       "machine hung: the program waits with interrupts enabled (INT 16h function 00h: a key in "
       "the BIOS buffer), and nothing is left that could end the wait"},
      {"INT 16h status forever", test::WithQuickHangDetection(test::DefaultMachine()),
       KeyWaitingLoopProgram, StopReason::Hung,
       "machine hung: the program calls INT 16 (AX=0100) again and again, and nothing is left "
       "that could change its answer"},
      {"one look at the status after a long wait",
       test::WithQuickHangDetection(test::DefaultMachine()),
       +[]() -> int {
         kbd::WaitMilliseconds(1000);
         return kbd::inb(0x64) & 0x01;
       },
       StopReason::Exited, ""},
      {"vector 9 pointing nowhere", test::DefaultMachine(), CrashingProgram, StopReason::Crashed,
       "crash: INT 09 vector points to 1234:5678, where no handler is", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine(c.config);
    if (c.key_tapped) machine.TapAt(1 * MicrosecondsPerMillisecond, Key::A);
    ResetProgramState();
    const RunResult result = machine.Run(c.program);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.message, c.message);
  }
}

// A program that never ends while events keep coming (a key held down
// repeats for ever) is no hang; the time limit stops it, and no event after
// the limit runs.
TEST(MachineRun, TimeLimitStopsARunThatNeverEnds) {
  ResetProgramState();
  const MachineConfig config =
      test::WithTimeLimit(test::DefaultMachine(), 2 * MicrosecondsPerSecond);
  Machine machine(config);
  machine.PressAt(1 * MicrosecondsPerMillisecond, Key::A);
  const RunResult result = machine.Run(MillisecondLoopProgram);
  EXPECT_EQ(result.reason, StopReason::TimeLimit);
  EXPECT_EQ(result.message, "time limit: the program was still running after 2 s of virtual time");
  EXPECT_EQ(machine.Now(), config.time_limit_us);
}

TEST(MachineRun, NoHangWhileAnEventIsStillPending) {
  ResetProgramState();
  Machine machine(test::WithQuickHangDetection(test::DefaultMachine()));
  machine.TapAt(2 * MicrosecondsPerSecond, Key::A);
  const RunResult result = machine.Run(PollForKeyWithInterruptsOffProgram);
  EXPECT_EQ(result.reason, StopReason::Exited) << result.message;
  EXPECT_EQ(HexText(g_bytes), "1E");
}

TEST(MachineRun, ExitStatusIsTheProgramsReturnValue) {
  Machine machine;
  const RunResult result = machine.Run(+[]() -> int { return 3; });
  EXPECT_EQ(result.reason, StopReason::Exited);
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_TRUE(result.message.empty());
}

TEST(MachineRun, HardwareCallOutsideARunIsAnError) {
  EXPECT_THROW(kbd::inb(0x64), std::logic_error);
}

TEST(MachineRun, CommandLineWordsSplitAtBlanksAndControlBytes) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> words;  // CommandLineWord(0) to (4)
  } const cases[] = {
      {{}, {"", "", "", "", ""}},
      {{"-T"}, {"", "-T", "", "", ""}},
      {{"-T", "x"}, {"", "-T", "x", "", ""}},
      {{"a  b", "c\td"}, {"", "a", "b", "c", "d"}},
      {{" -t "}, {"", "-t", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
    g_words.clear();
    Machine machine;
    machine.Run(CommandLineProgram, c.arguments);
    EXPECT_EQ(g_words, c.words);
  }
}

// ---- Console keys through INT 16h ----

TEST(MachineConsole, ReadKeyGivesExtendedKeysAsZeroThenScanCode) {
  struct Case {
    std::vector<uint16_t> typeahead;
    std::string keys;
  } const cases[] = {
      {{}, ""},
      {{0x1E61}, "61"},
      {{0x3B00}, "00 3B"},
      {{0x48E0}, "00 48"},
      {{0x1E61, 0x48E0, 0x1C0D}, "61 00 48 0D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ResetProgramState();
    MachineConfig config;
    config.typeahead = c.typeahead;
    Machine machine(config);
    ASSERT_EQ(machine.Run(ReadKeysProgram).reason, StopReason::Exited);
    EXPECT_EQ(HexText(g_bytes), c.keys);
    EXPECT_TRUE(machine.BiosBuffer().empty());
  }
}

TEST(MachineConsole, WriteLineIsOneStatementEndingInCrLf) {
  Machine machine;
  machine.Run(+[]() -> int {
    kbd::ConsoleWrite("ab");
    kbd::ConsoleWriteLine("cd");
    return 0;
  });
  EXPECT_EQ(machine.Screen().Transcript(), "abcd\r\n");
}

// ---- Status polls ----

// An input source with nothing to give. The machine asks it at every
// hardware call and so takes no quick way over status reads: the reads one
// by one that the quick way is compared with.
class NoInput : public InputSource {
 public:
  void Poll(Machine&) override {}
  bool MayProduceInput() const override { return false; }
};

int PollCallForKeyProgram() {
  kbd::DisableInterrupts();
  const kbd::StatusPoll poll = kbd::PollStatus(0x01, 0x01, 0);
  g_poll_reads = poll.reads;
  g_bytes.push_back(kbd::inb(0x60));
  return 0;
}

int PollWithinProgram() {
  kbd::DisableInterrupts();
  kbd::outb(0x64, 0x20);
  const kbd::StatusPoll poll = kbd::PollStatusWithin(0x01, 0x01, 800);
  g_counts.push_back(static_cast<int>(poll.reads));
  g_bytes.push_back(poll.status);
  return 0;
}

// Polls for a bit that never comes, with interrupts enabled, so that the
// BIOS handler takes every key meanwhile.
int PollForeverWithInterruptsOnProgram() {
  for (;;) kbd::PollStatus(0x02, 0x02, 0);
}

struct RunRecord {
  RunResult result;
  std::string log;
  Microseconds end_us;
  std::vector<uint8_t> bytes;
  std::vector<int> counts;
  uint32_t poll_reads;
  std::vector<uint16_t> bios_buffer;
};

RunRecord RecordRun(const MachineConfig& config, ProgramMain program,
                    const std::function<void(Machine&)>& events, InputSource* input) {
  ResetProgramState();
  Machine machine(config);
  machine.SetInputSource(input);
  events(machine);
  RunRecord record;
  record.result = machine.Run(program);
  record.log = machine.Log().TimedText();
  record.end_us = machine.Now();
  record.bytes = g_bytes;
  record.counts = g_counts;
  record.poll_reads = g_poll_reads;
  record.bios_buffer = machine.BiosBuffer();
  return record;
}

// The quick way and the reads one by one left the same run behind.
void ExpectSameRun(const RunRecord& quick, const RunRecord& one_by_one) {
  EXPECT_EQ(quick.result.reason, one_by_one.result.reason);
  EXPECT_EQ(quick.result.message, one_by_one.result.message);
  EXPECT_EQ(quick.result.exit_status, one_by_one.result.exit_status);
  EXPECT_EQ(quick.log, one_by_one.log);
  EXPECT_EQ(quick.end_us, one_by_one.end_us);
  EXPECT_EQ(quick.bytes, one_by_one.bytes);
  EXPECT_EQ(quick.counts, one_by_one.counts);
  EXPECT_EQ(quick.poll_reads, one_by_one.poll_reads);
  EXPECT_EQ(quick.bios_buffer, one_by_one.bios_buffer);
}

TEST(MachineStatusPoll, QuickReadsLeaveWhatReadsOneByOneLeave) {
  struct Case {
    const char* name;
    MachineConfig config;
    ProgramMain program;
    std::function<void(Machine&)> events;
  } const cases[] = {
      {"inb loop for a key, interrupts off", test::WithQuickHangDetection(test::DefaultMachine()),
       PollForKeyWithInterruptsOffProgram,
       [](Machine& m) { m.TapAt(2 * MicrosecondsPerSecond, Key::A); }},
      {"poll call for a held key", test::DefaultMachine(), PollCallForKeyProgram,
       [](Machine& m) {
         m.HoldAt(300 * MicrosecondsPerMillisecond, Key::A, MicrosecondsPerSecond);
       }},
      {"65536 reads of a stuck controller", test::ControllerInputBufferStuck(),
       BoundedCommandProgram, [](Machine&) {}},
      {"poll with a time bound, no answer", test::ControllerNeverAnswers(), PollWithinProgram,
       [](Machine&) {}},
      {"poll with a time bound, a late key", test::ControllerNeverAnswers(), PollWithinProgram,
       [](Machine& m) { m.TapAt(700 * MicrosecondsPerMillisecond, Key::A); }},
      {"hang with the probe", test::WithQuickHangDetection(test::ControllerInputBufferStuck()),
       WaitForBothBuffersEmptyProgram, [](Machine&) {}},
      {"hang in a poll for a byte", test::ControllerNeverAnswers(), ReadCommandByteProgram,
       [](Machine&) {}},
      {"typing under a poll with interrupts on, to the time limit",
       test::WithTimeLimit(test::DefaultMachine(), 3 * MicrosecondsPerSecond),
       PollForeverWithInterruptsOnProgram,
       [](Machine& m) {
         m.TapAt(100 * MicrosecondsPerMillisecond, Key::B);
         m.HoldAt(500 * MicrosecondsPerMillisecond, Key::A, 2 * MicrosecondsPerSecond);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoInput no_input;
    const RunRecord quick = RecordRun(c.config, c.program, c.events, nullptr);
    const RunRecord one_by_one = RecordRun(c.config, c.program, c.events, &no_input);
    ExpectSameRun(quick, one_by_one);
  }
}

// A front end's input source with keys to give, as the page gives the keys
// stamped between two of its polls: each key at the source's first poll
// from poll_from_us on, pressed delay_us after that poll and held for
// held_us. Records the virtual time of every poll.
struct SourceKey {
  Microseconds poll_from_us;
  Microseconds delay_us;
  Key key;
  Microseconds held_us;
};

class KeySource final : public InputSource {
 public:
  KeySource(std::vector<SourceKey> keys, bool more_to_come)
      : keys_(std::move(keys)), more_to_come_(more_to_come) {}
  void Poll(Machine& machine) override {
    polls.push_back(machine.Now());
    while (next_ < keys_.size() && machine.Now() >= keys_[next_].poll_from_us) {
      const SourceKey& key = keys_[next_++];
      machine.HoldAt(machine.Now() + key.delay_us, key.key, key.held_us);
    }
  }
  bool MayProduceInput() const override { return more_to_come_ || next_ < keys_.size(); }
  std::vector<Microseconds> polls;

 private:
  std::vector<SourceKey> keys_;
  size_t next_ = 0;
  bool more_to_come_;
};

// Passes the machine's polls on to a source only once per interval of
// virtual time, as MachineConfig::input_poll_interval_us has the machine
// do: on a machine that asks at every hardware call (interval 0), which
// takes the status reads one by one, the source is asked as the interval
// would have it.
class EveryInterval final : public InputSource {
 public:
  EveryInterval(InputSource& source, Microseconds interval_us)
      : source_(source), interval_us_(interval_us) {}
  void Poll(Machine& machine) override {
    if (last_us_ && machine.Now() - *last_us_ < interval_us_) return;
    last_us_ = machine.Now();
    source_.Poll(machine);
  }
  bool MayProduceInput() const override { return source_.MayProduceInput(); }

 private:
  InputSource& source_;
  Microseconds interval_us_;
  std::optional<Microseconds> last_us_;
};

struct SourceRuns {
  RunRecord quick, one_by_one;
  std::vector<Microseconds> quick_polls, one_by_one_polls;
};

// The same program and source keys on a machine that asks the source once
// per interval (and so takes the quick way over status reads between two
// polls) and on one that reads one by one, asking it at every call.
SourceRuns RunWithSource(MachineConfig config, ProgramMain program, Microseconds interval_us,
                         const std::vector<SourceKey>& keys, bool more_to_come) {
  const auto no_events = [](Machine&) {};
  SourceRuns runs;
  KeySource quick_source(keys, more_to_come);
  config.input_poll_interval_us = interval_us;
  runs.quick = RecordRun(config, program, no_events, &quick_source);
  KeySource reference_source(keys, more_to_come);
  EveryInterval one_by_one_source(reference_source, interval_us);
  config.input_poll_interval_us = 0;
  runs.one_by_one = RecordRun(config, program, no_events, &one_by_one_source);
  runs.quick_polls = quick_source.polls;
  runs.one_by_one_polls = reference_source.polls;
  return runs;
}

TEST(MachineStatusPoll, QuickReadsAskTheInputSourceWhenReadsOneByOneDo) {
  const Microseconds ms = MicrosecondsPerMillisecond;
  struct Case {
    const char* name;
    MachineConfig config;
    ProgramMain program;
    Microseconds interval_us;
    std::vector<SourceKey> keys;
    bool more_to_come;
  } const cases[] = {
      {"poll call for a key from the source",
       test::DefaultMachine(),
       PollCallForKeyProgram,
       1 * ms,
       {{3 * ms, 250, Key::A, 50 * ms}},
       true},
      {"a key pressed at the poll's own time",
       test::DefaultMachine(),
       PollCallForKeyProgram,
       1 * ms,
       {{5 * ms, 0, Key::A, 50 * ms}},
       true},
      {"an interval of one read",
       test::DefaultMachine(),
       PollCallForKeyProgram,
       1,
       {{2 * ms, 10, Key::A, 50 * ms}},
       true},
      {"inb loop, an interval the reads do not divide",
       test::DefaultMachine(),
       PollForKeyWithInterruptsOffProgram,
       333,
       {{10 * ms, 100, Key::A, 50 * ms}},
       true},
      {"no key and none to come: hang",
       test::WithQuickHangDetection(test::DefaultMachine()),
       PollCallForKeyProgram,
       1 * ms,
       {},
       false},
      {"hang with the probe",
       test::WithQuickHangDetection(test::ControllerInputBufferStuck()),
       WaitForBothBuffersEmptyProgram,
       1 * ms,
       {},
       false},
      {"poll with a time bound, no answer, input may come",
       test::ControllerNeverAnswers(),
       PollWithinProgram,
       1 * ms,
       {},
       true},
      {"typing under a poll with interrupts on, to the time limit",
       test::WithTimeLimit(test::DefaultMachine(), 1 * MicrosecondsPerSecond),
       PollForeverWithInterruptsOnProgram,
       1 * ms,
       {{100 * ms, 300, Key::B, 100 * ms}, {200 * ms, 700, Key::A, 700 * ms}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceRuns runs =
        RunWithSource(c.config, c.program, c.interval_us, c.keys, c.more_to_come);
    EXPECT_FALSE(runs.quick_polls.empty());
    EXPECT_EQ(runs.quick_polls, runs.one_by_one_polls);
    ExpectSameRun(runs.quick, runs.one_by_one);
  }
}

// A key the source passes on between two of its polls reaches the program
// at the same status read, and so at the same virtual time, either way.
TEST(MachineStatusPoll, KeyFromTheInputSourceArrivesAtTheSameRead) {
  const SourceRuns runs =
      RunWithSource(test::DefaultMachine(), PollCallForKeyProgram, MicrosecondsPerMillisecond,
                    {{3000, 250, Key::A, 50000}}, true);
  EXPECT_EQ(HexText(runs.quick.bytes), "1E");
  EXPECT_EQ(HexText(runs.one_by_one.bytes), "1E");
  EXPECT_GT(runs.quick.poll_reads, 3250u) << "the byte comes after the key went down";
  EXPECT_EQ(runs.quick.poll_reads, runs.one_by_one.poll_reads);
  EXPECT_EQ(runs.quick.end_us, runs.one_by_one.end_us);
  EXPECT_EQ(runs.quick_polls, (std::vector<Microseconds>{0, 1000, 2000, 3000, 4000}));
  EXPECT_EQ(runs.quick_polls, runs.one_by_one_polls);
}

// A poll with a time bound ends by itself: however long the machine has
// been quiet, it is no hang before its bound.
TEST(MachineStatusPoll, TimeBoundIsNoHang) {
  ResetProgramState();
  Machine machine(test::WithQuickHangDetection(test::ControllerNeverAnswers()));
  const RunResult result = machine.Run(PollWithinProgram);
  EXPECT_EQ(result.reason, StopReason::Exited) << result.message;
  EXPECT_EQ(g_counts, std::vector<int>{800000});
  EXPECT_EQ(HexText(g_bytes), "1C");
}

// A key pressed after 4400 s under the longest time limit: the poll's
// folded entry counts past 2^32 reads.
TEST(MachineStatusPoll, CountsReadsPastThirtyTwoBitsInOneEntry) {
  ResetProgramState();
  Machine machine(test::WithTimeLimit(test::DefaultMachine(), 4500 * MicrosecondsPerSecond));
  machine.TapAt(4400 * MicrosecondsPerSecond, Key::A);
  ASSERT_EQ(machine.Run(PollCallForKeyProgram).reason, StopReason::Exited);

  uint64_t longest = 0;
  for (const LogEntry& entry : machine.Log().Entries()) longest = std::max(longest, entry.repeat);
  EXPECT_GT(longest, uint64_t{0xFFFFFFFF});
  EXPECT_EQ(machine.Log().ReadCount(0x64), longest + 1) << "and the read that saw the byte";
  EXPECT_NE(machine.Log().Text().find(" x" + std::to_string(longest) + "\n"), std::string::npos);
  EXPECT_EQ(HexText(g_bytes), "1E");
  EXPECT_EQ(g_poll_reads, uint32_t{0xFFFFFFFF}) << "the poll's own count stops at 2^32 - 1";
}

}  // namespace
}  // namespace pcat
