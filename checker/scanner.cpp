// Line scanner of the comment checker: see scanner.h for what it finds and
// what it leaves out.
#include "scanner.h"

#include <array>
#include <cstring>

#include "byte_group.h"

namespace checker {

namespace {

constexpr unsigned char line_feed = 0x0A;     // ends every line
constexpr unsigned char double_quote = 0x22;  // opens and closes a string literal
constexpr unsigned char single_quote = 0x27;  // before a double quote: a character constant
constexpr unsigned char colon = 0x3A;         // glued to an identifier: a label

constexpr int16_t inside_comment_off = 0;  // in_comment value outside a comment
constexpr int16_t no_keyword = -1;         // no word of keyword_table

constexpr bool is_identifier_byte(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '_';
}

// What a byte can be outside a comment, looked up once per byte.
enum class ByteClass : uint8_t {
  Plain,       // always an Other of its own: starts no keyword, label or rule token
  Identifier,  // letter, digit or underscore
  Rule,        // line feed, "/" of "/*", a brace, a double quote: claimed by a rule
};

constexpr std::array<ByteClass, 256> byte_classes = [] {
  std::array<ByteClass, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[byte] = is_identifier_byte(static_cast<unsigned char>(byte)) ? ByteClass::Identifier
                                                                       : ByteClass::Plain;
  }
  table[line_feed] = ByteClass::Rule;
  table['/'] = ByteClass::Rule;
  table['{'] = ByteClass::Rule;
  table['}'] = ByteClass::Rule;
  table[double_quote] = ByteClass::Rule;
  return table;
}();

constexpr bool is_identifier(unsigned char byte) {
  return byte_classes[byte] == ByteClass::Identifier;
}

// The word of keyword_table for each pair of initial and length, or
// no_keyword: no two words share both, so a pair names at most one. One bit
// per length for each initial tells first whether the pair names a word at
// all, which rules out most identifiers with one small table; the word's
// second letter, checked next, rules out nearly every other one before any
// comparison. Lengths from 16 up are looked up as length 0, which no word
// has.
constexpr int32_t length_slots = 16;

struct KeywordIndex {
  std::array<uint16_t, 256>
      lengths_by_initial{};  // bit n set: a word of this initial has n letters
  std::array<int16_t, 256 * length_slots> word_by_initial_and_length{};
  std::array<unsigned char, length_slots> second_letter{};  // by word index; the rest stay 0
  std::array<int32_t, keyword_count_in_table> length{};
};

constexpr KeywordIndex keyword_index = [] {
  KeywordIndex index{};
  index.word_by_initial_and_length.fill(no_keyword);
  for (int16_t word = 0; word < keyword_count_in_table; ++word) {
    const auto initial = static_cast<unsigned char>(keyword_table[word][0]);
    index.length[word] = keyword_length(keyword_table[word]);
    index.word_by_initial_and_length[initial * length_slots + index.length[word]] = word;
    index.lengths_by_initial[initial] |= static_cast<uint16_t>(1U << index.length[word]);
    index.second_letter[word] = static_cast<unsigned char>(keyword_table[word][1]);
  }
  return index;
}();

constexpr bool each_keyword_has_own_slot() {
  for (int16_t word = 0; word < keyword_count_in_table; ++word) {
    const auto initial = static_cast<unsigned char>(keyword_table[word][0]);
    if (keyword_index.word_by_initial_and_length[initial * length_slots +
                                                 keyword_index.length[word]] != word) {
      return false;
    }
  }
  return true;
}
static_assert(each_keyword_has_own_slot(), "two keywords share initial and length");

constexpr bool each_keyword_has_two_letters() {
  for (int16_t word = 0; word < keyword_count_in_table; ++word) {
    if (keyword_index.length[word] < 2 || keyword_index.length[word] >= length_slots) {
      return false;
    }
  }
  return true;
}
static_assert(each_keyword_has_two_letters(),
              "a keyword has fewer than two letters or too many for a slot");

// High bit of each identifier character of `group`: a letter (a blank's
// bit set folds upper into lower case), a digit or an underscore, and never
// a byte from 0x80 up.
constexpr ByteGroup identifier_bytes(ByteGroup group) {
  const ByteGroup seven_bit = group & low_seven_bits;
  const ByteGroup letters = bytes_between(seven_bit | each_byte(0x20), 'a', 'z');
  const ByteGroup digits = bytes_between(seven_bit, '0', '9');
  return (letters | digits | bytes_equal(seven_bit, '_')) & ~group & high_bits;
}

// The group test gives for every byte, at every place in a group and
// whatever stands beside it, what byte_classes gives.
constexpr bool groups_agree_with_byte_classes() {
  constexpr unsigned char neighbours[] = {0x00, 'a', 0x7F, 0xFF};
  return group_test_agrees(
      [](ByteGroup group) { return identifier_bytes(group); },
      [](unsigned char byte) { return byte_classes[byte] == ByteClass::Identifier; }, neighbours);
}
static_assert(groups_agree_with_byte_classes(), "group test differs from byte_classes");

// The first byte from `scan` on that is no identifier character, or `end`.
// Deliberate shortcut: the end of an identifier is where a byte-by-byte loop
// mispredicts its branch, so the bytes are tested eight at a time as one
// group (see find_first in byte_group.h); the byte found is the same.
inline const char* skip_identifier(const char* scan, const char* end) {
  return find_first(
      scan, end, [](ByteGroup group) { return ~identifier_bytes(group) & high_bits; },
      [](unsigned char byte) { return !is_identifier(byte); });
}

// The index in keyword_table of the identifier of `length` bytes (at least
// one) at `position`, or no_keyword.
//
// A word of keyword_table matches where the text begins with it and no
// identifier character follows it; as the word is made of identifier
// characters itself, that is exactly where the whole identifier there is the
// word. So the identifier is measured once and compared only with the one
// word of its initial and length: the same match as the walk over the whole
// table in order, in one pass over the bytes.
inline int16_t keyword_at(const char* position, int32_t length) {
  const auto initial = static_cast<unsigned char>(position[0]);
  const int32_t slot_length = length < length_slots ? length : 0;
  if (((keyword_index.lengths_by_initial[initial] >> slot_length) & 1U) == 0) {
    return no_keyword;
  }
  // A word has this initial and length; as every word has two letters at
  // least, so has the identifier.
  const int16_t word =
      keyword_index.word_by_initial_and_length[initial * length_slots + slot_length];
  if (static_cast<unsigned char>(position[1]) != keyword_index.second_letter[word]) {
    return no_keyword;
  }
  return std::memcmp(keyword_table[word], position, static_cast<size_t>(length)) == 0 ? word
                                                                                      : no_keyword;
}

// What starts at a place outside a comment: a run of one-byte Other tokens,
// one after another (possibly none), and the token after it, which is of
// one of the two other kinds the scanner tells apart first.
enum class StartKind : uint8_t {
  Word,       // a keyword or a label of `length` bytes, its code in `code`
  Structure,  // the end, a line feed, a comment opener, a brace or a string literal
};

struct TokenStart {
  int32_t others;  // one-byte Other tokens before the token
  StartKind kind;  // what the token after them is
  int32_t length;  // a Word's length
  TokenCode code;  // a Word's code
};

// The one home of the rule of what an Other token is: what starts at
// `position`, where `before` is the previous character. A plain byte is an
// Other whatever stands before it. A word that is no keyword or label counts
// whole as Others, as each of its bytes is an Other of its own; so does the
// rest of a word that began before `position`, as no keyword or label starts
// inside a word. Of the bytes that structure the text, a slash that opens no
// comment and a double quote right after a single quote (a character
// constant, not a string literal) are Others.
//
// Deliberate shortcut: the run of Others is walked in one loop, runs of
// plain bytes and words taking turns, so that after a word only the plain
// and structure bytes are told apart and after plain bytes only words and
// structure bytes. Inside the loop the byte before a word is never an
// identifier character, so only the rest of a word begun before `position`
// needs the previous character looked at, and the quote rule. The tokens
// found are the same as one at a time.
inline TokenStart token_start(const char* position, const char* end, unsigned char before) {
  const char* scan = position;
  if (is_identifier(before) && scan != end && is_identifier(static_cast<unsigned char>(*scan))) {
    scan = skip_identifier(scan + 1, end);
  }
  while (scan != end) {
    auto byte = static_cast<unsigned char>(*scan);
    ByteClass kind = byte_classes[byte];
    if (kind == ByteClass::Plain) {
      do {
        ++scan;
      } while (scan != end && byte_classes[static_cast<unsigned char>(*scan)] == ByteClass::Plain);
      if (scan == end) {
        break;
      }
      byte = static_cast<unsigned char>(*scan);
      kind = byte_classes[byte];
    }
    if (kind == ByteClass::Identifier) {
      const auto others = static_cast<int32_t>(scan - position);
      const char* word_end = skip_identifier(scan + 1, end);
      const auto word_length = static_cast<int32_t>(word_end - scan);
      const int16_t word = keyword_at(scan, word_length);
      if (word != no_keyword) {
        return TokenStart{
            others, StartKind::Word, word_length,
            static_cast<TokenCode>(static_cast<int16_t>(TokenCode::FirstKeyword) + word)};
      }
      // An identifier (a leading digit counts) glued to a colon is a
      // label; the colon belongs to the token.
      if (word_end != end && static_cast<unsigned char>(*word_end) == colon) {
        return TokenStart{others, StartKind::Word, word_length + 1, TokenCode::Label};
      }
      scan = word_end;
      continue;
    }
    const unsigned char previous = scan != position ? static_cast<unsigned char>(scan[-1]) : before;
    const bool slash_alone = byte == '/' && (scan + 1 == end || scan[1] != '*');
    const bool quote_in_character_constant = byte == double_quote && previous == single_quote;
    if (!slash_alone && !quote_in_character_constant) {
      break;
    }
    ++scan;
  }
  return TokenStart{static_cast<int32_t>(scan - position), StartKind::Structure, 0,
                    TokenCode::LineEnd};
}

// The token inside a comment: its closer, the line's end, or a run of text.
// Nothing here touches prev_char.
TokenCode scan_in_comment(const char* position, const char* end, int32_t& length) {
  if (position == end) {
    length = 0;
    return TokenCode::LineEnd;
  }
  if (*position == '*' && position + 1 != end && position[1] == '/') {
    length = 2;
    return TokenCode::CommentEnd;
  }
  if (static_cast<unsigned char>(*position) == line_feed) {
    length = 1;
    return TokenCode::LineEnd;
  }
  // The first byte always belongs to the text; the look for the end of
  // the run starts at the second. The run ends at the first closer or line
  // feed, whichever comes first; each star or line feed is found in one
  // pass, eight bytes at a time (see find_first in byte_group.h), so that
  // nothing past the line feed is looked at.
  const char* scan = position + 1;
  for (;;) {
    scan = find_first(
        scan, end,
        [](ByteGroup group) {
          return bytes_matching(group, '*') | bytes_matching(group, line_feed);
        },
        [](unsigned char byte) { return byte == '*' || byte == line_feed; });
    if (scan == end || *scan == line_feed || (scan + 1 != end && scan[1] == '/')) {
      break;
    }
    ++scan;
  }
  length = static_cast<int32_t>(scan - position);
  return TokenCode::CommentText;
}

// A string literal from its opening quote: through the next double quote, or
// up to the line's end when the literal is not closed on its line. A
// backslash escapes nothing.
TokenCode scan_string_literal(const char* position, const char* end, int32_t& length) {
  const char* scan = position + 1;
  while (scan != end && static_cast<unsigned char>(*scan) != double_quote &&
         static_cast<unsigned char>(*scan) != line_feed) {
    ++scan;
  }
  if (scan != end && static_cast<unsigned char>(*scan) == double_quote) {
    length = static_cast<int32_t>(scan - position) + 1;
    prev_char = double_quote;
  } else {
    // Left open: the next line starts outside any literal.
    length = static_cast<int32_t>(scan - position);
    prev_char = line_feed;
  }
  return TokenCode::Other;
}

// The run of one-byte Other tokens from `position` on, outside a comment:
// gives where it ends, sets prev_char to its last byte (left alone for an
// empty run) and `stop` to what starts there.
inline const char* skip_others(const char* position, const char* end, TokenStart& stop) {
  stop = token_start(position, end, prev_char);
  const char* scan = position + stop.others;
  if (stop.others != 0) {
    prev_char = static_cast<unsigned char>(scan[-1]);
  }
  return scan;
}

// The token outside a comment at `position`, of which token_start found
// `start` there, past its Others: its code and length, with prev_char set
// after it.
inline TokenCode take_token(const char* position, const char* end, const TokenStart& start,
                            int32_t& length) {
  if (start.kind == StartKind::Word) {
    length = start.length;
    prev_char = static_cast<unsigned char>(position[length - 1]);
    return start.code;
  }
  if (position == end) {
    length = 0;
    prev_char = line_feed;
    return TokenCode::LineEnd;
  }
  const auto first = static_cast<unsigned char>(*position);
  if (first == line_feed) {
    length = 1;
    prev_char = line_feed;
    return TokenCode::LineEnd;
  }
  if (first == '/') {
    length = 2;
    prev_char = '*';
    return TokenCode::CommentStart;
  }
  if (first == '{' || first == '}') {
    length = 1;
    prev_char = first;
    return first == '{' ? TokenCode::BlockStart : TokenCode::BlockEnd;
  }
  return scan_string_literal(position, end, length);
}

}  // namespace

unsigned char prev_char = line_feed;

void reset_scanner_state() { prev_char = line_feed; }

int16_t is_identifier_char(unsigned char byte) { return is_identifier(byte) ? 0 : -1; }

int16_t starts_with(const char* pattern, const char* text, const char* text_end) {
  for (; *pattern != '\0'; ++pattern, ++text) {
    if (text == text_end || *text != *pattern) {
      return -1;
    }
  }
  return 0;
}

int16_t starts_with(const char* pattern, const char* text) {
  for (; *pattern != '\0'; ++pattern, ++text) {
    if (*text != *pattern) {
      return -1;
    }
  }
  return 0;
}

int16_t keyword_index(const char* position, int32_t length) { return keyword_at(position, length); }

int32_t match_keyword_or_label(const char* position, const char* end, TokenCode& code) {
  // The previous character is no identifier character: a line feed stands
  // for it.
  const TokenStart start = token_start(position, end, line_feed);
  if (start.others != 0 || start.kind != StartKind::Word) {
    return 0;
  }
  code = start.code;
  return start.length;
}

TokenCode scan_token(const char* position, const char* end, int16_t in_comment, int32_t& length) {
  if (in_comment != inside_comment_off) {
    return scan_in_comment(position, end, length);
  }
  const TokenStart start = token_start(position, end, prev_char);
  if (start.others != 0) {
    length = 1;
    prev_char = static_cast<unsigned char>(*position);
    return TokenCode::Other;
  }
  return take_token(position, end, start, length);
}

TokenCode scan_past_others(const char* position, const char* end, int16_t in_comment,
                           int32_t& others, int32_t& length) {
  if (in_comment != inside_comment_off) {
    others = 0;
    return scan_in_comment(position, end, length);
  }
  TokenStart stop{};
  const char* token = skip_others(position, end, stop);
  others = static_cast<int32_t>(token - position);
  return take_token(token, end, stop, length);
}

}  // namespace checker
