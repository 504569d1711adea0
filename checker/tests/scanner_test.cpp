// Scanner tests: the token stream of one or more lines as "code:length"
// text, from the state at program start; then the few rules a stream does not
// show (the previous character, the prefix and identifier tests).
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "scanner.h"
#include "test_support.h"

namespace checker::testing {
namespace {

using namespace std::string_literals;

struct ScanCase {
  const char* name;
  std::string text;
  int16_t in_comment;  // comment state at the first line
  const char* tokens;
};

// Codes: 0 LineEnd, 1 Other, 2 CommentStart, 3 CommentText, 4 CommentEnd,
// 10 BlockStart, 11 BlockEnd, 20 to 31 keywords, 32 "main" or a label.
const ScanCase scan_cases[] = {
    {"KeywordOnFirstLine", "if (x)\n", 0, "20:2 1:1 1:1 1:1 1:1 0:1"},
    {"KeywordRunningOnIsNoKeyword", "returning\n", 0, "1:1 1:1 1:1 1:1 1:1 1:1 1:1 1:1 1:1 0:1"},
    {"MainBeforeParenthesis", "main(\n", 0, "32:4 1:1 0:1"},
    {"MainBeforeColonIsKeyword", "main:\n", 0, "32:4 1:1 0:1"},
    {"CaseAndNumberLabel", "case 1:\n", 0, "29:4 1:1 32:2 0:1"},
    {"ConditionalGivesLabel", "a?b:c\n", 0, "1:1 1:1 32:2 1:1 0:1"},
    {"BlankBeforeColonIsNoLabel", "lab :\n", 0, "1:1 1:1 1:1 1:1 1:1 0:1"},
    {"LiteralHidesBraceKeywordOpener", "\"{ if /* }\";\n", 0, "1:11 1:1 0:1"},
    {"BackslashQuoteEndsLiteral", "\"a\\\"b\" x\n", 0, "1:4 1:1 1:3 0:1"},
    {"LiteralOpenAtLineEnd", "\"abc\nif\n", 0, "1:4 0:1 | 20:2 0:1"},
    {"QuoteInCharacterConstant", "'\"'\n", 0, "1:1 1:1 1:1 0:1"},
    {"EscapedQuoteInCharacterConstantOpensLiteral", "'\\\"'\n", 0, "1:1 1:1 1:2 0:1"},
    {"BraceInCharacterConstant", "'{' '}'\n", 0, "1:1 10:1 1:1 1:1 1:1 11:1 1:1 0:1"},
    {"DoubleSlashOpensNoComment", "//\n", 0, "1:1 1:1 0:1"},
    {"StarBeforeCloserIsText", "**/\n", 1, "3:1 4:2 0:1"},
    {"CloserAtOnce", "*/\n", 1, "4:2 0:1"},
    {"LineEndInsideComment", "\n", 1, "0:1"},
    {"BlankComment", "/* */\n", 0, "2:2 3:1 4:2 0:1"},
    // Further rows.
    {"DefaultBeforeColonIsKeyword", "default:\n", 0, "31:7 1:1 0:1"},
    {"KeywordPrefixBeforeColonIsLabel", "ifx:\n", 0, "32:4 0:1"},
    {"KeywordInsideWordIsNoKeyword", "xif\n", 0, "1:1 1:1 1:1 0:1"},
    {"EveryKeywordCode",
     "if else while for do continue break return goto case switch default main\n", 0,
     "20:2 1:1 21:4 1:1 22:5 1:1 23:3 1:1 24:2 1:1 25:8 1:1 26:5 1:1 27:6 1:1 28:4 1:1 "
     "29:4 1:1 30:6 1:1 31:7 1:1 32:4 0:1"},
    {"LabelOfDigitsAndLetters", "1abc_2:\n", 0, "32:7 0:1"},
    {"DoubleColonLabel", "a::b\n", 0, "32:2 1:1 1:1 0:1"},
    {"KeywordAfterClosedComment", "/* c */if\n", 0, "2:2 3:3 4:2 20:2 0:1"},
    {"OpenerInsideCommentIsText", "/* a /* b */\n", 0, "2:2 3:8 4:2 0:1"},
    {"CommentCarriesToNextLine", "/* a\nb */ if\n", 0, "2:2 3:2 0:1 | 3:2 4:2 1:1 20:2 0:1"},
    {"HighByteIsNoIdentifierCharacter", "\xE9if\n", 0, "1:1 20:2 0:1"},
    {"ZeroByteIsOtherOutsideComment", "a\0if\n"s, 0, "1:1 1:1 20:2 0:1"},
    {"ZeroByteIsTextInsideComment", "x\0y\n"s, 1, "3:3 0:1"},
    {"TabIsOther", "\tif\n", 0, "1:1 20:2 0:1"},
    // Delivered bytes without a line feed end like a line: LineEnd of length 0.
    {"KeywordAtEndOfBytes", "if", 0, "20:2 0:0"},
    {"LabelCutAtEndOfBytes", "lab", 0, "1:1 1:1 1:1 0:0"},
    {"LiteralOpenAtEndOfBytes", "\"abc", 0, "1:4 0:0"},
    {"QuoteAsLastByte", "\"", 0, "1:1 0:0"},
    {"CommentTextAtEndOfBytes", "/* abc", 0, "2:2 3:4 0:0"},
    {"StarAsLastByteInComment", "a*", 1, "3:2 0:0"},
    {"SlashAsLastByte", "/", 0, "1:1 0:0"},
    {"NothingDelivered", "", 0, "0:0"},
    {"NothingDeliveredInComment", "", 1, "0:0"},
};

TEST(ScanToken, TableOfLines) {
  for (const ScanCase& row : scan_cases) {
    SCOPED_TRACE(std::string(row.name) + ": " + visible(row.text));
    EXPECT_EQ(render_tokens(row.text, row.in_comment), row.tokens);
  }
}

TEST(ScanPastOthers, SameTokensAsOneCallEach) {
  // The analysis takes runs of one-byte Others in one step; the tokens and
  // the previous character left must be those of one call per token.
  std::vector<std::string> texts;
  for (const ScanCase& row : scan_cases) {
    texts.push_back(row.text);
  }
  const std::string more[] = {
      "x = y;\n", "ab_c9 ::\n", "'\"x\"' if\n",     "a/b/*c*/d\n",
      "x//if\n",  "int x:3;\n", "elsewhere else\n", "_if if_ 9if\n",
      "end",      "a b",        "caseX case\n",     "\x80if\xffmain\n",
  };
  texts.insert(texts.end(), std::begin(more), std::end(more));
  for (const std::string& text : texts) {
    for (const int16_t comment_state : {0, 1}) {
      SCOPED_TRACE(visible(text) + (comment_state != 0 ? " (in comment)" : ""));
      const std::string one_each = render_tokens(text, comment_state);
      const unsigned char left_one_each = prev_char;
      EXPECT_EQ(render_tokens(text, comment_state, OtherTokens::InRuns), one_each);
      EXPECT_EQ(prev_char, left_one_each);
    }
  }
}

TEST(ScanPastOthers, StopsAtFirstTokenOfAnotherKind) {
  struct Case {
    const char* text;
    int16_t in_comment;
    int32_t run;
    TokenCode code;  // the token after the run
    int32_t length;
  };
  const Case cases[] = {
      {"x = 1; if", 0, 7, TokenCode::FirstKeyword, 2},
      {"abc{", 0, 3, TokenCode::BlockStart, 1},
      {"a b:", 0, 2, TokenCode::Label, 2},
      {"if", 0, 0, TokenCode::FirstKeyword, 2},
      {"x /* c", 0, 2, TokenCode::CommentStart, 2},
      {"x\"s\"", 0, 1, TokenCode::Other, 3},
      {"x \"", 0, 2, TokenCode::Other, 1},
      {"\n", 0, 0, TokenCode::LineEnd, 1},
      {"a+b", 0, 3, TokenCode::LineEnd, 0},
      {"x y", 1, 0, TokenCode::CommentText, 3},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(visible(row.text));
    reset_scanner_state();
    const std::string text = row.text;
    int32_t others = -1;
    int32_t length = -1;
    const TokenCode code =
        scan_past_others(text.data(), text.data() + text.size(), row.in_comment, others, length);
    EXPECT_EQ(others, row.run);
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(length, row.length);
  }
}

TEST(ScanPastOthers, WordBegunBeforeTheRunStaysOthers) {
  // A keyword cut off at the end of one piece of an over-long line leaves
  // an identifier character in prev_char; the next piece goes on with the
  // same word, whose bytes are Others and start no keyword or label.
  struct Case {
    const char* text;
    int32_t run;
    TokenCode code;  // the token after the run
    unsigned char prev_char_left;
  };
  const Case cases[] = {
      {"if x:\n", 3, TokenCode::Label, ':'},
      {"main", 4, TokenCode::LineEnd, '\n'},
      {"9 else", 2, static_cast<TokenCode>(21), 'e'},
      {"_:{", 2, TokenCode::BlockStart, '{'},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    reset_scanner_state();
    prev_char = 'f';
    const std::string text = row.text;
    int32_t others = -1;
    int32_t length = 0;
    EXPECT_EQ(scan_past_others(text.data(), text.data() + text.size(), 0, others, length),
              row.code);
    EXPECT_EQ(others, row.run);
    EXPECT_EQ(prev_char, row.prev_char_left);
  }
}

TEST(ScanToken, PrevCharHoldsOpenerStarWhileInComment) {
  reset_scanner_state();
  const std::string line = "x /* a";
  int32_t length = 0;
  const char* position = line.data();
  const char* end = position + line.size();
  int16_t comment_state = 0;
  for (TokenCode code = TokenCode::Other; code != TokenCode::LineEnd; position += length) {
    code = scan_token(position, end, comment_state, length);
    if (code == TokenCode::CommentStart) {
      comment_state = 1;
    }
  }
  // The next line starts inside the comment with "*" remembered, so a
  // keyword right after the closer is found.
  EXPECT_EQ(prev_char, '*');
  const std::string next = "*/if";
  EXPECT_EQ(scan_token(next.data(), next.data() + next.size(), 1, length), TokenCode::CommentEnd);
  EXPECT_EQ(prev_char, '*');
  EXPECT_EQ(scan_token(next.data() + 2, next.data() + next.size(), 0, length),
            TokenCode::FirstKeyword);
}

TEST(ScanToken, PrevCharIsLineFeedAfterLiteralLeftOpen) {
  reset_scanner_state();
  const std::string line = "x\"abc\n";
  int32_t length = 0;
  scan_token(line.data(), line.data() + line.size(), 0, length);
  scan_token(line.data() + 1, line.data() + line.size(), 0, length);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(prev_char, '\n');
}

TEST(ScanToken, LiteralAfterIdentifierEndsWithQuoteRemembered) {
  reset_scanner_state();
  const std::string line = "x\"a\"if";
  int32_t length = 0;
  scan_token(line.data(), line.data() + line.size(), 0, length);
  EXPECT_EQ(scan_token(line.data() + 1, line.data() + line.size(), 0, length), TokenCode::Other);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(prev_char, '"');
  EXPECT_EQ(scan_token(line.data() + 4, line.data() + line.size(), 0, length),
            TokenCode::FirstKeyword);
}

TEST(ScanToken, NeverReadsPastDeliveredBytes) {
  // The bytes after `end` would change every token if they were read.
  reset_scanner_state();
  const std::string bytes = "if*/{x:";
  struct Cut {
    size_t delivered;
    int16_t in_comment;
    const char* tokens;
  };
  const Cut cuts[] = {{1, 0, "1:1 0:0"}, {3, 1, "3:3 0:0"}, {6, 0, "20:2 1:1 1:1 10:1 1:1 0:0"}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.delivered);
    EXPECT_EQ(render_tokens(std::string_view(bytes.data(), cut.delivered), cut.in_comment),
              cut.tokens);
  }
}

TEST(MatchKeywordOrLabel, NothingLeavesCodeAlone) {
  const std::string text = "x+";
  TokenCode code = TokenCode::BlockEnd;
  EXPECT_EQ(match_keyword_or_label(text.data(), text.data() + text.size(), code), 0);
  EXPECT_EQ(code, TokenCode::BlockEnd);
}

TEST(MatchKeywordOrLabel, WordEndFoundAtAnyLengthAndDistanceFromEnd) {
  // A word's end is found eight bytes at a time, the last bytes before the
  // end of the delivered bytes again as one group: whatever the word's
  // length and whatever follows it up to the end, the colon right after it
  // makes it a label and nothing else does.
  const std::string tails[] = {"",
                               ":",
                               ";",
                               ": x",
                               ";:",
                               ":\x80"
                               "abcdefgh",
                               "_:",
                               "9",
                               "\xff:"};
  for (size_t length = 1; length <= 20; ++length) {
    for (const std::string& tail : tails) {
      std::string word(length, 'q');
      word[0] = 'Z';
      const std::string text = word + tail;
      SCOPED_TRACE(visible(text));
      const bool label = !tail.empty() && tail[0] == ':';
      const bool longer_word = !tail.empty() && (tail[0] == '_' || tail[0] == '9');
      TokenCode code = TokenCode::BlockEnd;
      const int32_t matched = match_keyword_or_label(text.data(), text.data() + text.size(), code);
      if (label) {
        EXPECT_EQ(matched, static_cast<int32_t>(length) + 1);
        EXPECT_EQ(code, TokenCode::Label);
      } else if (longer_word && tail.size() > 1 && tail.back() == ':') {
        EXPECT_EQ(matched, static_cast<int32_t>(length + tail.size()));
      } else {
        EXPECT_EQ(matched, 0);
      }
    }
  }
}

TEST(IsIdentifierChar, LettersDigitsUnderscoreOnly) {
  std::string identifier_bytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (is_identifier_char(static_cast<unsigned char>(byte)) == 0) {
      identifier_bytes += static_cast<char>(byte);
    } else {
      EXPECT_EQ(is_identifier_char(static_cast<unsigned char>(byte)), -1);
    }
  }
  EXPECT_EQ(identifier_bytes, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
}

TEST(StartsWith, TableOfPrefixes) {
  struct Case {
    const char* pattern;
    std::string text;
    int16_t result;
  };
  const Case cases[] = {
      {"", "", 0},      {"", "abc", 0},   {"-b", "-b", 0},    {"-b", "-bold", 0},
      {"-b", "-B", -1}, {"-b", "/b", -1}, {"-b", "-", -1},    {"-b", "", -1},
      {"*/", "*", -1},  {"*/", "*/x", 0}, {"if", "i\nf", -1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.pattern) + " in " + visible(row.text));
    EXPECT_EQ(starts_with(row.pattern, row.text.c_str()), row.result);
    EXPECT_EQ(starts_with(row.pattern, row.text.data(), row.text.data() + row.text.size()),
              row.result);
  }
}

TEST(StartsWith, BoundedTextEndsBeforeTerminator) {
  const char text[] = "*/";
  EXPECT_EQ(starts_with("*/", text, text + 1), -1);
}

}  // namespace
}  // namespace checker::testing
