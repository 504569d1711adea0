// Line analysis and listing of the comment checker: see analysis.h for what
// it counts and writes.
#include "analysis.h"

#include <cstring>

#include "byte_group.h"
#include "platform.h"
#include "scanner.h"

namespace checker {

namespace {

constexpr char escape = 0x1B;            // starts an ESC/P printer command
constexpr char double_strike_on = 'G';   // ESC "G": double strike on
constexpr char double_strike_off = 'H';  // ESC "H": double strike off
constexpr char blank = 0x20;             // separator byte and comment-text padding
constexpr char tab = 0x09;        // part of the indentation, never stripped from comment text
constexpr char line_feed = 0x0A;  // ends every listing line

constexpr int32_t separator_length = 2;  // two blanks after each item
constexpr int32_t emphasis_length = 2;   // one ESC sequence

// The rebuilt line as it grows. Items are appended whole or not at all, and
// the last byte of the buffer stays free for the closing line feed, so the
// buffer can never be overrun whatever the line holds. Deliberate limit: once
// one item does not fit, the rest of the line's items are left out too, so
// the listing never shows a later item without an earlier one.
class ListingBuilder {
 public:
  explicit ListingBuilder(int16_t emphasis) : emphasis_(emphasis) {}

  // A brace, keyword or label: emphasised when asked, then two blanks.
  void append_marked(const char* text, int32_t length) {
    const int32_t marks = emphasis_ == 1 ? 2 * emphasis_length : 0;
    if (!reserve(marks + length + separator_length)) {
      return;
    }
    if (emphasis_ == 1) {
      put_emphasis(output_, emphasis_switch::on);
    }
    copy(text, length);
    if (emphasis_ == 1) {
      put_emphasis(output_, emphasis_switch::off);
    }
    separate();
  }

  // A comment text or a comment end: the bytes as they are, then two blanks.
  void append_plain(const char* text, int32_t length) {
    if (!reserve(length + separator_length)) {
      return;
    }
    copy(text, length);
    separate();
  }

  char* finish() {
    *output_ = line_feed;
    return listing_line;
  }

 private:
  bool reserve(int32_t item_length) {
    const int32_t room = (listing_line_size - 1) - static_cast<int32_t>(output_ - listing_line);
    if (full_ || item_length > room) {
      full_ = true;
      return false;
    }
    return true;
  }

  void copy(const char* text, int32_t length) {
    std::memcpy(output_, text, static_cast<size_t>(length));
    output_ += length;
  }

  void separate() {
    *output_++ = blank;
    *output_++ = blank;
  }

  int16_t emphasis_;
  char* output_ = listing_line;
  bool full_ = false;
};

// The first byte from `text` on that is neither blank nor tab, or `end`.
// Deliberate shortcut: the bytes are tested eight at a time as one group
// (see find_first in byte_group.h); the byte found is the same.
const char* skip_indentation(const char* text, const char* end) {
  return find_first(
      text, end,
      [](ByteGroup group) {
        return ~(bytes_matching(group, blank) | bytes_matching(group, tab)) & high_bits;
      },
      [](unsigned char byte) { return byte != blank && byte != tab; });
}

}  // namespace

int16_t in_comment = 0;

char listing_line[listing_line_size];

void reset_analysis_state() { in_comment = 0; }

void put_emphasis(char*& output, int16_t switch_value) {
  *output++ = escape;
  *output++ = switch_value == emphasis_switch::on ? double_strike_on : double_strike_off;
}

int16_t write_to_newline(int16_t handle, const char* position, int32_t count) {
  write_handle_to_newline(handle, position, count);
  return 0;
}

namespace {

// analyse_line, which also sets `line_end` to the end of the line's LineEnd
// token: after its line feed, or `end`.
char* rebuild_line(const char* position, const char* end, int16_t emphasis, LineCounts& counts,
                   const char*& line_end) {
  ListingBuilder listing(emphasis);
  int16_t code_only = 1;
  counts = LineCounts{};
  for (;;) {
    // Runs of one-byte Other tokens only count; they are taken in one
    // step with the token after them (see scan_past_others).
    int32_t others = 0;
    int32_t length = 0;
    const TokenCode code = scan_past_others(position, end, in_comment, others, length);
    counts.other_count += others;
    position += others;
    if (code == TokenCode::LineEnd) {
      line_end = position + length;
      break;
    }
    switch (code) {
      case TokenCode::CommentStart:
        code_only = 0;
        in_comment = 1;
        break;
      case TokenCode::CommentEnd:
        listing.append_plain(position, 0);
        in_comment = 0;
        break;
      case TokenCode::CommentText: {
        // Only blanks are stripped from the front; a tab stays.
        int32_t skipped = 0;
        while (skipped < length && position[skipped] == blank) {
          ++skipped;
        }
        listing.append_plain(position + skipped, length - skipped);
        ++counts.comment_count;
        code_only = 0;
        break;
      }
      case TokenCode::BlockStart:
        listing.append_marked(position, length);
        ++counts.block_start_count;
        code_only = 0;
        break;
      case TokenCode::BlockEnd:
        listing.append_marked(position, length);
        code_only = 0;
        break;
      case TokenCode::Other:
        ++counts.other_count;
        break;
      default:
        if (is_keyword_or_label(code)) {
          listing.append_marked(position, length);
          ++counts.keyword_count;
          code_only = 0;
        }
        break;
    }
    position += length;
  }
  if (code_only == 1 && counts.other_count != 0) {
    return nullptr;
  }
  return listing.finish();
}

}  // namespace

char* analyse_line(const char* position, const char* end, int16_t emphasis, LineCounts& counts) {
  const char* line_end = nullptr;
  return rebuild_line(position, end, emphasis, counts, line_end);
}

int16_t list_line(const char* line, int32_t length, int16_t emphasis, LineCounts& counts) {
  const char* end = line + length;
  const char* text = skip_indentation(line, end);
  char* listing = analyse_line(text, end, emphasis, counts);
  if (listing == nullptr) {
    return -1;
  }
  write_to_newline(standard_output_handle, line, static_cast<int32_t>(text - line));
  write_to_newline(standard_output_handle, listing, listing_line_size);
  return 0;
}

int32_t list_line_in_window(const char* window, int32_t size, int16_t emphasis,
                            LineCounts& counts) {
  const char* end = window + size;
  const char* text = skip_indentation(window, end);
  const char* line_end = end;
  const char* listing = rebuild_line(text, end, emphasis, counts, line_end);
  if (listing != nullptr) {
    write_to_newline(standard_output_handle, window, static_cast<int32_t>(text - window));
    write_to_newline(standard_output_handle, listing, listing_line_size);
  }
  return static_cast<int32_t>(line_end - window);
}

}  // namespace checker
