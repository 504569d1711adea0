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

constexpr int16_t inside_comment_off = 0;     // in_comment value outside a comment
constexpr int16_t no_keyword = -1;            // no word of keyword_table

constexpr bool is_identifier_byte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
           || byte == '_';
}

// What a byte can be outside a comment, looked up once per byte.
enum class ByteClass : uint8_t {
    Plain,      // always an Other of its own: starts no keyword, label or rule token
    Identifier, // letter, digit or underscore
    Rule,       // line feed, "/" of "/*", a brace, a double quote: claimed by a rule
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

constexpr int32_t word_length(const char* word) {
    int32_t length = 0;
    while (word[length] != '\0') {
        ++length;
    }
    return length;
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
    std::array<uint16_t, 256> lengths_by_initial{}; // bit n set: a word of this initial has n letters
    std::array<int16_t, 256 * length_slots> word_by_initial_and_length{};
    std::array<unsigned char, length_slots> second_letter{}; // by word index; the rest stay 0
    std::array<int32_t, keyword_count_in_table> length{};
};

constexpr KeywordIndex keyword_index = [] {
    KeywordIndex index{};
    index.word_by_initial_and_length.fill(no_keyword);
    for (int16_t word = 0; word < keyword_count_in_table; ++word) {
        const auto initial = static_cast<unsigned char>(keyword_table[word][0]);
        index.length[word] = word_length(keyword_table[word]);
        index.word_by_initial_and_length[initial * length_slots + index.length[word]] = word;
        index.lengths_by_initial[initial] |= static_cast<uint16_t>(1U << index.length[word]);
        index.second_letter[word] = static_cast<unsigned char>(keyword_table[word][1]);
    }
    return index;
}();

constexpr bool each_keyword_has_own_slot() {
    for (int16_t word = 0; word < keyword_count_in_table; ++word) {
        const auto initial = static_cast<unsigned char>(keyword_table[word][0]);
        if (keyword_index.word_by_initial_and_length[initial * length_slots + keyword_index.length[word]] != word) {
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
static_assert(each_keyword_has_two_letters(), "a keyword has fewer than two letters or too many for a slot");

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
    return group_test_agrees([](ByteGroup group) { return identifier_bytes(group); },
                             [](unsigned char byte) { return byte_classes[byte] == ByteClass::Identifier; },
                             neighbours);
}
static_assert(groups_agree_with_byte_classes(), "group test differs from byte_classes");

// The first byte from `scan` on that is no identifier character, or `end`.
// Deliberate shortcut: the end of an identifier is where a byte-by-byte loop
// mispredicts its branch, so while eight bytes are left they are tested as
// one group (see byte_group.h); the byte found is the same.
inline const char* skip_identifier(const char* scan, const char* end) {
    while (end - scan >= group_size) {
        const ByteGroup others = ~identifier_bytes(load_group(scan)) & high_bits;
        if (others != 0) {
            return scan + first_marked(others);
        }
        scan += group_size;
    }
    while (scan != end && is_identifier(static_cast<unsigned char>(*scan))) {
        ++scan;
    }
    return scan;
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
    const int16_t word = keyword_index.word_by_initial_and_length[initial * length_slots + slot_length];
    if (static_cast<unsigned char>(position[1]) != keyword_index.second_letter[word]) {
        return no_keyword;
    }
    return std::memcmp(keyword_table[word], position, static_cast<size_t>(length)) == 0 ? word : no_keyword;
}

// What a token outside a comment starts with, in the three kinds the
// scanner tells apart first.
enum class StartKind : uint8_t {
    Others,    // `length` one-byte Other tokens, one after another
    Word,      // a keyword or a label of `length` bytes, its code in `code`
    Structure, // the end, a line feed, a comment opener, a brace or a string literal
};

struct TokenStart {
    StartKind kind;
    int32_t length;
    TokenCode code;
};

// The one home of the rule of what an Other token is: what starts at
// `position`, where `before` is the previous character. A word that is no
// keyword or label counts whole as Others, as each of its bytes is an Other
// of its own; so does the rest of a word that began before `position`, as no
// keyword or label starts inside a word. Of the bytes that structure the
// text, a slash that opens no comment and a double quote right after a
// single quote (a character constant, not a string literal) are Others.
inline TokenStart token_start(const char* position, const char* end, unsigned char before) {
    if (position == end) {
        return TokenStart{StartKind::Structure, 0, TokenCode::LineEnd};
    }
    const auto byte = static_cast<unsigned char>(*position);
    const ByteClass kind = byte_classes[byte];
    if (kind == ByteClass::Plain) [[likely]] {
        return TokenStart{StartKind::Others, 1, TokenCode::Other};
    }
    if (kind == ByteClass::Identifier) {
        const char* word_end = skip_identifier(position + 1, end);
        const auto word_length = static_cast<int32_t>(word_end - position);
        if (!is_identifier(before)) {
            const int16_t word = keyword_at(position, word_length);
            if (word != no_keyword) {
                return TokenStart{StartKind::Word, word_length,
                                  static_cast<TokenCode>(static_cast<int16_t>(TokenCode::FirstKeyword) + word)};
            }
            // An identifier (a leading digit counts) glued to a colon is a
            // label; the colon belongs to the token.
            if (word_end != end && static_cast<unsigned char>(*word_end) == colon) {
                return TokenStart{StartKind::Word, word_length + 1, TokenCode::Label};
            }
        }
        return TokenStart{StartKind::Others, word_length, TokenCode::Other};
    }
    const bool slash_alone = byte == '/' && (position + 1 == end || position[1] != '*');
    const bool quote_in_character_constant = byte == double_quote && before == single_quote;
    if (slash_alone || quote_in_character_constant) {
        return TokenStart{StartKind::Others, 1, TokenCode::Other};
    }
    return TokenStart{StartKind::Structure, 0, TokenCode::LineEnd};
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
    // feed, whichever comes first.
    const char* star_from = position + 1;
    const char* closer = end;
    while (star_from != end) {
        const auto* star =
            static_cast<const char*>(std::memchr(star_from, '*', static_cast<size_t>(end - star_from)));
        if (star == nullptr) {
            break;
        }
        if (star + 1 != end && star[1] == '/') {
            closer = star;
            break;
        }
        star_from = star + 1;
    }
    const char* after_first = position + 1;
    const auto* feed = static_cast<const char*>(
        std::memchr(after_first, line_feed, static_cast<size_t>(closer - after_first)));
    const char* run_end = feed != nullptr ? feed : closer;
    length = static_cast<int32_t>(run_end - position);
    return TokenCode::CommentText;
}

// A string literal from its opening quote: through the next double quote, or
// up to the line's end when the literal is not closed on its line. A
// backslash escapes nothing.
TokenCode scan_string_literal(const char* position, const char* end, int32_t& length) {
    const char* scan = position + 1;
    while (scan != end && static_cast<unsigned char>(*scan) != double_quote
           && static_cast<unsigned char>(*scan) != line_feed) {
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

} // namespace

unsigned char prev_char = line_feed;

void reset_scanner_state() {
    prev_char = line_feed;
}

int16_t is_identifier_char(unsigned char byte) {
    return is_identifier(byte) ? 0 : -1;
}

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

int32_t match_keyword_or_label(const char* position, const char* end, TokenCode& code) {
    // The previous character is no identifier character: a line feed stands
    // for it.
    const TokenStart start = token_start(position, end, line_feed);
    if (start.kind != StartKind::Word) {
        return 0;
    }
    code = start.code;
    return start.length;
}

int32_t scan_other_run(const char* position, const char* end, int16_t in_comment) {
    if (in_comment != inside_comment_off) {
        return 0;
    }
    const char* scan = position;
    unsigned char last = prev_char;
    for (TokenStart start = token_start(scan, end, last); start.kind == StartKind::Others;
         start = token_start(scan, end, last)) {
        scan += start.length;
        last = static_cast<unsigned char>(scan[-1]);
    }
    prev_char = last;
    return static_cast<int32_t>(scan - position);
}

TokenCode scan_token(const char* position, const char* end, int16_t in_comment, int32_t& length) {
    if (in_comment != inside_comment_off) {
        return scan_in_comment(position, end, length);
    }
    if (position == end) {
        length = 0;
        prev_char = line_feed;
        return TokenCode::LineEnd;
    }
    const auto first = static_cast<unsigned char>(*position);
    const TokenStart start = token_start(position, end, prev_char);
    if (start.kind == StartKind::Others) {
        length = 1;
        prev_char = first;
        return TokenCode::Other;
    }
    if (start.kind == StartKind::Word) {
        length = start.length;
        prev_char = static_cast<unsigned char>(position[length - 1]);
        return start.code;
    }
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

} // namespace checker
