// The port log's text lines, folding of repeats and counting helpers.
#include "../PortLog.h"

#include <gtest/gtest.h>

namespace pcat {
namespace {

TEST(PortLog, EntryTextPerKind) {
  struct Case {
    LogEntry entry;
    const char* text;
  } const cases[] = {
      {{LogKind::In, 0x64, 0x1C}, "in 64 -> 1C"},
      {{LogKind::In, 0x60, 0x05}, "in 60 -> 05"},
      {{LogKind::Out, 0x64, 0x20}, "out 64 20"},
      {{LogKind::Out, 0x20, 0x20}, "eoi"},
      {{LogKind::Out, 0x20, 0x61}, "out 20 61"},
      {{LogKind::Out, 0x21, 0x20}, "out 21 20"},
      {{LogKind::DisableInterrupts}, "cli"},
      {{LogKind::EnableInterrupts}, "sti"},
      {{LogKind::Interrupt, 0x09}, "int 09"},
      {{LogKind::InterruptReturn}, "iret"},
      {{LogKind::SoftwareInterrupt, 0x16, 0x0500}, "int 16 ax=0500"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryText(c.entry), c.text);
  }
}

TEST(PortLog, ConsecutiveIdenticalEntriesFoldIntoOne) {
  PortLog log;
  log.Record(LogKind::Out, 0x64, 0xAA, 0);
  for (int read = 0; read < 65536; ++read) log.Record(LogKind::In, 0x64, 0x1E, 1 + read);
  log.Record(LogKind::In, 0x64, 0x1C, 65537);
  log.Record(LogKind::In, 0x64, 0x1E, 65538);
  EXPECT_EQ(log.Entries().size(), 4u);
  EXPECT_EQ(log.Text(), "out 64 AA\nin 64 -> 1E x65536\nin 64 -> 1C\nin 64 -> 1E\n");
  EXPECT_EQ(log.ReadCount(0x64), 65538u);
  EXPECT_EQ(log.ReadCount(0x60), 0u);
  EXPECT_EQ(log.WriteCount(0x64), 1u);
}

// A poll under the longest time limit makes more reads than 32 bits count
// (one a microsecond: 2^32 in 72 minutes); the count goes on past it.
TEST(PortLog, FoldedCountGoesOnPastThirtyTwoBits) {
  PortLog log;
  log.Record(LogKind::In, 0x64, 0x1C, 0, 0xFFFFFFFFu);
  log.Record(LogKind::In, 0x64, 0x1C, 0xFFFFFFFF);
  log.Record(LogKind::In, 0x64, 0x1C, 0x100000000, 2);
  EXPECT_EQ(log.Text(), "in 64 -> 1C x4294967298\n");
  EXPECT_EQ(log.ReadCount(0x64), 4294967298u);
}

TEST(PortLog, TimedTextShowsMillisecondsOfTheFirstOfARun) {
  PortLog log;
  log.Record(LogKind::In, 0x64, 0x1C, 12345);
  log.Record(LogKind::In, 0x64, 0x1C, 12346);
  log.Record(LogKind::DisableInterrupts, 0, 0, 1000000);
  EXPECT_EQ(log.TimedText(), "12.345 in 64 -> 1C x2\n1000.000 cli\n");
}

TEST(PortLog, BytesWrittenExpandsFoldedWrites) {
  PortLog log;
  log.Record(LogKind::Out, 0x60, 0xF0, 0);
  log.Record(LogKind::Out, 0x64, 0x60, 1);
  log.Record(LogKind::Out, 0x60, 0x02, 2);
  log.Record(LogKind::Out, 0x60, 0x02, 3);
  EXPECT_EQ(log.BytesWritten(0x60), (std::vector<uint8_t>{0xF0, 0x02, 0x02}));
  EXPECT_EQ(log.WriteCount(0x60), 3u);
}

}  // namespace
}  // namespace pcat

namespace pcat {
namespace {

// A long run keeps only its recent entries, and the text says how many of
// the earliest are gone.
TEST(PortLog, LongLogKeepsItsRecentEntries) {
  PortLog log(4);
  for (uint16_t byte = 0; byte < 9; ++byte) log.Record(LogKind::Out, 0x60, byte, byte);
  EXPECT_EQ(log.EntriesDropped(), 4u);
  EXPECT_EQ(log.Text(),
            "(4 earlier entries not kept)\nout 60 04\nout 60 05\nout 60 06\n"
            "out 60 07\nout 60 08\n");
  EXPECT_EQ(log.BytesWritten(0x60), (std::vector<uint8_t>{4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace pcat
