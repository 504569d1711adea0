// Line analysis and listing of the comment checker. Walks one line token by
// token with the scanner, counts the tokens the findings rest on, and
// rebuilds the line into its listing line: the indentation, then only the
// braces, keywords, labels and comment texts, each followed by two blanks.
// With emphasis, braces, keywords and labels stand between the ESC/P
// double-strike commands ESC "G" (on) and ESC "H" (off), so that the listing
// can go straight to a printer. It owns the comment state, which carries
// from line to line.
//
// Left out: comment delimiters, string literals, identifiers and operators
// never reach the listing. A rebuilt line is kept within its 200-byte
// buffer (see analyse_line).
#pragma once

#include <cstdint>

namespace checker {

// The per-line counts that the driver judges.
struct LineCounts {
  int32_t keyword_count = 0;      // Keyword and Label tokens (codes 20 to 32)
  int32_t comment_count = 0;      // CommentText tokens
  int32_t other_count = 0;        // Other tokens: program text bytes, whole string literals
  int32_t block_start_count = 0;  // BlockStart tokens
};

// Size of the buffer that holds one rebuilt listing line.
constexpr int32_t listing_line_size = 200;

// Emphasis switch values for put_emphasis.
namespace emphasis_switch {
constexpr int16_t on = 1;   // ESC "G": double strike on
constexpr int16_t off = 0;  // ESC "H": double strike off
}  // namespace emphasis_switch

// Comment state: 0 outside a comment, 1 inside. Set at CommentStart, cleared
// at CommentEnd, never reset between lines.
extern int16_t in_comment;

// The rebuilt line, ended by a line feed and no zero byte; reused per line.
extern char listing_line[listing_line_size];

// Puts in_comment back to its value at program start. Only the test and fuzz
// harnesses call this; a program run never resets it.
void reset_analysis_state();

// Appends ESC "G" when `switch_value` is 1, else ESC "H", and moves `output`
// on by two.
void put_emphasis(char*& output, int16_t switch_value);

// Writes bytes from `position` to `handle`, one at a time, and stops after a
// line feed or after `count` bytes, whichever comes first. Returns 0; write
// errors are not looked at.
int16_t write_to_newline(int16_t handle, const char* position, int32_t count);

// Rebuilds the line from `position` (after its indentation) to `end` into
// listing_line and sets the four counts. Returns listing_line, or a null
// pointer when the line holds program text alone and gives no listing line.
// An item (a token's listing text with its two blanks) that would no longer
// fit before the closing line feed is left out, and so is every item after
// it on that line; the counts still count every token.
char* analyse_line(const char* position, const char* end, int16_t emphasis, LineCounts& counts);

// Analyses one line as read, `length` bytes with its indentation and, where
// it has one, its line feed, and writes its indentation and listing line to
// standard output. Returns 0 when a listing line was written and -1 when the
// line gave none; then nothing at all is written.
int16_t list_line(const char* line, int32_t length, int16_t emphasis, LineCounts& counts);

// The same for the line that starts `window`: the bytes up to and with the
// first line feed among its `size` bytes, or all of them where none is.
// Gives the line's length. Deliberate shortcut: the line's end is where the
// scanner meets it, so the line is not measured first.
int32_t list_line_in_window(const char* window, int32_t size, int16_t emphasis, LineCounts& counts);

}  // namespace checker
