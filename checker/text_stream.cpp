// The DOS text-stream convention over raw byte reads and writes: see
// text_stream.h.
#include "text_stream.h"

#include <cstring>

#include "byte_group.h"

namespace checker {

namespace {

constexpr char carriage_return = 0x0D;  // dropped on input, put before every line feed on output
constexpr char line_feed = 0x0A;        // ends a line
constexpr char ctrl_z = 0x1A;           // end of the data in a DOS text file

// Longest decimal form of a uint64_t: twenty digits.
constexpr int32_t decimal_digits_size = 20;

}  // namespace

void TextReader::start(RawRead raw_read, void* context, char* buffer, int32_t buffer_size) {
  raw_read_ = raw_read;
  context_ = context;
  buffer_ = buffer;
  buffer_size_ = buffer_size;
  position_ = 0;
  filled_ = 0;
  last_line_feed_ = -1;
  state_ = State::Reading;
}

bool TextReader::refill() {
  if (state_ != State::Reading) {
    return false;
  }
  const int32_t got = raw_read_(context_, buffer_, buffer_size_);
  if (got > 0) {
    position_ = 0;
    filled_ = got;
    next_carriage_return_ = find_in_buffer(0, carriage_return);
    next_ctrl_z_ = find_in_buffer(0, ctrl_z);
    last_line_feed_ = find_last_line_feed();
    return true;
  }
  state_ = got == 0 ? State::AtEnd : State::Failed;
  last_line_feed_ = -1;
  return false;
}

int32_t TextReader::find_last_line_feed() const {
  // A buffer without a line feed (one long line) is looked through once
  // per raw read, forward, as fast as memchr goes; backward eight bytes at
  // a time it took a fifth of all the work done with such a file.
  if (std::memchr(buffer_, line_feed, static_cast<size_t>(filled_)) == nullptr) {
    return -1;
  }
  // Eight bytes at a time from the end, where the last line feed of text
  // is found within the first few.
  int32_t end = filled_;
  while (end >= group_size) {
    const ByteGroup feeds = bytes_matching(load_group(buffer_ + end - group_size), line_feed);
    if (feeds != 0) {
      return end - group_size + last_marked(feeds);
    }
    end -= group_size;
  }
  while (end > 0) {
    --end;
    if (buffer_[end] == line_feed) {
      return end;
    }
  }
  return -1;
}

int32_t TextReader::find_in_buffer(int32_t from, char byte) const {
  const void* found = std::memchr(buffer_ + from, byte, static_cast<size_t>(filled_ - from));
  return found == nullptr ? filled_
                          : static_cast<int32_t>(static_cast<const char*>(found) - buffer_);
}

int32_t TextReader::read_line(char* line, int32_t size) {
  if (size < 1) {
    return 0;
  }
  const int32_t limit = size - 1;
  int32_t delivered = 0;
  bool line_complete = false;
  while (!line_complete && delivered < limit) {
    if (position_ == filled_ && !refill()) {
      break;
    }
    // The raw bytes that may still belong to this line: up to the room
    // left and, where one comes first, through the next line feed.
    const char* window = buffer_ + position_;
    int32_t span = filled_ - position_;
    if (span > limit - delivered) {
      span = limit - delivered;
    }
    if (const void* found = std::memchr(window, line_feed, static_cast<size_t>(span))) {
      span = static_cast<int32_t>(static_cast<const char*>(found) - window) + 1;
    }
    if (position_ + span <= next_carriage_return_ && position_ + span <= next_ctrl_z_) {
      // Plain text, the usual case: the whole span at once.
      std::memcpy(line + delivered, window, static_cast<size_t>(span));
      delivered += span;
      position_ += span;
      line_complete = line[delivered - 1] == line_feed;
      continue;
    }
    // A carriage return or a Ctrl-Z in the span: byte by byte.
    for (int32_t index = 0; index < span; ++index) {
      const char byte = window[index];
      ++position_;
      if (byte == carriage_return) {
        continue;
      }
      if (byte == ctrl_z) {
        // Nothing after the Ctrl-Z is data; the raw file is not read on.
        state_ = State::AtEnd;
        position_ = 0;
        filled_ = 0;
        last_line_feed_ = -1;
        line_complete = true;
        break;
      }
      line[delivered++] = byte;
      if (byte == line_feed) {
        line_complete = true;
        break;
      }
    }
    if (position_ > next_carriage_return_) {
      next_carriage_return_ = find_in_buffer(position_, carriage_return);
    }
  }
  // A read error ends the data as the end of the file does; the bytes of
  // the line it broke off are not handed over.
  if (state_ == State::Failed) {
    delivered = 0;
  }
  line[delivered] = '\0';
  return delivered;
}

int32_t TextReader::read_line_in_place(char* line, int32_t size, const char*& text) {
  if (size > 1 && position_ != filled_) {
    const char* window = buffer_ + position_;
    const int32_t limit = size - 1;
    int32_t span = filled_ - position_;
    if (span > limit) {
      span = limit;
    }
    const void* found = std::memchr(window, line_feed, static_cast<size_t>(span));
    if (found != nullptr) {
      span = static_cast<int32_t>(static_cast<const char*>(found) - window) + 1;
    }
    // Complete without a further raw read: through its line feed, or
    // the full size - 1 bytes.
    const bool complete = found != nullptr || span == limit;
    if (complete && position_ + span <= next_carriage_return_ && position_ + span <= next_ctrl_z_) {
      position_ += span;
      text = window;
      return span;
    }
  }
  text = line;
  return read_line(line, size);
}

void TextWriter::start(RawWrite raw_write, void* context, char8_t* buffer, int32_t buffer_size) {
  raw_write_ = raw_write;
  context_ = context;
  buffer_ = buffer;
  buffer_size_ = buffer_size;
  used_ = 0;
  failed_ = false;
}

void TextWriter::put_raw(char byte) {
  if (used_ == buffer_size_) {
    flush();
  }
  buffer_[used_++] = static_cast<char8_t>(byte);
}

void TextWriter::put_slow(char byte) {
  if (byte == line_feed) {
    put_raw(carriage_return);
  }
  put_raw(byte);
}

void TextWriter::put(const char* bytes, int32_t count) {
  while (count > 0) {
    if (used_ == buffer_size_) {
      flush();
    }
    // The bytes up to the next line feed, as many as the buffer holds,
    // go in at once; the line feed itself takes the byte-wise way.
    int32_t piece = buffer_size_ - used_;
    if (piece > count) {
      piece = count;
    }
    const void* line_end = std::memchr(bytes, line_feed, static_cast<size_t>(piece));
    if (line_end != nullptr) {
      piece = static_cast<int32_t>(static_cast<const char*>(line_end) - bytes);
    }
    std::memcpy(buffer_ + used_, bytes, static_cast<size_t>(piece));
    used_ += piece;
    bytes += piece;
    count -= piece;
    if (line_end != nullptr) {
      put_slow(line_feed);
      ++bytes;
      --count;
    }
  }
}

void TextWriter::put_text(const char* text) { put(text, static_cast<int32_t>(std::strlen(text))); }

namespace {

// Divides `value` by ten in place and gives the remainder, in 32-bit steps
// only: a 64-bit division would need a runtime routine that a real-mode DOS
// build does not have. The high half is divided first; its remainder goes on
// in front of each 16-bit piece of the low half, which keeps every dividend
// below ten times 65536.
uint32_t divide_by_ten(uint64_t& value) {
  const auto high = static_cast<uint32_t>(value >> 32);
  const auto low = static_cast<uint32_t>(value);
  const uint32_t high_quotient = high / 10;
  uint32_t rest = high % 10;
  const uint32_t upper = (rest << 16) | (low >> 16);
  rest = upper % 10;
  const uint32_t lower = (rest << 16) | (low & 0xFFFFu);
  value = (static_cast<uint64_t>(high_quotient) << 32) | ((upper / 10) << 16) | (lower / 10);
  return lower % 10;
}

}  // namespace

void TextWriter::put_decimal(uint64_t value) {
  char digits[decimal_digits_size];
  int32_t count = 0;
  while (value > UINT32_MAX) {
    digits[count++] = static_cast<char>('0' + divide_by_ten(value));
  }
  // The rest, as nearly every total is, fits 32 bits: one division a digit.
  auto rest = static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  // Deliberate shortcut: where the buffer has room for all the digits,
  // put_byte would neither flush nor meet a line feed among them, so they
  // go straight in; the bytes and the writes out are the same.
  if (buffer_size_ - used_ >= count) {
    while (count > 0) {
      buffer_[used_++] = static_cast<char8_t>(digits[--count]);
    }
    return;
  }
  while (count > 0) {
    put_byte(digits[--count]);
  }
}

void TextWriter::print(const char* format, uint64_t value) {
  for (const char* percent = std::strchr(format, '%'); percent != nullptr;
       percent = std::strchr(percent + 1, '%')) {
    if (percent[1] == 'd') {
      if (percent != format) {
        put(format, static_cast<int32_t>(percent - format));
      }
      put_decimal(value);
      format = percent + 2;
      break;
    }
  }
  put_text(format);
}

void TextWriter::put_numbered_line(const char* digits, int32_t digit_count, const char* text,
                                   int32_t count) {
  if (buffer_size_ - used_ < digit_count + count + 2) {
    put(digits, digit_count);
    put(text, count);
    put_byte(line_feed);
    return;
  }
  std::memcpy(buffer_ + used_, digits, static_cast<size_t>(digit_count));
  used_ += digit_count;
  std::memcpy(buffer_ + used_, text, static_cast<size_t>(count));
  used_ += count;
  buffer_[used_++] = static_cast<char8_t>(carriage_return);
  buffer_[used_++] = static_cast<char8_t>(line_feed);
}

int16_t TextWriter::flush() {
  if (used_ > 0) {
    // After one failed write the stream is lost; later bytes are dropped.
    if (!failed_ && raw_write_(context_, reinterpret_cast<const char*>(buffer_), used_) != 0) {
      failed_ = true;
    }
    used_ = 0;
  }
  return failed_ ? -1 : 0;
}

}  // namespace checker
