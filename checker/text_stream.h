// The DOS text-stream convention on top of raw byte reads and writes, for a
// platform layer whose system gives only raw bytes (POSIX, or DOS handles
// through INT 21h). Input: every carriage return (0x0D) is dropped and a
// Ctrl-Z byte (0x1A) ends the data; lines are read into a caller's buffer of
// n bytes as at most n - 1 bytes, stopping after a line feed, and the caller
// learns how many bytes it got. Output: every line feed goes out as carriage
// return plus line feed; a write that fails is remembered.
//
// Both work in buffers that the platform layer hands them; nothing is
// allocated. Neither knows what lies beneath: the raw calls are function
// pointers with a context.
//
// The writer's buffer holds char8_t, not char: a char store may alias any
// object, so after each byte the compiler would have to reload the writer's
// own fill count from memory; a char8_t store cannot, so a run of one-byte
// writes keeps the count in a register. The bytes are the same.
#pragma once

#include <cstdint>

namespace checker {

// Raw read of up to `count` bytes: gives the count read, 0 at the end of the
// file, or a negative number on error.
using RawRead = int32_t (*)(void* context, char* bytes, int32_t count);

// Raw write of exactly `count` bytes: gives 0 when all were written, a
// negative number when they could not be.
using RawWrite = int32_t (*)(void* context, const char* bytes, int32_t count);

// Text input from a raw byte source.
class TextReader {
 public:
  void start(RawRead raw_read, void* context, char* buffer, int32_t buffer_size);

  // At most size - 1 bytes into `line`, stopping after a line feed, then a
  // zero byte. Gives the bytes delivered; 0 at the end of the data, and 0
  // for good once a raw read has failed.
  int32_t read_line(char* line, int32_t size);

  // The same bytes as read_line, but `text` is set to where they stand.
  // Deliberate shortcut: when the line, or the piece of size - 1 bytes,
  // lies whole in the raw data with no carriage return or Ctrl-Z in it, it
  // is handed out where it stands, with no copy and no zero byte after it,
  // valid up to the next read; any other line goes through read_line into
  // `line`. Either way the bytes and the count are those of read_line.
  int32_t read_line_in_place(char* line, int32_t size, const char*& text);

  // Deliberate shortcut for a caller that finds the line's end itself:
  // where the raw data holds the next line whole, with no carriage return
  // or Ctrl-Z among the bytes looked at, sets `text` to the next unread
  // byte and gives how many bytes from there hold the line, at most
  // size - 1: the line is the bytes up to and with the first line feed
  // among them, or all of them where none is (then there are size - 1,
  // read_line's piece). The line is not searched for: the buffer's last
  // line feed, found once per raw read, tells whether one lies ahead.
  // Gives 0 where the raw data does not hold the line so; read_line_in_place
  // then reads it. take_line(count) passes the line's `count` bytes.
  int32_t line_window(int32_t size, const char*& text) const {
    const int32_t limit = size - 1;
    int32_t window = filled_ - position_;
    bool holds_line = position_ <= last_line_feed_;
    if (window >= limit) {
      window = limit;
      holds_line = true;
    }
    if (!holds_line || window < 1 || position_ + window > next_carriage_return_ ||
        position_ + window > next_ctrl_z_) {
      return 0;
    }
    text = buffer_ + position_;
    return window;
  }
  void take_line(int32_t count) { position_ += count; }
  // Deliberate shortcut for a caller that takes many lines at once: sets
  // `text` to the next unread byte and gives how many raw bytes from there
  // on, up to and with the buffer's last line feed, hold no carriage return
  // or Ctrl-Z, so that their lines are the bytes as they stand (0 where
  // there are none). take_line passes what the caller took of them.
  int32_t plain_run(const char*& text) const {
    int32_t end = last_line_feed_ + 1;
    if (next_carriage_return_ < end) {
      end = next_carriage_return_;
    }
    if (next_ctrl_z_ < end) {
      end = next_ctrl_z_;
    }
    text = buffer_ + position_;
    return end > position_ ? end - position_ : 0;
  }

 private:
  // Where the raw data stands.
  enum class State : int8_t {
    Reading,  // more raw data may come
    AtEnd,    // end of file or Ctrl-Z: no more data
    Failed,   // a raw read failed
  };

  bool refill();
  // Offset of the last line feed in the raw data, or -1.
  int32_t find_last_line_feed() const;
  // Offset of the next `byte` in the raw data from `from` on, or filled_.
  int32_t find_in_buffer(int32_t from, char byte) const;

  RawRead raw_read_ = nullptr;
  void* context_ = nullptr;
  char* buffer_ = nullptr;
  int32_t buffer_size_ = 0;
  int32_t position_ = 0;              // next unread byte in buffer_
  int32_t filled_ = 0;                // bytes of buffer_ holding raw data
  int32_t next_carriage_return_ = 0;  // offset of the next CR in buffer_, or filled_
  int32_t next_ctrl_z_ = 0;           // offset of the next Ctrl-Z in buffer_, or filled_
  int32_t last_line_feed_ = -1;       // offset of the last line feed in buffer_, or -1
  State state_ = State::Reading;
};

// Text output to a raw byte sink.
class TextWriter {
 public:
  constexpr TextWriter() = default;
  // Ready to write, for a stream set up before the program runs.
  constexpr TextWriter(RawWrite raw_write, void* context, char8_t* buffer, int32_t buffer_size)
      : raw_write_(raw_write), context_(context), buffer_(buffer), buffer_size_(buffer_size) {}

  void start(RawWrite raw_write, void* context, char8_t* buffer, int32_t buffer_size);

  // One byte; a line feed goes out as carriage return plus line feed.
  void put_byte(char byte) {
    if (byte != '\n' && used_ < buffer_size_) {
      buffer_[used_++] = static_cast<char8_t>(byte);
      return;
    }
    put_slow(byte);
  }

  void put(const char* bytes, int32_t count);

  // The free part of the buffer, for a caller that puts bytes in itself,
  // already in text form: from here to free_end(). The buffer is written
  // out first where fewer than `at_least` bytes are free.
  char8_t* free_begin(int32_t at_least) {
    if (buffer_size_ - used_ < at_least) {
      flush();
    }
    return buffer_ + used_;
  }
  char8_t* free_end() const { return buffer_ + buffer_size_; }

  // The bytes that such a caller put in, from free_begin() up to
  // `filled_to`, are taken into the buffer.
  void take_filled(char8_t* filled_to) { used_ = static_cast<int32_t>(filled_to - buffer_); }

  void put_text(const char* text);

  // `format` with its one "%d" replaced by `value` in decimal; every other
  // byte of the format goes out as it is.
  void print(const char* format, uint64_t value);

  // The `digit_count` decimal digits of a number at `digits`, the `count`
  // bytes of `text`, which hold no line feed, and a line feed: what print
  // gives for the format "%d", the text and "\n", for a caller that keeps
  // the number in decimal. Deliberate shortcut for the findings, one for
  // nearly every tenth line of a C file: where the buffer has room for all
  // of it, it goes straight in, with no look for "%" or a line feed.
  void put_numbered_line(const char* digits, int32_t digit_count, const char* text, int32_t count);

  // Writes out the buffer. Gives 0 when every byte so far was written, -1
  // when any raw write has failed.
  int16_t flush();

 private:
  void put_raw(char byte);
  void put_slow(char byte);
  void put_decimal(uint64_t value);

  RawWrite raw_write_ = nullptr;
  void* context_ = nullptr;
  char8_t* buffer_ = nullptr;
  int32_t buffer_size_ = 0;
  int32_t used_ = 0;     // bytes of buffer_ waiting for the raw write
  bool failed_ = false;  // a raw write has failed; sticks
};

}  // namespace checker
