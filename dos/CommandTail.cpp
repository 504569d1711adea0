// The words of the DOS command tail: see CommandTail.h.

#include "CommandTail.h"

// From the include root, not from this folder: the host test of this file
// puts a made-up PSP and environment behind the same functions.
#include "dos/RealMode.h"

namespace dos {

namespace {

constexpr uint16_t TailLengthOffset = 0x80;          // PSP: length of the command tail
constexpr uint16_t TailTextOffset = 0x81;            // PSP: the tail itself
constexpr uint16_t EnvironmentSegmentOffset = 0x2C;  // PSP: segment of the environment block
constexpr int TailRoom = 128;                        // a tail holds at most 127 characters
constexpr int PathRoom = 80;                         // the longest program path kept

// The words, each followed by its terminating zero.
char WordText[TailRoom + 1];
// The program's path from the environment, or an empty text.
char ProgramPath[PathRoom + 1];
// The program's path, at most CommandWordsMost words, and the null pointer
// that ends the table.
char* Words[1 + CommandWordsMost + 1];
int WordCount = -1;  // -1 until the tail has been split

// Behind the environment's strings and their closing empty string, DOS 3.0
// and later put a word count (1) and the program's full path.
void CopyProgramPath() {
  ProgramPath[0] = '\0';
  const uint16_t environment = ReadFarWord(ProgramSegment(), EnvironmentSegmentOffset);
  if (environment == 0) {
    return;
  }
  uint16_t offset = 0;
  // Each string ends in a zero; an empty string ends the block. The bound
  // keeps a damaged block from being followed through the whole segment.
  while (ReadFarByte(environment, offset) != 0 && offset < 0x7FFF) {
    while (ReadFarByte(environment, offset) != 0 && offset < 0x7FFF) {
      ++offset;
    }
    ++offset;
  }
  ++offset;
  if (ReadFarWord(environment, offset) != 1) {
    return;
  }
  offset = static_cast<uint16_t>(offset + 2);
  for (int position = 0; position < PathRoom; ++position) {
    const char byte =
        static_cast<char>(ReadFarByte(environment, static_cast<uint16_t>(offset + position)));
    ProgramPath[position] = byte;
    if (byte == '\0') {
      return;
    }
  }
  ProgramPath[PathRoom] = '\0';
}

void SplitTail() {
  const uint16_t segment = ProgramSegment();
  int length = ReadFarByte(segment, TailLengthOffset);
  if (length > TailRoom - 1) {
    length = TailRoom - 1;
  }
  CopyProgramPath();
  Words[0] = ProgramPath;
  WordCount = 1;
  int used = 0;
  int position = 0;
  while (position < length && WordCount < 1 + CommandWordsMost) {
    while (position < length &&
           ReadFarByte(segment, static_cast<uint16_t>(TailTextOffset + position)) <= ' ') {
      ++position;
    }
    if (position == length) {
      break;
    }
    Words[WordCount] = WordText + used;
    ++WordCount;
    while (position < length) {
      const char byte =
          static_cast<char>(ReadFarByte(segment, static_cast<uint16_t>(TailTextOffset + position)));
      if (static_cast<unsigned char>(byte) <= ' ') {
        break;
      }
      WordText[used] = byte;
      ++used;
      ++position;
    }
    WordText[used] = '\0';
    ++used;
  }
  Words[WordCount] = nullptr;
}

}  // namespace

int SplitCommandWords(char**& words) {
  SplitTail();
  words = Words;
  return WordCount;
}

int CommandWords(char**& words) {
  if (WordCount < 0) {
    return SplitCommandWords(words);
  }
  words = Words;
  return WordCount;
}

}  // namespace dos
