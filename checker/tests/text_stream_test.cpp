// Text stream tests: the DOS text convention over raw reads and writes.
// Reads are rendered as the pieces delivered, "|"-separated, so a row shows
// where each read stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "test_support.h"
#include "text_stream.h"

namespace checker::testing {
namespace {

using namespace std::string_literals;

// Raw bytes handed out in chunks of a set size, optionally failing at an
// offset.
struct RawSource {
  std::string bytes;
  size_t chunk_size = 4096;
  long fail_at = -1;
  size_t offset = 0;
  int reads = 0;
};

int32_t source_read(void* context, char* bytes, int32_t count) {
  auto* source = static_cast<RawSource*>(context);
  ++source->reads;
  if (source->fail_at >= 0 && source->offset >= static_cast<size_t>(source->fail_at)) {
    return -1;
  }
  size_t take = std::min(
      {static_cast<size_t>(count), source->chunk_size, source->bytes.size() - source->offset});
  if (source->fail_at >= 0) {
    take = std::min(take, static_cast<size_t>(source->fail_at) - source->offset);
  }
  std::memcpy(bytes, source->bytes.data() + source->offset, take);
  source->offset += take;
  return static_cast<int32_t>(take);
}

// How read_all takes the lines.
enum class LineRead {
  Copied,    // read_line
  InPlace,   // read_line_in_place
  InWindow,  // line_window where it gives the line, the line's end found here; else
             // read_line_in_place
};

// Every piece that read_line (or read_line_in_place) delivers, with the
// zero byte after a copied piece checked.
std::string read_all(RawSource& source, int32_t line_size, int32_t buffer_size = 16,
                     LineRead how = LineRead::Copied) {
  std::string buffer(static_cast<size_t>(buffer_size), '\0');
  TextReader reader;
  reader.start(source_read, &source, buffer.data(), buffer_size);
  std::string pieces;
  std::string line(static_cast<size_t>(line_size), '\x55');
  for (int guard = 0; guard < 1000; ++guard) {
    const char* text = line.data();
    int32_t delivered = 0;
    const int32_t window = how == LineRead::InWindow ? reader.line_window(line_size, text) : 0;
    if (window > 0) {
      EXPECT_LE(window, line_size - 1);
      const void* feed = std::memchr(text, '\n', static_cast<size_t>(window));
      delivered = feed == nullptr ? window
                                  : static_cast<int32_t>(static_cast<const char*>(feed) - text) + 1;
      EXPECT_TRUE(feed != nullptr || window == line_size - 1);
      reader.take_line(delivered);
    } else if (how == LineRead::Copied) {
      delivered = reader.read_line(line.data(), line_size);
    } else {
      delivered = reader.read_line_in_place(line.data(), line_size, text);
    }
    if (text == line.data()) {
      EXPECT_EQ(line[static_cast<size_t>(delivered)], '\0');
    }
    if (delivered == 0) {
      return pieces;
    }
    if (!pieces.empty()) {
      pieces += '|';
    }
    pieces += visible(std::string_view(text, static_cast<size_t>(delivered)));
  }
  return pieces + "(reader never ends)";
}

struct ReadCase {
  const char* name;
  std::string bytes;
  int32_t line_size;
  size_t chunk_size;
  const char* pieces;
};

const ReadCase read_cases[] = {
    {"LinesStopAfterLineFeed", "if\nx\n", 200, 4096, "if\\n|x\\n"},
    {"LastLineWithoutLineFeed", "if\nx", 200, 4096, "if\\n|x"},
    {"CarriageReturnsDropped", "a\r\nb\rc\r\r\n", 200, 4096, "a\\n|bc\\n"},
    {"CarriageReturnAcrossChunks", "ab\r\ncd\r\n", 200, 3, "ab\\n|cd\\n"},
    {"CtrlZEndsData", "if\nx\x1Ay\nz\n", 200, 4096, "if\\n|x"},
    {"CtrlZAtStart",
     "\x1A"
     "if\n",
     200, 4096, ""},
    {"ZeroByteIsData", "a\0b\n"s, 200, 4096, "a\\0b\\n"},
    {"AtMostSizeLessOne", "abcdefg\n", 4, 2, "abc|def|g\\n"},
    {"DroppedReturnsTakeNoRoom", "\r\r\rabc\n", 4, 4096, "abc|\\n"},
    {"EmptyData", "", 200, 4096, ""},
    {"OnlyCarriageReturns", "\r\r", 200, 1, ""},
};

TEST(TextReader, TableOfReads) {
  for (const ReadCase& row : read_cases) {
    SCOPED_TRACE(std::string(row.name) + ": " + visible(row.bytes));
    RawSource source;
    source.bytes = row.bytes;
    source.chunk_size = row.chunk_size;
    EXPECT_EQ(read_all(source, row.line_size), row.pieces);
  }
}

TEST(TextReader, InPlaceReadsGiveTheSamePieces) {
  for (const LineRead how : {LineRead::InPlace, LineRead::InWindow}) {
    for (const ReadCase& row : read_cases) {
      for (const int32_t buffer_size : {1, 3, 16, 4096}) {
        SCOPED_TRACE(std::string(row.name) + ", buffer " + std::to_string(buffer_size) +
                     (how == LineRead::InWindow ? ", in windows" : ""));
        RawSource source;
        source.bytes = row.bytes;
        source.chunk_size = row.chunk_size;
        EXPECT_EQ(read_all(source, row.line_size, buffer_size, how), row.pieces);
      }
    }
    RawSource long_line;
    long_line.bytes = std::string(250, 'x') + "\n" + std::string(199, 'y') + "z\n";
    EXPECT_EQ(read_all(long_line, 200, 4096, how), std::string(199, 'x') + "|" +
                                                       std::string(51, 'x') + "\\n|" +
                                                       std::string(199, 'y') + "|z\\n");
    RawSource broken;
    broken.bytes = "if\nwhile\n";
    broken.fail_at = 5;
    EXPECT_EQ(read_all(broken, 200, 4096, how), "if\\n");
  }
}

TEST(TextReader, WindowHoldsTheLineOnlyWhereTheBufferDoes) {
  // After a first line read the usual way: a window where a line feed lies
  // ahead in the raw data or size - 1 bytes are there, free of carriage
  // returns and Ctrl-Z; none otherwise.
  struct Case {
    const char* name;
    std::string bytes;
    int32_t window;  // 0: none
  };
  const Case cases[] = {
      {"LineFeedAhead", "if\nx = 1;\ny\n", 9},
      {"LastLineWithoutLineFeed", "if\nx", 0},
      {"FullPieceWithoutLineFeed", "if\n" + std::string(250, 'x'), 199},
      {"CarriageReturnInWindow", "if\nx\r\n", 0},
      {"CtrlZInWindow", "if\nx\x1A\n", 0},
      {"NothingLeft", "if\n", 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RawSource source;
    source.bytes = row.bytes;
    std::string buffer(4096, '\0');
    TextReader reader;
    reader.start(source_read, &source, buffer.data(), 4096);
    char line[200];
    const char* text = nullptr;
    EXPECT_EQ(reader.line_window(200, text), 0);  // nothing read yet
    ASSERT_EQ(reader.read_line_in_place(line, 200, text), 3);
    EXPECT_EQ(reader.line_window(200, text), row.window);
    if (row.window > 0) {
      EXPECT_EQ(text, buffer.data() + 3);
    }
  }
}

TEST(TextReader, LongLineInPiecesOf199) {
  RawSource source;
  source.bytes = std::string(250, 'x') + "\n";
  EXPECT_EQ(read_all(source, 200, 64), std::string(199, 'x') + "|" + std::string(51, 'x') + "\\n");
}

TEST(TextReader, NothingReadAfterCtrlZ) {
  RawSource source;
  source.bytes = "a\x1A" + std::string(100, 'b');
  source.chunk_size = 2;
  EXPECT_EQ(read_all(source, 200), "a");
  EXPECT_EQ(source.offset, 2u);
}

TEST(TextReader, ReadErrorEndsDataAndDropsBrokenLine) {
  RawSource source;
  source.bytes = "if\nwhile\n";
  source.fail_at = 5;
  EXPECT_EQ(read_all(source, 200), "if\\n");
  const int reads = source.reads;
  // Once failed, the reader stays at its end without reading again.
  std::string buffer(16, '\0');
  TextReader reader;
  source.offset = 0;
  reader.start(source_read, &source, buffer.data(), 16);
  char line[200];
  reader.read_line(line, 200);
  EXPECT_EQ(reader.read_line(line, 200), 0);
  EXPECT_EQ(reader.read_line(line, 200), 0);
  EXPECT_LE(source.reads - reads, 2);
}

// Raw sink that keeps what it was given, or fails every write.
struct RawSink {
  std::string bytes;
  bool full = false;
  int writes = 0;
};

int32_t sink_write(void* context, const char* bytes, int32_t count) {
  auto* sink = static_cast<RawSink*>(context);
  ++sink->writes;
  if (sink->full) {
    return -1;
  }
  sink->bytes.append(bytes, static_cast<size_t>(count));
  return 0;
}

TEST(TextWriter, LineFeedGoesOutAsCarriageReturnLineFeed) {
  RawSink sink;
  char8_t buffer[4];
  TextWriter writer;
  writer.start(sink_write, &sink, buffer, 4);
  writer.put("a\nb\n\n\x1bG", 7);
  EXPECT_EQ(writer.flush(), 0);
  EXPECT_EQ(visible(sink.bytes), "a\\r\\nb\\r\\n\\r\\n\\eG");
}

TEST(TextWriter, PrintReplacesTheOneDecimal) {
  struct Case {
    const char* format;
    uint64_t value;
    const char* bytes;
  };
  // Totals past 32 bits take the division by ten in 32-bit pieces: values
  // whose high half leaves each remainder, and the largest of all.
  const Case cases[] = {
      {"%d : x\n", 0, "0 : x\r\n"},
      {"%d : x\n", 5, "5 : x\r\n"},
      {"%d", 40000, "40000"},
      {"%d", INT32_MAX, "2147483647"},
      {"%d", 2147483648u, "2147483648"},
      {"%d", UINT32_MAX, "4294967295"},
      {"%d", 4294967296u, "4294967296"},
      {"%d", 42949672959u, "42949672959"},
      {"%d", 1000000000000000000u, "1000000000000000000"},
      {"%d", 12345678901234567890u, "12345678901234567890"},
      {"%d", UINT64_MAX, "18446744073709551615"},
      {"n = %d.", 32768, "n = 32768."},
      {"no number\n", 9, "no number\r\n"},
      {"100%", 1, "100%"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.format);
    RawSink sink;
    char8_t buffer[8];
    TextWriter writer;
    writer.start(sink_write, &sink, buffer, 8);
    writer.print(row.format, row.value);
    writer.flush();
    EXPECT_EQ(sink.bytes, row.bytes);
  }
}

TEST(TextWriter, DecimalGoesOutWhereTheBufferFills) {
  // The digits that no longer fit follow in the next write, as they would
  // one byte at a time.
  RawSink sink;
  char8_t buffer[8];
  TextWriter writer;
  writer.start(sink_write, &sink, buffer, 8);
  writer.put_text("abcde");
  writer.print("%d", 1234);
  EXPECT_EQ(sink.writes, 1);
  EXPECT_EQ(sink.bytes, "abcde123");
  EXPECT_EQ(writer.flush(), 0);
  EXPECT_EQ(sink.bytes, "abcde1234");
}

TEST(TextWriter, FailedWriteSticksAndDropsTheRest) {
  RawSink sink;
  sink.full = true;
  char8_t buffer[4];
  TextWriter writer;
  writer.start(sink_write, &sink, buffer, 4);
  writer.put_text("abcdefgh");
  EXPECT_EQ(writer.flush(), -1);
  sink.full = false;
  writer.put_text("later");
  EXPECT_EQ(writer.flush(), -1);
  EXPECT_EQ(sink.bytes, "");
}

TEST(TextWriter, GatheredWritesKeepOrder) {
  RawSink sink;
  char8_t buffer[5];
  TextWriter writer;
  writer.start(sink_write, &sink, buffer, 5);
  for (const char byte : std::string("line one\nline two\n")) {
    writer.put(&byte, 1);
  }
  EXPECT_EQ(writer.flush(), 0);
  EXPECT_EQ(sink.bytes, "line one\r\nline two\r\n");
  EXPECT_EQ(sink.writes, 4);  // 20 bytes in writes of five, not twenty of one
}

}  // namespace
}  // namespace checker::testing
