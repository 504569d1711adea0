// Xlattest on the simulated PC/AT: the command-byte lines, the held key
// without and with translation, the wait for Escape and the write-back of
// the command byte it found.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kbd/common/ByteText.h"
#include "kbd/tools/Programs.h"
#include "pcat/testing/HexText.h"
#include "pcat/testing/Machines.h"
#include "pcat/testing/Scenario.h"

namespace {

using namespace pcat::test;
using pcat::Microseconds;

std::string Transcript(uint8_t command_byte_before, const char* untranslated,
                       const char* translated) {
  // Line 1 shows the command byte after 0xAD, which sets bit 4.
  const std::string first = std::string("command byte is %") +
                            kbd::BinByte(static_cast<uint8_t>(command_byte_before | 0x10)).text;
  return Lines({first, "command byte is %00000101", "press key and hold it",
                std::string("scancode w/o translation:") + untranslated,
                std::string("scancode with translation:") + translated, "", "press <ESC>"});
}

TEST(Xlattest, ShowsAHeldKeyWithoutAndWithTranslation) {
  struct Case {
    const char* name;
    pcat::Key key;
    const char* untranslated;
    const char* translated;
    bool escape_tapped;  // the held key's own repeats end the wait otherwise
  };
  const Case cases[] = {
      {"A", pcat::Key::A, "1C", "1E", true},
      // Escape's repeats are 01 with translation on and end the wait for it.
      {"Escape", pcat::Key::Esc, "76", "01", false},
      // Only the first byte of E0 75 shows; the next one comes translated.
      {"Up", pcat::Key::Up, "E0", "48", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    pcat::Machine machine(DefaultMachine());
    machine.HoldAt(Milliseconds(100), row.key, Milliseconds(600));
    if (row.escape_tapped) machine.TapAt(Milliseconds(800), pcat::Key::Esc);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::XlattestMain)));

    EXPECT_EQ(machine.Screen().Transcript(), Transcript(0x45, row.untranslated, row.translated));
  }
}

TEST(Xlattest, WritesTheSavedCommandByteBackAsItsLastControllerAccess) {
  const uint8_t command_bytes[] = {0x45, 0x47, 0x05};
  for (uint8_t before : command_bytes) {
    SCOPED_TRACE("command byte " + HexText(before));
    pcat::Machine machine(WithCommandByte(before));
    machine.HoldAt(Milliseconds(100), pcat::Key::A, Milliseconds(600));
    machine.TapAt(Milliseconds(800), pcat::Key::Esc);
    ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::XlattestMain)));

    const std::vector<pcat::LogEntry> program = ProgramEntries(machine.Log());
    std::vector<pcat::LogEntry> accesses = ControllerAccesses(program);
    ASSERT_GE(accesses.size(), 3u);
    accesses.erase(accesses.begin(), accesses.end() - 3);
    const std::string tail = EntriesText(accesses);
    EXPECT_EQ(tail.substr(0, 10), "out 64 60\n");
    EXPECT_EQ(tail.substr(tail.rfind("out 60")), "out 60 " + HexText(before) + "\n");
    EXPECT_EQ(pcat::EntryText(program.back()), "sti");
    // Nothing waits between the write-back and the end.
    EXPECT_EQ(pcat::EntryText(program[program.size() - 2]), "out 60 " + HexText(before));
    EXPECT_LT(program.back().at_us - program[program.size() - 2].at_us, Milliseconds(1));
    // 0x05 enables the interface again; no 0xAE is ever sent.
    EXPECT_EQ(HexText(machine.Log().BytesWritten(0x64)), "20 AD 20 60 20 60 60");
    EXPECT_EQ(HexText(machine.Log().BytesWritten(0x60)), "05 45 " + HexText(before));
    EXPECT_EQ(HexText(machine.CommandByte()), HexText(before));
    // Line 2 shows 00000101 whatever line 1 showed.
    EXPECT_EQ(machine.Screen().Transcript(), Transcript(before, "1C", "1E"));
    EXPECT_TRUE(machine.InterruptsEnabled());
  }
}

TEST(Xlattest, LetsEachNewCommandByteSettleFor10Milliseconds) {
  pcat::Machine machine(DefaultMachine());
  machine.HoldAt(Milliseconds(100), pcat::Key::A, Milliseconds(600));
  machine.TapAt(Milliseconds(800), pcat::Key::Esc);
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::XlattestMain)));

  const std::vector<pcat::LogEntry>& entries = machine.Log().Entries();
  // 0x05 before the second command-byte line; 0x45 before the translated read.
  const Microseconds off_us = TimeBetween(entries, "out 60 05", "out 64 20");
  EXPECT_GE(off_us, Milliseconds(10));
  EXPECT_LT(off_us, Milliseconds(11));
  const Microseconds on_us = TimeBetween(entries, "out 60 45", "in 64");
  EXPECT_GE(on_us, Milliseconds(10));
  EXPECT_LT(on_us, Milliseconds(11));
}

TEST(Xlattest, KeepsInterruptsDisabledSoTheSystemSeesNoKey) {
  pcat::Machine machine(DefaultMachine());
  machine.HoldAt(Milliseconds(100), pcat::Key::A, Milliseconds(600));
  machine.TapAt(Milliseconds(800), pcat::Key::Esc);
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::XlattestMain)));

  EXPECT_EQ(LogLines(machine.Log()).front(), "cli");
  EXPECT_EQ(machine.Log().Text().find("int 09"), std::string::npos);
  EXPECT_TRUE(machine.BiosBuffer().empty());
}

// A controller that takes commands and answers none: each 20h costs 500 ms
// and a line that names it; 45h stands in for the command byte it did not
// give, and the key prompts wait as long as ever.
TEST(Xlattest, NamesTheCommandBytesThatDoNotComeAndWrites45AtTheEnd) {
  pcat::Machine machine(ControllerNeverAnswers());
  // After the three waits and the 10 ms settle wait.
  machine.HoldAt(Milliseconds(1600), pcat::Key::A, Milliseconds(600));
  machine.TapAt(Milliseconds(2400), pcat::Key::Esc);
  ASSERT_TRUE(ExitedWithZero(machine.Run(kbd::XlattestMain)));

  EXPECT_EQ(
      machine.Screen().Transcript(),
      Lines({"command byte: no answer to $20 within 500 ms, $45 written at the end",
             "command byte: no answer to $20 within 500 ms",
             "command byte: no answer to $20 within 500 ms", "press key and hold it",
             "scancode w/o translation:1C", "scancode with translation:1E", "", "press <ESC>"}));
  EXPECT_EQ(machine.Log().BytesWritten(0x60), (std::vector<uint8_t>{0x05, 0x45, 0x45}));
  EXPECT_EQ(HexText(machine.CommandByte()), "45");
  EXPECT_TRUE(machine.InterruptsEnabled());
}

TEST(Xlattest, WaitsForAKeyAsLongAsNoneComes) {
  pcat::Machine machine(WithQuickHangDetection(DefaultMachine()));
  const pcat::RunResult result = machine.Run(kbd::XlattestMain);

  EXPECT_EQ(result.reason, pcat::StopReason::Hung) << result.message;
  EXPECT_NE(result.message.find("0x64"), std::string::npos) << result.message;
  const std::string transcript = machine.Screen().Transcript();
  EXPECT_EQ(transcript.substr(transcript.size() - 23), "press key and hold it\r\n");
}

}  // namespace
