// The simulated console's bytes as text for a person: code page 437 turned
// into UTF-8, line ends kept as the console wrote them (CR LF) for a
// terminal, or turned into single line feeds for a file.
#pragma once

#include <string>
#include <string_view>

namespace host {

// CR and LF pass unchanged; every other byte becomes the character that
// code page 437 shows for it, in UTF-8 (the console shows all other bytes,
// control bytes included, as characters).
std::string ConsoleBytesToUtf8(std::string_view cp437_bytes);

// Console output for a text file, written one statement at a time: each
// CR LF becomes LF, also when the CR ends one statement and the LF begins
// the next; a CR not followed by LF stays.
class LineFeedText {
 public:
  // The UTF-8 text of these bytes; a CR at the end is held back until the
  // next call shows whether an LF follows.
  std::string Convert(std::string_view cp437_bytes);
  // Whatever is still held back, at the end of the output.
  std::string Finish();

 private:
  bool carriage_return_held_ = false;  // the last byte seen was a CR
};

// A whole transcript (CR LF line ends) as a text file.
std::string TranscriptText(std::string_view transcript);

}  // namespace host
