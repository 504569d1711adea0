#include "ConsoleText.h"

#include <cstdint>

#include "../../pcat/Console.h"

namespace host {

namespace {

constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr uint8_t Delete = 0x7F;

// The characters code page 437 shows for the control bytes 00 to 1F (00 is
// a blank cell) and for 7F, in UTF-8. Written as characters, not as
// controls, so that no byte of a program can drive the terminal.
constexpr const char* ControlGlyphs[0x20] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};
constexpr const char* DeleteGlyph = "\u2302";

}  // namespace

std::string ConsoleBytesToUtf8(std::string_view cp437_bytes) {
  std::string text;
  size_t start = 0;  // the first byte of the run not yet converted
  for (size_t index = 0; index < cp437_bytes.size(); ++index) {
    const auto byte = static_cast<uint8_t>(cp437_bytes[index]);
    if (byte >= 0x20 && byte != Delete) continue;
    text += pcat::Cp437ToUtf8(cp437_bytes.substr(start, index - start));
    if (byte == CarriageReturn || byte == LineFeed) {
      text += static_cast<char>(byte);
    } else {
      text += byte == Delete ? DeleteGlyph : ControlGlyphs[byte];
    }
    start = index + 1;
  }
  text += pcat::Cp437ToUtf8(cp437_bytes.substr(start));
  return text;
}

std::string LineFeedText::Convert(std::string_view cp437_bytes) {
  if (cp437_bytes.empty()) return {};
  std::string bytes;
  if (carriage_return_held_) {
    carriage_return_held_ = false;
    if (cp437_bytes.front() != LineFeed) bytes += CarriageReturn;
  }
  for (size_t index = 0; index < cp437_bytes.size(); ++index) {
    const char byte = cp437_bytes[index];
    if (byte != CarriageReturn) {
      bytes += byte;
    } else if (index + 1 == cp437_bytes.size()) {
      carriage_return_held_ = true;
    } else if (cp437_bytes[index + 1] != LineFeed) {
      bytes += byte;
    }
  }
  return ConsoleBytesToUtf8(bytes);
}

std::string LineFeedText::Finish() {
  if (!carriage_return_held_) return {};
  carriage_return_held_ = false;
  return std::string(1, CarriageReturn);
}

std::string TranscriptText(std::string_view transcript) {
  LineFeedText converter;
  std::string text = converter.Convert(transcript);
  text += converter.Finish();
  return text;
}

}  // namespace host
