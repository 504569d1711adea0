// Line scanner of the comment checker: cuts one line of C text into tokens,
// one token per call. It finds comment openers and closers, the text inside a
// comment, braces, thirteen keywords and labels, and steps over string
// literals whole so that nothing inside them is seen.
//
// Left out on purpose: it is no parser. Preprocessor lines, character
// constants (beyond one rule for the double quote), escape sequences, numbers
// and nesting are unknown to it, and it never sees more than one line.
//
// A line is the bytes from `position` up to `end`, the end of the bytes the
// line reader delivered. A line feed ends the line; where the delivered bytes
// stop without one (last line of a file without a line feed, the pieces of an
// over-long line), their end acts as the line's end. Nothing at or past `end`
// is ever read, so a zero byte inside a line is data like any other byte.
#pragma once

#include <cstdint>

namespace checker {

// What scan_token found. Codes 5 to 9 and 12 to 19 never occur.
enum class TokenCode : int16_t {
  LineEnd = 0,        // the line feed, or the end of the delivered bytes
  Other = 1,          // one byte of program text, or one whole string literal
  CommentStart = 2,   // "/*" outside a comment
  CommentText = 3,    // a run of bytes inside a comment
  CommentEnd = 4,     // "*/" inside a comment
  BlockStart = 10,    // "{" outside a comment
  BlockEnd = 11,      // "}" outside a comment
  FirstKeyword = 20,  // "if"; the word at index i of keyword_table has code 20 + i
  Label = 32,         // an identifier glued to a colon, and also the word "main"
};

// Number of words in keyword_table; "main" is the last of them.
constexpr int16_t keyword_count_in_table = 13;

// The keywords in table order; a word's code is 20 plus its index.
inline constexpr const char* keyword_table[keyword_count_in_table] = {
    "if",     "else", "while", "for",    "do",      "continue", "break",
    "return", "goto", "case",  "switch", "default", "main",
};

// The number of letters of `word`, a word of keyword_table.
constexpr int32_t keyword_length(const char* word) {
  int32_t length = 0;
  while (word[length] != '\0') {
    ++length;
  }
  return length;
}

// True for the codes 20 to 32, which the analysis treats alike.
constexpr bool is_keyword_or_label(TokenCode code) {
  return code >= TokenCode::FirstKeyword && code <= TokenCode::Label;
}

// Last byte of the most recent token found outside a comment; line feed at
// program start and after a string literal left open at its line's end. It
// carries over from line to line for the whole run.
extern unsigned char prev_char;

// Puts prev_char back to its value at program start. Only the test and fuzz
// harnesses call this; a program run never resets it.
void reset_scanner_state();

// 0 for an identifier character (ASCII letter, digit, underscore), -1 for any
// other byte, bytes 0x80 to 0xFF included.
int16_t is_identifier_char(unsigned char byte);

// 0 when every byte of the zero-terminated pattern equals the text's byte at
// the same place, -1 at the first difference or when the text, which ends at
// text_end, ends first. An empty pattern gives 0.
int16_t starts_with(const char* pattern, const char* text, const char* text_end);

// The same test on a zero-terminated text (a command-line argument): no
// pattern holds a zero byte, so the text's terminator ends the comparison.
int16_t starts_with(const char* pattern, const char* text);

// A keyword of keyword_table or a label at `position`, whose previous
// character is no identifier character. Gives the token's length and writes
// its code, or gives 0 and leaves `code` alone.
int32_t match_keyword_or_label(const char* position, const char* end, TokenCode& code);

// The index in keyword_table of the word of `length` bytes (at least one)
// at `position`, or -1 when it is none of them. Only the bytes of the word
// are read.
int16_t keyword_index(const char* position, int32_t length);

// The token at `position`. `in_comment` is 0 outside a comment and non-zero
// inside one; the caller sets and clears it after CommentStart and
// CommentEnd. Writes the token's length, at least 1, except for the LineEnd
// at the end of delivered bytes that lack a line feed, which has length 0.
TokenCode scan_token(const char* position, const char* end, int16_t in_comment, int32_t& length);

// The first token from `position` on that is no one-byte Other token of
// program text (a string literal is a token of its own here, even a lone
// double quote at the end of the bytes): sets `others` to the number of
// one-byte Other tokens before it and gives that token and its length, with
// prev_char left as `others` calls of scan_token and one more would leave
// it. Inside a comment `others` is 0. Deliberate shortcut for the analysis: most bytes of C text
// are such tokens, and taking a run of them in one step saves a call and a
// dispatch on the token code for each byte, and looking at the token that
// ends the run twice.
TokenCode scan_past_others(const char* position, const char* end, int16_t in_comment,
                           int32_t& others, int32_t& length);

}  // namespace checker
