// The words of the DOS command tail.
//
// DOS hands a program the text typed after its name in the program segment
// prefix: the length at offset 80h, the text from 81h, ended by a carriage
// return. Words are separated by characters up to 20h (blank, tab and the
// control characters), as the keyboard programs read their parameter; vemo
// takes the same words as its arguments.
#pragma once

#include <cstdint>

namespace dos {

// The most words kept; a longer command tail keeps its first words.
constexpr int CommandWordsMost = 16;

// Splits the command tail once, on first use, into zero-terminated words.
// Gives the number of words and sets `words` to them; words[0] is the
// program's own path when DOS passed it in the environment (DOS 3.0 and
// later), an empty text otherwise, so that the count is one more than the
// words typed.
int CommandWords(char**& words);

// The same, split afresh from the PSP as it stands now (CommandWords calls
// it once; the host test calls it once per made-up tail).
int SplitCommandWords(char**& words);

}  // namespace dos
