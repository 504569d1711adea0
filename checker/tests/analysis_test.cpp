// Line analysis tests: one line through list_line, comparing the bytes it
// writes to standard output (indentation, listing line, CR LF), its result,
// the four counts and the comment state it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis.h"
#include "platform.h"
#include "scanner.h"
#include "test_support.h"

namespace checker::testing {
namespace {

struct ListedLine {
  int16_t result = 0;
  std::string output;
  LineCounts counts;
  int16_t in_comment_after = 0;
};

// One line as the driver hands it over, from a fresh scanner state with the
// given comment state.
ListedLine list_one_line(const std::string& line, int16_t comment_state, int16_t emphasis) {
  FakeSystem::instance().clear();
  reset_scanner_state();
  in_comment = comment_state;
  ListedLine listed;
  listed.result =
      list_line(line.data(), static_cast<int32_t>(line.size()), emphasis, listed.counts);
  listed.output = FakeSystem::instance().take_output();
  listed.in_comment_after = in_comment;
  return listed;
}

std::string render_counts(const LineCounts& counts) {
  return std::to_string(counts.keyword_count) + ", " + std::to_string(counts.comment_count) + ", " +
         std::to_string(counts.other_count) + ", " + std::to_string(counts.block_start_count);
}

struct ListCase {
  const char* name;
  std::string line;    // as read, indentation and line feed included
  int16_t in_comment;  // before the line
  int16_t emphasis;
  std::string output;  // "" when nothing is written
  const char* counts;  // keyword, comment, other, block start
  int16_t in_comment_after;
};

const ListCase list_cases[] = {
    // The worked example of the line analysis, without emphasis.
    {"Main", "main()\n", 0, 0, "main  \r\n", "1, 0, 2, 0", 0},
    {"Brace", "{\n", 0, 0, "{  \r\n", "0, 0, 0, 1", 0},
    {"CommentAfterCode", "    int x; /* counter */\n", 0, 0, "    counter     \r\n", "0, 1, 7, 0",
     0},
    {"KeywordAndBrace", "    if (x) {\n", 0, 0, "    if  {  \r\n", "1, 0, 5, 1", 0},
    {"CodeOnlyIsDropped", "        x = 1;\n", 0, 0, "", "0, 0, 6, 0", 0},
    {"BlockEnd", "    }\n", 0, 0, "    }  \r\n", "0, 0, 0, 0", 0},
    {"LabelAndGoto", "lab: goto lab;\n", 0, 0, "lab:  goto  \r\n", "2, 0, 6, 0", 0},
    {"TwoComments", "/* a */ /* b */ c\n", 0, 0, "a     b     \r\n", "0, 2, 3, 0", 0},
    {"EmptyLine", "\n", 0, 0, "\r\n", "0, 0, 0, 0", 0},
    {"EmptyComment", "x = 1; /**/\n", 0, 0, "  \r\n", "0, 0, 7, 0", 0},
    {"CommentOpens", "  /* open\n", 0, 0, "  open  \r\n", "0, 1, 0, 0", 1},
    {"CommentCloses", "  close */\n", 1, 0, "  close     \r\n", "0, 1, 0, 0", 0},
    {"CloserAlone", "   */\n", 1, 0, "     \r\n", "0, 0, 0, 0", 0},
    {"CloserThenBlanksIsDropped", "   */   \n", 1, 0, "", "0, 0, 3, 0", 0},
    {"CloserOutsideCommentIsCode", "   */\n", 0, 0, "", "0, 0, 2, 0", 0},
    {"KeywordAndBraceEmphasised", "    if (x) {\n", 0, 1, "    \x1bGif\x1bH  \x1bG{\x1bH  \r\n",
     "1, 0, 5, 1", 0},
    // Further rows.
    {"BlankComment", "/* */\n", 0, 0, "    \r\n", "0, 1, 0, 0", 0},
    {"TabStaysInCommentText", "/*\tx */\n", 0, 0, "\tx     \r\n", "0, 1, 0, 0", 0},
    {"MixedIndentationByteForByte", "\t  \t}\n", 0, 0, "\t  \t}  \r\n", "0, 0, 0, 0", 0},
    {"BlankLineInOpenComment", "  \t\n", 1, 0, "  \t\r\n", "0, 0, 0, 0", 1},
    {"TextLineInOpenComment", "  more text\n", 1, 0, "  more text  \r\n", "0, 1, 0, 0", 1},
    {"BlockEndEmphasisedNotCounted", "}\n", 0, 1, "\x1bG}\x1bH  \r\n", "0, 0, 0, 0", 0},
    {"LabelEmphasisedWithColon", "end: ;\n", 0, 1,
     "\x1bG"
     "end:\x1bH  \r\n",
     "1, 0, 2, 0", 0},
    {"EmphasisFlagOtherThanOneIsOff", "{\n", 0, 2, "{  \r\n", "0, 0, 0, 1", 0},
    {"LiteralIsOneOtherToken", "x = \"{ if\";\n", 0, 0, "", "0, 0, 6, 0", 0},
    {"NoLineFeedStillEndsListingLine", "  if", 0, 0, "  if  \r\n", "1, 0, 0, 0", 0},
    {"IndentationOnlyWithoutLineFeed", "   ", 0, 0, "   \r\n", "0, 0, 0, 0", 0},
    {"ZeroByteIsProgramText", std::string("x\0y\n", 4), 0, 0, "", "0, 0, 3, 0", 0},
};

TEST(ListLine, TableOfLines) {
  for (const ListCase& row : list_cases) {
    SCOPED_TRACE(std::string(row.name) + ": " + visible(row.line));
    const ListedLine listed = list_one_line(row.line, row.in_comment, row.emphasis);
    EXPECT_EQ(visible(listed.output), visible(row.output));
    EXPECT_EQ(listed.result, row.output.empty() ? -1 : 0);
    EXPECT_EQ(render_counts(listed.counts), row.counts);
    EXPECT_EQ(listed.in_comment_after, row.in_comment_after);
  }
}

// Lines whose rebuilt form would outgrow the listing buffer: items stop once
// the next would not fit, the line feed always stays, counts count on.
struct OverflowCase {
  const char* name;
  std::string line;
  int16_t emphasis;
  std::string listing;  // after the (empty) indentation
  const char* counts;
};

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int index = 0; index < count; ++index) {
    text += piece;
  }
  return text;
}

const OverflowCase overflow_cases[] = {
    {"BracesFillBuffer", repeated("{", 100) + "\n", 0, repeated("{  ", 66) + "\r\n",
     "0, 0, 0, 100"},
    {"EmphasisedBracesFillBuffer", repeated("{", 100) + "\n", 1,
     repeated("\x1bG{\x1bH  ", 28) + "\r\n", "0, 0, 0, 100"},
    {"SmallerItemAfterMissOmitted", repeated("{", 60) + "/* " + repeated("c", 30) + " */}\n", 0,
     repeated("{  ", 60) + "\r\n", "0, 1, 0, 60"},
    {"CommentTextFillsExactly", "/*" + repeated("c", 197), 0, repeated("c", 197) + "  \r\n",
     "0, 1, 0, 0"},
    {"CommentTextOneTooLong", "/*" + repeated("c", 198), 0, "\r\n", "0, 1, 0, 0"},
    {"KeywordsFillBuffer", repeated("if ", 66), 0, repeated("if  ", 49) + "\r\n", "66, 0, 66, 0"},
};

TEST(ListLineInWindow, SameAsListLineOnTheLineAlone) {
  // The line's end is where the analysis meets it: whatever follows the
  // line in the window, the bytes written, the counts, the comment state
  // and the length given are those of list_line on the line alone.
  const std::string followers[] = {"", "}\n", "if /* x */ {\n", "*/ lab: \"", "\x1b{"};
  for (const ListCase& row : list_cases) {
    if (row.line.empty() || row.line.back() != '\n') {
      continue;  // a line without its line feed ends only at the window's end
    }
    for (const std::string& follower : followers) {
      SCOPED_TRACE(std::string(row.name) + " then " + visible(follower));
      const ListedLine alone = list_one_line(row.line, row.in_comment, row.emphasis);
      FakeSystem::instance().clear();
      reset_scanner_state();
      in_comment = row.in_comment;
      const std::string window = row.line + follower;
      LineCounts counts;
      const int32_t length = list_line_in_window(window.data(), static_cast<int32_t>(window.size()),
                                                 row.emphasis, counts);
      EXPECT_EQ(length, static_cast<int32_t>(row.line.size()));
      EXPECT_EQ(visible(FakeSystem::instance().take_output()), visible(alone.output));
      EXPECT_EQ(render_counts(counts), render_counts(alone.counts));
      EXPECT_EQ(in_comment, alone.in_comment_after);
    }
  }
  // No line feed in the window: the whole window is the line.
  FakeSystem::instance().clear();
  reset_scanner_state();
  in_comment = 0;
  const std::string piece = "  if (x) {";
  LineCounts counts;
  EXPECT_EQ(list_line_in_window(piece.data(), static_cast<int32_t>(piece.size()), 0, counts),
            static_cast<int32_t>(piece.size()));
  EXPECT_EQ(visible(FakeSystem::instance().take_output()), visible("  if  {  \r\n"));
}

TEST(ListLine, RebuiltLineKeepsWithinBuffer) {
  for (const OverflowCase& row : overflow_cases) {
    SCOPED_TRACE(row.name);
    const ListedLine listed = list_one_line(row.line, 0, row.emphasis);
    EXPECT_EQ(visible(listed.output), visible(row.listing));
    EXPECT_EQ(render_counts(listed.counts), row.counts);
    // Without CR: the listing line itself, line feed included.
    EXPECT_LE(listed.output.size() - 1, static_cast<size_t>(listing_line_size));
  }
}

TEST(ListLine, IndentationOfAnyLengthByteForByte) {
  // The indentation's end is found eight bytes at a time, the last bytes
  // again as one group: at every length, blanks and tabs mixed, it goes
  // out as it stands, and the analysis starts at the first other byte.
  for (size_t length = 0; length <= 20; ++length) {
    std::string indentation;
    for (size_t index = 0; index < length; ++index) {
      indentation += index % 3 == 1 ? '\t' : ' ';
    }
    struct Rest {
      const char* text;  // after the indentation
      const char* item;  // its listing line
      int32_t others;
    };
    for (const Rest& rest : {Rest{"{\n", "{  ", 0}, Rest{"}", "}  ", 0}, Rest{"x{\n", "{  ", 1}}) {
      SCOPED_TRACE(visible(indentation + rest.text));
      const ListedLine listed = list_one_line(indentation + rest.text, 0, 0);
      EXPECT_EQ(visible(listed.output), visible(indentation + rest.item + "\r\n"));
      EXPECT_EQ(listed.counts.other_count, rest.others);
    }
  }
}

TEST(AnalyseLine, GivesListingLineOrNull) {
  reset_scanner_state();
  in_comment = 0;
  LineCounts counts;
  const std::string code = "x;\n";
  EXPECT_EQ(analyse_line(code.data(), code.data() + code.size(), 0, counts), nullptr);
  EXPECT_EQ(counts.other_count, 2);
  const std::string brace = "}\n";
  EXPECT_EQ(analyse_line(brace.data(), brace.data() + brace.size(), 0, counts), listing_line);
  EXPECT_EQ(std::string(listing_line, 4), "}  \n");
}

TEST(PutEmphasis, OnForOneOffForAnythingElse) {
  char bytes[6] = {};
  char* output = bytes;
  put_emphasis(output, 1);
  put_emphasis(output, 0);
  put_emphasis(output, 7);
  EXPECT_EQ(output, bytes + 6);
  EXPECT_EQ(std::string(bytes, 6), "\x1bG\x1bH\x1bH");
}

TEST(WriteToNewline, StopsAfterLineFeedOrCount) {
  FakeSystem::instance().clear();
  const char text[] = "ab\ncd";
  EXPECT_EQ(write_to_newline(1, text, 5), 0);
  EXPECT_EQ(FakeSystem::instance().take_output(), "ab\r\n");
  write_to_newline(1, text + 3, 1);
  EXPECT_EQ(FakeSystem::instance().take_output(), "c");
  write_to_newline(1, text, 0);
  EXPECT_EQ(FakeSystem::instance().take_output(), "");
}

TEST(WriteToNewline, SameBytesAsOneWriteEachAtAnyBufferEdge) {
  // The bytes are gathered in pieces, eight at a time, into standard
  // output's buffer: whatever the buffer's size, what was in it before,
  // the count and where the line feed stands, the bytes that arrive are
  // those of one write per byte, and nothing is stored past the buffer.
  struct Case {
    const char* name;
    int32_t buffer_size;  // 0: the test layer's usual one
    int32_t filler;       // bytes written before
    std::string text;
    int32_t count;
  };
  const std::string long_text(600, 'x');
  const Case cases[] = {
      {"PieceAfterFlush", 0, handle_room_most - 5, "abcdefghijkl", 12},
      {"TailWithoutLineFeed", 0, 0, "abcdefghijklm", 13},
      {"LineFeedInTail", 0, 0, "abcdefghijk\nxyz", 15},
      {"LineFeedFirstOfTail", 0, 0, "abcdefgh\nxy", 11},
      {"LineFeedLastOfGroup", 0, 3, "abcdefg\nxyz", 11},
      {"CountBeforeLineFeed", 0, 0, "abcdefghij\n", 10},
      {"ShortWithLineFeed", 0, 0, "a\nb", 3},
      {"LongerThanAPiece", 0, 7, long_text, 600},
      {"LineFeedInSecondPiece", 0, 0, long_text.substr(0, 300) + "\n" + long_text, 500},
      {"GroupsInTinyBuffer", 17, 3, "abcdefghijklmnopqrst\nuv", 23},
      {"BytesInTinierBuffer", 9, 1, "abcdefghijk\nl", 14},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FakeSystem::instance().clear();
    FakeSystem::instance().set_output_buffer_size(row.buffer_size);
    std::string expected(static_cast<size_t>(row.filler), '.');
    write_text(standard_output(), expected.c_str());
    for (int32_t index = 0; index < row.count; ++index) {
      if (row.text[static_cast<size_t>(index)] == '\n') {
        expected += "\r\n";
        break;
      }
      expected += row.text[static_cast<size_t>(index)];
    }
    // Exactly the bytes given, so that a read past them is caught.
    const std::vector<char> bytes(row.text.begin(), row.text.begin() + row.count);
    write_to_newline(standard_output_handle, bytes.data(), row.count);
    EXPECT_EQ(visible(FakeSystem::instance().take_output()), visible(expected));
  }
}

}  // namespace
}  // namespace checker::testing
