/*
 * Checks the conversion of the simulated console's code page 437 bytes to UTF-8 and of its CR LF
 * line ends to line feeds. ConsoleBytesToUtf8 converts the characters and leaves line ends alone,
 * LineFeedText also joins line ends split between writes, and TranscriptText handles a finished
 * transcript in one call.
 */
#include "../common/ConsoleText.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ConsoleBytesToUtf8, CodePage437BecomesUtf8AndLineEndsStay) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"\x9A"
       "bersetzung",
       "\xC3\x9C"
       "bersetzung"},  // the U umlaut
      {"\x81\x84\x94\xE1", "\xC3\xBC\xC3\xA4\xC3\xB6\xC3\x9F"},
      {"a\rb\nc", "a\rb\nc"},
      {"\x01\x07\x1b", "\xE2\x98\xBA\xE2\x80\xA2\xE2\x86\x90"},  // control bytes are characters
      {"\x7F", "\xE2\x8C\x82"},
      {"\xB3\xC4", "\xE2\x94\x82\xE2\x94\x80"},  // box drawing
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleBytesToUtf8(c.bytes), c.text) << "bytes " << c.bytes;
  }
}

TEST(LineFeedText, CarriageReturnLineFeedBecomesLineFeedAcrossWrites) {
  struct Case {
    std::vector<std::string> writes;
    const char* text;
  };
  // A carriage return at the end of a write has to wait for the next byte: "one\r" then "\ntwo"
  // gives one line feed, while "a\r" then "b" keeps the return. An empty write in between must not
  // release it.
  const Case cases[] = {
      {{"one\r\n", "two\r\n"}, "one\ntwo\n"},
      {{"one", "\r\n"}, "one\n"},
      {{"one\r", "\ntwo"}, "one\ntwo"},
      {{"one\r", "", "\n"}, "one\n"},
      {{"a\rb"}, "a\rb"},
      {{"a\r", "b"}, "a\rb"},
      {{"end\r"}, "end\r"},
      {{"\n\n"}, "\n\n"},
      {{"\r\n\r\n"}, "\n\n"},
      {{"\x9A\r\n"}, "\xC3\x9C\n"},
  };
  for (const Case& c : cases) {
    LineFeedText converter;
    std::string text;
    std::string writes;
    for (const std::string& write : c.writes) {
      text += converter.Convert(write);
      writes += "[" + write + "]";
    }
    // Brings out a carriage return still waiting at the end, as in the "end\r" row.
    text += converter.Finish();
    EXPECT_EQ(text, c.text) << "writes " << writes;
  }
}

TEST(TranscriptText, IsTheTranscriptWithLineFeeds) {
  EXPECT_EQ(TranscriptText("\r\n** Scanmon **\r\n\r\n1E 9E \r\n"), "\n** Scanmon **\n\n1E 9E \n");
}

}  // namespace
}  // namespace host
