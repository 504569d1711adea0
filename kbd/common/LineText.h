// A console text assembled from pieces in a fixed buffer.
//
// One console call is one write statement, whose characters reach the screen
// together. A line made of a label and the digits of a byte is therefore
// built here first and handed to the console in a single call.
#pragma once

#include <cstddef>

namespace kbd {

template <std::size_t Capacity>
class LineText {
 public:
  // Appends a zero-terminated piece. Deliberate simplification: a piece that
  // does not fit is cut at the capacity; every caller sizes the buffer for
  // its longest line, so this never happens in the programs.
  LineText& Append(const char* piece) {
    while (*piece != '\0' && length_ < Capacity) {
      text_[length_] = *piece;
      ++length_;
      ++piece;
    }
    text_[length_] = '\0';
    return *this;
  }

  const char* Text() const { return text_; }
  std::size_t Length() const { return length_; }

 private:
  char text_[Capacity + 1] = {};  // the characters so far, zero-terminated
  std::size_t length_ = 0;        // characters held, without the terminator
};

}  // namespace kbd
