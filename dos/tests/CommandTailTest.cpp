// CommandTail.cpp on a made-up program segment prefix and environment: the
// words of the tail as DOS hands it over (length byte at 80h, text from
// 81h), the program's path behind the environment's strings, and the table
// that ends with a null pointer whatever the number of words.
#include "dos/CommandTail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/RealMode.h"

namespace {

// Real-mode segments count in 16-byte units, so 0x1000 and 0x2000 lie 64 KB apart and no 16-bit
// offset into the PSP reaches the environment block.
constexpr uint16_t ProgramSegment = 0x1000;
constexpr uint16_t EnvironmentSegment = 0x2000;

// Writes a PSP with the tail (length byte, text, carriage return) and an
// environment: the strings, the empty string, then the count word and the
// path when the path is given.
void MakeProcess(const std::string& tail, const std::vector<std::string>& strings, const char* path,
                 uint16_t environment = EnvironmentSegment, uint16_t count_word = 1) {
  // Clearing everything keeps one case's bytes from leaking into the next; it also makes the count
  // word read as 0 when no path is written.
  std::memset(dos::fake::Memory, 0, sizeof dos::fake::Memory);
  dos::fake::Segment = ProgramSegment;
  uint8_t* psp = dos::fake::Memory + dos::fake::Linear(ProgramSegment, 0);
  // Low byte first, as ReadFarWord takes it. Only this pointer follows `environment`; the block
  // itself is always built at EnvironmentSegment.
  psp[0x2C] = static_cast<uint8_t>(environment & 0xFF);
  psp[0x2D] = static_cast<uint8_t>(environment >> 8);
  psp[0x80] = static_cast<uint8_t>(tail.size());
  std::memcpy(psp + 0x81, tail.data(), tail.size() < 127 ? tail.size() : 127);
  // A 127-byte tail fills 81h to FFh, the end of the PSP, which leaves no room for the carriage
  // return; the splitter goes by the length byte.
  if (tail.size() < 127) {
    psp[0x81 + tail.size()] = '\r';
  }
  uint8_t* block = dos::fake::Memory + dos::fake::Linear(EnvironmentSegment, 0);
  size_t at = 0;
  for (const std::string& text : strings) {
    // The copy includes the terminating zero. An empty entry in `strings` would end the block
    // early.
    std::memcpy(block + at, text.c_str(), text.size() + 1);
    at += text.size() + 1;
  }
  block[at++] = 0;  // the empty string that ends the strings
  if (path != nullptr) {
    block[at++] = static_cast<uint8_t>(count_word & 0xFF);
    block[at++] = static_cast<uint8_t>(count_word >> 8);
    std::memcpy(block + at, path, std::strlen(path) + 1);
  }
}

std::vector<std::string> Split(int& count) {
  char** words = nullptr;
  // CommandWords would keep returning the first case's words, so each case splits afresh. The
  // words are then copied, because the next split overwrites the static buffers they point into.
  count = dos::SplitCommandWords(words);
  std::vector<std::string> result;
  for (int n = 0; n < count; ++n) {
    EXPECT_NE(words[n], nullptr) << "word " << n;
    // EXPECT_NE does not stop the test, and a std::string must not be built from a null pointer.
    result.emplace_back(words[n] == nullptr ? "" : words[n]);
  }
  EXPECT_EQ(words[count], nullptr) << "the table ends with a null pointer";
  return result;
}

// Words(3) gives "W1 W2 W3" with no leading separator; callers add the usual blank themselves.
std::string Words(int count, const char* separator = " ") {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    text += (n > 1 ? separator : "") + std::string("W") + std::to_string(n);
  }
  return text;
}

// Holds count + 1 entries, since the path is word 0: 17 for 16 typed words.
std::vector<std::string> Numbered(const char* path, int count) {
  std::vector<std::string> words{path};
  for (int n = 1; n <= count; ++n) {
    words.push_back("W" + std::to_string(n));
  }
  return words;
}

struct TailCase {
  const char* name;
  std::string tail;
  std::vector<std::string> words;  // word 0, the path, first
};

TEST(CommandTail, SplitsTheTailAtCharactersUpToBlank) {
  // The literal breaks after \x01 because a hex escape would swallow the following C as another
  // digit. The sixty-three letters with their blanks take 126 bytes, so the word limit cuts them,
  // not the tail length.
  const TailCase cases[] = {
      {"empty", "", {"C:\\KIT\\SCANMON.COM"}},
      {"one word after the usual blank", " -T", {"C:\\KIT\\SCANMON.COM", "-T"}},
      {"blanks, tabs and control characters all separate",
       "  A\tB\x01"
       "C  ",
       {"C:\\KIT\\SCANMON.COM", "A", "B", "C"}},
      {"only blanks", "     ", {"C:\\KIT\\SCANMON.COM"}},
      {"bytes above 7Fh belong to the word",
       " \x84\x94\x81",
       {"C:\\KIT\\SCANMON.COM", "\x84\x94\x81"}},
      {"sixteen words: all kept", " " + Words(16), Numbered("C:\\KIT\\SCANMON.COM", 16)},
      {"seventeen words: the first sixteen", " " + Words(17), Numbered("C:\\KIT\\SCANMON.COM", 16)},
      {"sixty-three one-letter words in the longest tail: the first sixteen",
       std::string(" ") +
           "a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k "
           "l m n o p q r s t u v w x y z a b c d e f g h i j k",
       {"C:\\KIT\\SCANMON.COM", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
        "n", "o", "p"}},
      {"one word of 127 characters",
       std::string(127, 'x'),
       {"C:\\KIT\\SCANMON.COM", std::string(127, 'x')}},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The two strings take 9 and 23 bytes, so the closing zero is at offset 32, the count word at
    // 33 and the path at 35.
    MakeProcess(c.tail, {"PATH=C:\\", "COMSPEC=C:\\COMMAND.COM"}, "C:\\KIT\\SCANMON.COM");
    int count = 0;
    EXPECT_EQ(Split(count), c.words);
    EXPECT_EQ(count, static_cast<int>(c.words.size()));
  }
}

TEST(CommandTail, KeepsAtMost127CharactersWhateverTheLengthByteSays) {
  MakeProcess(std::string(127, 'y'), {}, "A:\\X.COM");
  // Must follow MakeProcess, which stores 127 here; SplitTail cuts 255 back to 127.
  dos::fake::Memory[dos::fake::Linear(ProgramSegment, 0x80)] = 0xFF;  // a damaged length byte
  int count = 0;
  EXPECT_EQ(Split(count), (std::vector<std::string>{"A:\\X.COM", std::string(127, 'y')}));
}

TEST(CommandTail, WordZeroIsEmptyWhereTheEnvironmentHoldsNoPath) {
  struct PathCase {
    const char* name;
    uint16_t environment;
    const char* path;
    uint16_t count_word;
  };
  // Each case leaves CopyProgramPath at a check before the copy: a zero segment, a count word of 0
  // from cleared memory, and a count word of 2.
  const PathCase cases[] = {
      {"no environment segment", 0, "C:\\X.COM", 1},
      {"no count word and path (DOS 2)", EnvironmentSegment, nullptr, 1},
      {"a count word other than 1", EnvironmentSegment, "C:\\X.COM", 2},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeProcess(" A", {"PATH=C:\\"}, c.path, c.environment, c.count_word);
    int count = 0;
    // Word 0 stays in the table as an empty text, so typed words still start at index 1.
    EXPECT_EQ(Split(count), (std::vector<std::string>{"", "A"}));
  }
}

TEST(CommandTail, CutsALongPathAtEightyCharacters) {
  // 103 characters; the expected 80 are "C:\" and 77 D's.
  const std::string path = "C:\\" + std::string(100, 'D');
  MakeProcess("", {}, path.c_str());
  int count = 0;
  EXPECT_EQ(Split(count), (std::vector<std::string>{path.substr(0, 80)}));
}

}  // namespace
