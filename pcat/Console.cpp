// The text console of the simulated PC/AT: an 80x25 screen of code-page-437
// bytes with a cursor, as the BIOS teletype output leaves it.
//
// Models: CR to column 0, LF one row down with the column kept, the wrap to
// the next row as soon as column 79 is written (so 80 characters followed
// by CR LF leave an empty row, as on the real screen), scrolling by one row
// at the bottom, clear with the cursor home. Every byte other than CR and
// LF is shown as its glyph, BEL (07h) and BS (08h) included, as when text is
// written straight into video memory.
//
// Memory: the transcript keeps about the most recent mebibyte (see Console.h).
//
// Leaves out: colours and attributes, the hardware cursor, video modes and
// pages, the BEL beep and the BS cursor step of the BIOS teletype function.
//
// References: IBM PC AT Technical Reference, BIOS listing (video module,
// WRITE_TTY); code page 437 as published by IBM and in the Unicode
// consortium's mapping table for CP437.

#include "Console.h"

#include <array>
#include <cstring>

namespace pcat {

namespace {

constexpr uint8_t CarriageReturnByte = 0x0D;  // to column 0
constexpr uint8_t LineFeedByte = 0x0A;        // one row down
constexpr uint8_t Blank = 0x20;               // what a cleared cell shows

// Unicode code points of CP437 bytes 80h-FFh.
constexpr std::array<uint16_t, 128> UpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

void AppendUtf8(std::string& text, uint16_t code_point) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    text += static_cast<char>(0xC0 | code_point >> 6);
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | code_point >> 12);
    text += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

void Console::Write(std::string_view cp437_bytes) {
  // A write of nothing changes nothing and is not reported.
  if (cp437_bytes.empty()) return;
  for (char byte : cp437_bytes) Put(static_cast<uint8_t>(byte));
  if (transcript_capacity_ > 0) {
    transcript_.append(cp437_bytes);
    if (transcript_.size() > 2 * transcript_capacity_) TrimTranscript();
  } else {
    transcript_dropped_ += cp437_bytes.size();
  }
  if (observer_ != nullptr) observer_->Written(cp437_bytes);
}

// Drops the front in one piece, so that the cost of keeping the transcript
// stays proportional to what is written; the kept part begins after a line
// end where one is near enough.
void Console::TrimTranscript() {
  size_t cut = transcript_.size() - transcript_capacity_;
  const size_t line_end = transcript_.find(static_cast<char>(LineFeedByte), cut);
  if (line_end != std::string::npos && line_end + 1 < transcript_.size()) cut = line_end + 1;
  transcript_.erase(0, cut);
  transcript_dropped_ += cut;
}

void Console::Clear() {
  std::memset(cells_, 0, sizeof cells_);
  cursor_row_ = 0;
  cursor_column_ = 0;
  if (observer_ != nullptr) observer_->Cleared();
}

std::string Console::ScreenText() const {
  std::string text;
  text.reserve(Rows * (Columns + 1));
  for (int row = 0; row < Rows; ++row) {
    if (row > 0) text += '\n';
    for (uint8_t cell : cells_[row]) text += static_cast<char>(cell == 0 ? Blank : cell);
  }
  return text;
}

std::string Console::Row(int row) const {
  if (row < 0 || row >= Rows) return {};
  std::string text;
  for (uint8_t cell : cells_[row]) text += static_cast<char>(cell == 0 ? Blank : cell);
  text.erase(text.find_last_not_of(static_cast<char>(Blank)) + 1);
  return text;
}

void Console::Put(uint8_t byte) {
  if (byte == CarriageReturnByte) {
    cursor_column_ = 0;
    return;
  }
  if (byte == LineFeedByte) {
    LineFeed();
    return;
  }
  cells_[cursor_row_][cursor_column_] = byte;
  if (++cursor_column_ == Columns) {
    cursor_column_ = 0;
    LineFeed();
  }
}

void Console::LineFeed() {
  if (cursor_row_ < Rows - 1) {
    ++cursor_row_;
    return;
  }
  std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
  std::memset(cells_[Rows - 1], 0, sizeof cells_[0]);
}

// Bytes 00h-7Fh pass unchanged, so that CR and LF stay line ends in a
// transcript; only the upper half becomes its CP437 glyph. (On the screen
// the control range 01h-1Fh has glyphs too; a front end drawing the screen
// can map those itself.)
std::string Cp437ToUtf8(std::string_view cp437_bytes) {
  std::string text;
  text.reserve(cp437_bytes.size());
  for (char byte : cp437_bytes) {
    const auto value = static_cast<uint8_t>(byte);
    AppendUtf8(text, value < 0x80 ? value : UpperHalf[value - 0x80]);
  }
  return text;
}

}  // namespace pcat
