// The 80x25 text console of the simulated PC/AT: a screen of code-page-437
// bytes with a cursor, line wrap, scrolling at the bottom and clear, plus a
// transcript of everything written, for tests and front ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pcat {

// Told about each write statement as it completes, so a front end can show it.
class ConsoleObserver {
 public:
  virtual ~ConsoleObserver() = default;
  // The bytes of one write statement, CR LF included where it ended a line.
  virtual void Written(std::string_view cp437_bytes) = 0;
  virtual void Cleared() = 0;
};

class Console {
 public:
  static constexpr int Columns = 80;
  static constexpr int Rows = 25;
  // How much of the transcript is kept at least: a program that keeps
  // writing for a long run would otherwise fill the host's memory.
  static constexpr size_t DefaultTranscriptCapacity = size_t{1} << 20;

  // A capacity of 0 keeps no transcript at all (every byte counts as
  // dropped); the screen is kept all the same.
  explicit Console(size_t transcript_capacity = DefaultTranscriptCapacity)
      : transcript_capacity_(transcript_capacity) {}

  // One write statement: the bytes appear together. CR moves to column 0,
  // LF to the next row (scrolling at the bottom); every other byte is shown.
  void Write(std::string_view cp437_bytes);
  void Clear();

  // The screen row by row, each row 80 bytes; rows joined by '\n'.
  std::string ScreenText() const;
  // Row r (0-based) with trailing blanks removed.
  std::string Row(int row) const;
  int CursorRow() const { return cursor_row_; }
  int CursorColumn() const { return cursor_column_; }
  // Everything written since start, bytes as written (CR LF line ends);
  // once more than twice the capacity has piled up, only the most recent
  // capacity's worth, beginning at a line, is kept.
  const std::string& Transcript() const { return transcript_; }
  // How many bytes from the transcript's beginning are no longer kept.
  uint64_t TranscriptBytesDropped() const { return transcript_dropped_; }

  void SetObserver(ConsoleObserver* observer) { observer_ = observer; }

 private:
  void Put(uint8_t byte);
  void LineFeed();
  uint8_t cells_[Rows][Columns] = {};  // characters; 0 is shown as blank
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  void TrimTranscript();
  size_t transcript_capacity_;
  std::string transcript_;
  uint64_t transcript_dropped_ = 0;
  ConsoleObserver* observer_ = nullptr;
};

// Code page 437 to UTF-8, for whatever shows console bytes to a person.
std::string Cp437ToUtf8(std::string_view cp437_bytes);

}  // namespace pcat
