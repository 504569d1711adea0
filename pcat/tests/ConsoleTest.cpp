// Tests of the 80x25 text console: cursor movement, wrap, scrolling, clear,
// what the observer is told, and the CP437 to UTF-8 conversion.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Console.h"

namespace {

// Keeps what the console told it, one entry per call.
class RecordingObserver : public pcat::ConsoleObserver {
 public:
  void Written(std::string_view cp437_bytes) override {
    // Building a std::string from the view copies the bytes, so an event stays valid after the
    // caller's buffer is gone. The prefix keeps a written text of "cleared" apart from a real
    // clear.
    events.push_back("written " + std::string(cp437_bytes));
  }
  void Cleared() override { events.push_back("cleared"); }
  std::vector<std::string> events;
};

// ScreenText() keeps the padding: 25 rows of 80 blanks joined by 24 newlines, 2024 characters,
// with none after the last row. Row() drops trailing blanks, so the same blank row reads as "".
TEST(Console, StartsBlankWithTheCursorHome) {
  pcat::Console console;
  const std::string blank_row(80, ' ');
  std::string screen;
  for (int row = 0; row < 25; ++row) screen += (row > 0 ? "\n" : "") + blank_row;
  EXPECT_EQ(console.ScreenText(), screen);
  EXPECT_EQ(console.CursorRow(), 0);
  EXPECT_EQ(console.CursorColumn(), 0);
  EXPECT_EQ(console.Row(0), "");
  EXPECT_EQ(console.Transcript(), "");
}

TEST(Console, MovesTheCursorAsEachWriteSays) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::vector<std::string> rows;  // rows 0, 1, ... as Row() gives them
    int cursor_row;
    int cursor_column;
  };
  // Wrapping happens as soon as column 79 is filled: after 80 characters the cursor is already at
  // row 1, column 0, so a following CR LF moves on to row 2 and leaves row 1 empty. The zero byte
  // case passes its length because a plain literal would end at the NUL.
  const Case cases[] = {
      {"text", {"Hello"}, {"Hello"}, 0, 5},
      {"writes continue at the cursor", {"Hel", "lo"}, {"Hello"}, 0, 5},
      {"CR LF", {"ab\r\n", "cd"}, {"ab", "cd"}, 1, 2},
      {"CR overwrites", {"abc\rX"}, {"Xbc"}, 0, 1},
      {"LF keeps the column", {"ab\ncd"}, {"ab", "  cd"}, 1, 4},
      {"empty line", {"\r\n\r\nx"}, {"", "", "x"}, 2, 1},
      {"wrap after column 79", {std::string(85, 'x')}, {std::string(80, 'x'), "xxxxx"}, 1, 5},
      {"80 characters then CR LF leave an empty row",
       {std::string(80, 'y') + "\r\nz"},
       {std::string(80, 'y'), "", "z"},
       2,
       1},
      {"BEL and BS are shown", {"a\x07\x08z"}, {"a\x07\x08z"}, 0, 4},
      {"zero byte shows blank", {std::string("a\0b", 3)}, {"a b"}, 0, 3},
      {"CP437 bytes kept", {"\x9A\xC9\xCD"}, {"\x9A\xC9\xCD"}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pcat::Console console;
    for (const std::string& text : c.writes) console.Write(text);
    for (size_t row = 0; row < c.rows.size(); ++row) {
      EXPECT_EQ(console.Row(static_cast<int>(row)), c.rows[row]) << "row " << row;
    }
    // The row after the last expected one must be blank, which catches text that spilled further
    // down than the case lists.
    EXPECT_EQ(console.Row(static_cast<int>(c.rows.size())), "");
    EXPECT_EQ(console.CursorRow(), c.cursor_row);
    EXPECT_EQ(console.CursorColumn(), c.cursor_column);
  }
}

TEST(Console, ScrollsAtTheBottom) {
  pcat::Console console;
  for (int line = 1; line <= 26; ++line) console.Write("Line " + std::to_string(line) + "\r\n");
  EXPECT_EQ(console.Row(0), "Line 3");
  EXPECT_EQ(console.Row(23), "Line 26");
  EXPECT_EQ(console.Row(24), "");
  EXPECT_EQ(console.CursorRow(), 24);
  EXPECT_EQ(console.CursorColumn(), 0);
}

TEST(Console, WrapOnTheLastRowScrolls) {
  pcat::Console console;
  console.Write("top");
  // 24 line ends take the cursor from row 0 to row 24 without scrolling, so "top" is still on
  // screen and the single scroll caused by the wrap is what removes it.
  for (int row = 0; row < 24; ++row) console.Write("\r\n");
  console.Write(std::string(80, 'a') + "b");
  EXPECT_EQ(console.Row(0), "");
  EXPECT_EQ(console.Row(23), std::string(80, 'a'));
  EXPECT_EQ(console.Row(24), "b");
  EXPECT_EQ(console.CursorRow(), 24);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(Console, ClearBlanksTheScreenAndKeepsTheTranscript) {
  pcat::Console console;
  RecordingObserver observer;
  console.Write("first\r\nsecond");
  // Attached after the first write, so the observer hears of the clear and the later write but not
  // of the earlier text.
  console.SetObserver(&observer);
  console.Clear();
  EXPECT_EQ(console.ScreenText(), pcat::Console().ScreenText());
  EXPECT_EQ(console.CursorRow(), 0);
  EXPECT_EQ(console.CursorColumn(), 0);
  console.Write("third");
  EXPECT_EQ(console.Row(0), "third");
  // Clear() adds nothing to the transcript, not even a line end, so "second" and "third" run
  // together.
  EXPECT_EQ(console.Transcript(), "first\r\nsecondthird");
  EXPECT_EQ(observer.events, (std::vector<std::string>{"cleared", "written third"}));
}

// One event per write, however the text lands on the screen: the 100 x's wrap at column 80 but
// arrive unsplit, with no line end added. The empty write gives no event, so four writes make
// three entries.
TEST(Console, TellsTheObserverEachWriteWhole) {
  pcat::Console console;
  RecordingObserver observer;
  console.SetObserver(&observer);
  console.Write(" Enhanced keyboard functions ");
  console.Write("");
  console.Write("available.\r\n");
  console.Write(std::string(100, 'x'));
  EXPECT_EQ(observer.events, (std::vector<std::string>{
                                 "written  Enhanced keyboard functions ",
                                 "written available.\r\n",
                                 "written " + std::string(100, 'x'),
                             }));
}

TEST(Cp437ToUtf8, ConvertsTheUpperHalfAndKeepsTheLowerHalf) {
  struct Case {
    const char* name;
    std::string cp437;
    std::string utf8;
  };
  // The German text is split after \x9A because a hex escape takes every hex digit that follows,
  // and would swallow the "be" of "bersetzung". Strings holding a zero byte pass their length to
  // keep the bytes after it.
  const Case cases[] = {
      {"U umlaut", "\x9A", "\u00DC"},
      {"German text",
       "\x9A"
       "bersetzung \x84\x94\x81\xE1",
       "\u00DCbersetzung \u00E4\u00F6\u00FC\u00DF"},
      {"double box top", "\xC9\xCD\xBB", "\u2554\u2550\u2557"},
      {"single box lines", "\xDA\xC4\xBF\xB3\xC0\xD9", "\u250C\u2500\u2510\u2502\u2514\u2518"},
      {"shades and blocks", "\xB0\xB1\xB2\xDB", "\u2591\u2592\u2593\u2588"},
      {"Greek and maths", "\xE0\xE3\xEC\xF1\xFB", "\u03B1\u03C0\u221E\u00B1\u221A"},
      {"first and last", "\x80\xFE\xFF", "\u00C7\u25A0\u00A0"},
      {"ASCII and line ends unchanged", "A z~\r\n", "A z~\r\n"},
      {"control bytes unchanged", std::string("\x00\x01\x07\x1B\x7F", 5),
       std::string("\x00\x01\x07\x1B\x7F", 5)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pcat::Cp437ToUtf8(c.cp437), c.utf8);
  }
}

}  // namespace

namespace {

// A long run keeps only the transcript's recent lines: the kept part starts
// at a line, holds at least the capacity and never more than twice it.
TEST(Console, LongTranscriptKeepsItsRecentLines) {
  pcat::Console console(64);
  std::string written;
  // Ten lines of 8 bytes and ninety of 9 make 890 bytes, far beyond the limit of 128, so between
  // 762 and 826 bytes must have been dropped.
  for (int line = 0; line < 100; ++line) {
    const std::string text = "line " + std::to_string(line) + "\r\n";
    console.Write(text);
    written += text;
  }
  const std::string& kept = console.Transcript();
  EXPECT_GE(kept.size(), 64u);
  EXPECT_LE(kept.size(), 128u);
  // rfind with position 0 can match only at the very start, so this is a starts-with check:
  // trimming must not cut a line in half.
  EXPECT_EQ(kept.rfind("line ", 0), 0u) << kept;
  EXPECT_EQ(console.TranscriptBytesDropped() + kept.size(), written.size());
  // The sizes adding up does not show which bytes survived; this proves that the kept part is
  // exactly the end of what was written.
  EXPECT_EQ(written.substr(written.size() - kept.size()), kept);
}

}  // namespace
