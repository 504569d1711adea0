// Scanmon on the simulated PC/AT: the option, the start-up texts, the line
// rule, the stop rule and what the run leaves in the controller and the
// vector table.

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

enum class Translation { LeftOn, SwitchedOff };

std::string StartupTexts(Translation translation) {
  return Lines({
      "",
      "** Scanmon, Ver 1.2, 16-jun-88 -olv ** ",
      "",
      "Scanmon setzt den Tastatur-Interrupt 9 um.",
      "Es zeigt direkt die Tastatur-Codes.",
      "Aufruf mit \"-T\" schaltet bei ATs die AT/PC Umschaltung aus.",
      "",
      "Ende mit <ESC>.",
      "",
      "",
      translation == Translation::LeftOn ? "\x9A"
                                           "bersetzung in PC-Codes aktiv."
                                         : "\x9A"
                                           "bersetzung in PC-Codes abgeschaltet.",
  });
}

// The status line as the program should have written it: the value of the
// last status read before it switched translation off, in decimal.
std::string StatusLine(const pcat::Machine& machine) {
  unsigned status = 0x100;
  for (const pcat::LogEntry& entry : ProgramEntries(machine.Log())) {
    if (entry.kind == pcat::LogKind::Out && entry.port == 0x64) break;
    if (entry.kind == pcat::LogKind::In && entry.port == 0x64) status = entry.value;
  }
  return Lines({"Status : " + std::to_string(status)});
}

std::string StartupTexts(Translation translation, const pcat::Machine& machine) {
  std::string texts = StartupTexts(translation);
  if (translation == Translation::SwitchedOff) texts += StatusLine(machine);
  return texts;
}

// A time inside the 100 ms wait after the capture is installed: the first
// batch then goes directly below the start-up texts. With the option the
// capture comes after the 200 ms and 10 ms waits of the switch.
Microseconds DuringSettleWait(Translation translation) {
  return Milliseconds(translation == Translation::LeftOn ? 30 : 250);
}

// Late enough for the main loop, so the batch starts with a new line.
constexpr Microseconds AfterStartup = Milliseconds(500);

pcat::RunResult RunScanmon(pcat::Machine& machine, const std::vector<std::string>& arguments) {
  return machine.Run(kbd::ScanmonMain, arguments);
}

TEST(Scanmon, OnlyAnExactFirstParameterSwitchesTranslationOff) {
  struct Case {
    std::vector<std::string> arguments;
    Translation translation;
  };
  const Case cases[] = {
      {{}, Translation::LeftOn},          {{"-T"}, Translation::SwitchedOff},
      {{"-t"}, Translation::SwitchedOff}, {{"-T", "x"}, Translation::SwitchedOff},
      {{"-Tx"}, Translation::LeftOn},     {{"T"}, Translation::LeftOn},
      {{"/T"}, Translation::LeftOn},      {{"-"}, Translation::LeftOn},
      {{"x", "-T"}, Translation::LeftOn},
  };
  for (const Case& row : cases) {
    std::string name;
    for (const std::string& argument : row.arguments) name += " " + argument;
    SCOPED_TRACE("arguments:" + name);
    pcat::Machine machine(DefaultMachine());
    machine.TapAt(AfterStartup, pcat::Key::Esc);
    ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, row.arguments)));

    const bool off = row.translation == Translation::SwitchedOff;
    // Escape as it reaches port 0x60: raw set 2 or translated.
    EXPECT_EQ(machine.Screen().Transcript(),
              StartupTexts(row.translation, machine) + Lines({"", off ? "76 " : "01 "}));
    const std::vector<pcat::LogEntry> program = ProgramEntries(machine.Log());
    const std::vector<uint8_t> commands =
        off ? std::vector<uint8_t>{0x60, 0x60} : std::vector<uint8_t>{};
    const std::vector<uint8_t> data =
        off ? std::vector<uint8_t>{0x05, 0x45} : std::vector<uint8_t>{};
    EXPECT_EQ(machine.Log().BytesWritten(0x64), commands);
    EXPECT_EQ(machine.Log().BytesWritten(0x60), data);
    EXPECT_EQ(ControllerAccesses(program).empty(), !off);
    EXPECT_EQ(machine.CommandByte(), 0x45);
  }
}

TEST(Scanmon, ShowsTheStatusInDecimalAndTheBytesInHexadecimal) {
  pcat::Machine machine(DefaultMachine());
  machine.SendAt(AfterStartup, {0x1C, 0x76});
  ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, {"-T"})));

  const std::string status = StatusLine(machine);
  EXPECT_NE(status, Lines({"Status : 256"})) << "no status read before the switch";
  EXPECT_EQ(machine.Screen().Transcript().substr(StartupTexts(Translation::SwitchedOff).size()),
            status + Lines({"", "1C 76 "}));
}

TEST(Scanmon, SwitchesTranslationOffOnlyOnceTheControllerIsIdle) {
  pcat::Machine machine(DefaultMachine());
  machine.TapAt(AfterStartup, pcat::Key::Esc);
  ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, {"-T"})));

  // Before each command 0x60 the last status read shows bits 0 and 1 clear.
  const std::vector<pcat::LogEntry> accesses = ControllerAccesses(ProgramEntries(machine.Log()));
  int commands = 0;
  for (size_t index = 0; index < accesses.size(); ++index) {
    const pcat::LogEntry& entry = accesses[index];
    if (entry.kind != pcat::LogKind::Out || entry.port != 0x64) continue;
    ++commands;
    ASSERT_GT(index, 0u);
    const pcat::LogEntry& before = accesses[index - 1];
    EXPECT_EQ(before.kind, pcat::LogKind::In);
    EXPECT_EQ(before.port, 0x64);
    EXPECT_EQ(before.value & 0x03, 0);
  }
  EXPECT_EQ(commands, 2);
}

TEST(Scanmon, WaitsBeforeAndInsideTheSwitchToUntranslatedCodes) {
  pcat::Machine machine(DefaultMachine());
  machine.TapAt(AfterStartup, pcat::Key::Esc);
  ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, {"-T"})));

  const std::vector<pcat::LogEntry> program = ProgramEntries(machine.Log());
  // 200 ms after the status read, then 10 ms between command and data.
  const Microseconds shown_us =
      TimeBetween(program, "in 64 -> " + HexText(program.front().value), "out 64 60");
  EXPECT_GE(shown_us, Milliseconds(200));
  EXPECT_LT(shown_us, Milliseconds(201));
  const Microseconds command_us = TimeBetween(program, "out 64 60", "out 60 05");
  EXPECT_GE(command_us, Milliseconds(10));
  EXPECT_LT(command_us, Milliseconds(11));
}

TEST(Scanmon, BatchesAfterAPauseStartANewLine) {
  struct Case {
    int64_t gap_ms;
    std::string shown;
  };
  // A byte is seen at the end of the one-millisecond wait during which it
  // arrives: 3 ms after the first it is seen after the third wait, 4 ms
  // after it after the fourth.
  const Case cases[] = {
      {2, Lines({"", "1C 32 ", "76 "})},
      {3, Lines({"", "1C 32 ", "76 "})},
      {4, Lines({"", "1C ", "32 ", "76 "})},
      {10, Lines({"", "1C ", "32 ", "76 "})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE("bytes " + std::to_string(row.gap_ms) + " ms apart");
    pcat::Machine machine(DefaultMachine());
    machine.SendAt(AfterStartup, {0x1C});
    machine.SendAt(AfterStartup + Milliseconds(row.gap_ms), {0x32});
    machine.SendAt(AfterStartup + Milliseconds(100), {0x76});
    ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, {"-T"})));

    EXPECT_EQ(machine.Screen().Transcript(),
              StartupTexts(Translation::SwitchedOff, machine) + row.shown);
  }
}

TEST(Scanmon, StopsOnlyWhenABatchEndsWithTheStopCode) {
  struct Case {
    const char* name;
    Translation translation;
    std::vector<uint8_t> batch;  // sent during the settle wait, so taken as one batch
    std::string shown;           // what follows the start-up texts
  };
  const Case cases[] = {
      {"untranslated F0 76 stops", Translation::SwitchedOff, {0xF0, 0x76}, Lines({"F0 76 "})},
      {"untranslated 76 1C goes on",
       Translation::SwitchedOff,
       {0x76, 0x1C},
       Lines({"76 1C ", "76 "})},
      {"untranslated 01 goes on", Translation::SwitchedOff, {0x01}, Lines({"01 ", "76 "})},
      {"untranslated 00 is shown",
       Translation::SwitchedOff,
       {0x00, 0x00},
       Lines({"00 00 ", "76 "})},
      // Set-2 byte 5F reaches the processor as 76 when translated.
      {"translated 76 goes on", Translation::LeftOn, {0x5F}, Lines({"76 ", "01 "})},
      {"translated 1E 01 stops", Translation::LeftOn, {0x1C, 0x76}, Lines({"1E 01 "})},
      // 81, Escape's release in PC codes, which no set-2 keyboard sends,
      // ends an untranslated run as a controller that kept translating
      // delivers Escape; a last line says so.
      {"untranslated 01 81 stops",
       Translation::SwitchedOff,
       {0x01, 0x81},
       Lines({"01 81 ",
              "\x9A"
              "bersetzung in PC-Codes blieb eingeschaltet (Esc kam als 81)."})},
      {"untranslated 81 1C goes on",
       Translation::SwitchedOff,
       {0x81, 0x1C},
       Lines({"81 1C ", "76 "})},
      // Set-2 byte 76 with its release F0 76 comes translated as 01 81.
      {"translated 81 goes on", Translation::LeftOn, {0x81}, Lines({"81 ", "01 "})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(DefaultMachine());
    machine.SendAt(DuringSettleWait(row.translation), row.batch);
    machine.TapAt(AfterStartup, pcat::Key::Esc);
    const std::vector<std::string> arguments = row.translation == Translation::SwitchedOff
                                                   ? std::vector<std::string>{"-T"}
                                                   : std::vector<std::string>{};
    ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, arguments)));

    EXPECT_EQ(machine.Screen().Transcript(), StartupTexts(row.translation, machine) + row.shown);
  }
}

TEST(Scanmon, FirstBatchGoesBelowTheTextsOrAfterAnEmptyLine) {
  struct Case {
    const char* name;
    Microseconds at_us;
    std::string shown;
  };
  // The settle wait ends just after 100 ms; a byte sent arrives 1 ms later
  // and is seen at the end of the one-millisecond step it arrives in.
  const Case cases[] = {
      {"during the settle wait", DuringSettleWait(Translation::LeftOn), Lines({"01 "})},
      {"at its end", Milliseconds(98), Lines({"01 "})},
      {"seen after the third step", Milliseconds(101) + 500, Lines({"01 "})},
      {"seen after the fourth step", Milliseconds(102) + 500, Lines({"", "01 "})},
      {"after it", AfterStartup, Lines({"", "01 "})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(DefaultMachine());
    machine.SendAt(row.at_us, {0x76});  // Escape in set 2, translated to 01
    ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, {})));

    EXPECT_EQ(machine.Screen().Transcript(), StartupTexts(Translation::LeftOn) + row.shown);
  }
}

TEST(Scanmon, WritesEachByteTheMomentItIsTaken) {
  pcat::Machine machine(DefaultMachine());
  machine.SendAt(DuringSettleWait(Translation::SwitchedOff), {0xE0, 0xF0, 0x75});
  machine.SendAt(AfterStartup, {0xF0, 0x76});
  ConsoleRecorder recorder;
  machine.SetConsoleObserver(&recorder);
  ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, {"-T"})));

  ASSERT_GE(recorder.events.size(), 7u);
  const std::vector<std::string> last(recorder.events.end() - 7, recorder.events.end());
  EXPECT_EQ(last, (std::vector<std::string>{"E0 ", "F0 ", "75 ", "\r\n", "F0 ", "76 ", "\r\n"}));
}

TEST(Scanmon, PutsBackTheVectorAndLeavesCommandByte45) {
  struct Case {
    uint8_t command_byte_before;
    std::vector<std::string> arguments;
    uint8_t command_byte_after;
  };
  const Case cases[] = {
      {0x45, {"-T"}, 0x45},
      {0x47, {"-T"}, 0x45},
      {0x47, {}, 0x47},
  };
  for (const Case& row : cases) {
    for (bool translated_escape : {false, true}) {
      SCOPED_TRACE("command byte " + HexText(row.command_byte_before) +
                   (row.arguments.empty() ? "" : " with -T") +
                   (translated_escape ? ", Escape as 01 81" : ""));
      pcat::Machine machine(WithCommandByte(row.command_byte_before));
      const kbd::FarAddress vector_before = machine.Vector(9);
      if (translated_escape) {
        machine.SendAt(AfterStartup, {0x01, 0x81});
        machine.TapAt(AfterStartup + Milliseconds(500), pcat::Key::Esc);
      } else {
        machine.TapAt(AfterStartup, pcat::Key::Esc);
      }
      ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, row.arguments)));

      EXPECT_EQ(machine.Vector(9).segment, vector_before.segment);
      EXPECT_EQ(machine.Vector(9).offset, vector_before.offset);
      EXPECT_EQ(HexText(machine.CommandByte()), HexText(row.command_byte_after));
      EXPECT_TRUE(machine.InterruptsEnabled());
      EXPECT_TRUE(machine.BiosBuffer().empty()) << "no key reached the system";
    }
  }
}

TEST(Scanmon, SwitchesTranslationBackOnAfterTheCaptureIsRemoved) {
  pcat::Machine machine(DefaultMachine());
  machine.TapAt(AfterStartup, pcat::Key::Esc);
  ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, {"-T"})));

  // The tail of the program's own accesses: the idle wait, then 0x60, 0x45.
  std::vector<pcat::LogEntry> accesses = ControllerAccesses(ProgramEntries(machine.Log()));
  ASSERT_GE(accesses.size(), 3u);
  accesses.erase(accesses.begin(), accesses.end() - 3);
  const std::string tail = EntriesText(accesses);
  EXPECT_EQ(tail.substr(tail.find('\n') + 1), "out 64 60\nout 60 45\n");
  EXPECT_EQ(tail.rfind("in 64 -> ", 0), 0u) << tail;
}

TEST(Scanmon, PutsBackTheVectorBeforeTranslationGoesOn) {
  pcat::Machine machine(DefaultMachine());
  const kbd::FarAddress bios = machine.Vector(9);
  VectorWatch watch(machine, 9);
  machine.TapAt(AfterStartup, pcat::Key::Esc);
  ASSERT_TRUE(ExitedWithZero(RunScanmon(machine, {"-T"})));

  const std::vector<pcat::LogEntry> program = ProgramEntries(machine.Log());
  const Microseconds switched_off_us = FirstAt(program, "out 60 05");
  const Microseconds restored_us = watch.LastBecame(bios);
  const Microseconds translation_on_us = FirstAt(program, "out 64 60", switched_off_us);
  ASSERT_GT(restored_us, AfterStartup);
  EXPECT_LT(restored_us, translation_on_us);
  EXPECT_GE(FirstAt(program, "out 60 45") - translation_on_us, Milliseconds(10));
  EXPECT_LT(FirstAt(program, "out 60 45") - translation_on_us, Milliseconds(11));
}

}  // namespace
