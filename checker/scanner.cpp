// Line scanner of the comment checker: see scanner.h for what it finds and
// what it leaves out.
#include "scanner.h"

namespace checker {

namespace {

constexpr unsigned char line_feed = 0x0A;     // ends every line
constexpr unsigned char double_quote = 0x22;  // opens and closes a string literal
constexpr unsigned char single_quote = 0x27;  // before a double quote: a character constant
constexpr unsigned char colon = 0x3A;         // glued to an identifier: a label

constexpr int16_t inside_comment_off = 0;     // in_comment value outside a comment

// Length of a zero-terminated keyword; the table is short and fixed.
constexpr int32_t word_length(const char* word) {
    int32_t length = 0;
    while (word[length] != '\0') {
        ++length;
    }
    return length;
}

// A byte that may start one of the thirteen words; any other byte skips the
// table walk. Deliberate shortcut: the walk would find nothing for such a
// byte either, so the result is the same.
constexpr bool may_start_keyword(unsigned char byte) {
    switch (byte) {
    case 'b': case 'c': case 'd': case 'e': case 'f': case 'g':
    case 'i': case 'm': case 'r': case 's': case 'w':
        return true;
    default:
        return false;
    }
}

// The token inside a comment: its closer, the line's end, or a run of text.
// Nothing here touches prev_char.
TokenCode scan_in_comment(const char* position, const char* end, int32_t& length) {
    if (starts_with("*/", position, end) == 0) {
        length = 2;
        return TokenCode::CommentEnd;
    }
    if (position == end) {
        length = 0;
        return TokenCode::LineEnd;
    }
    if (static_cast<unsigned char>(*position) == line_feed) {
        length = 1;
        return TokenCode::LineEnd;
    }
    // The first byte always belongs to the text; the search for the end of
    // the run starts at the second.
    const char* run = position + 1;
    while (run != end && static_cast<unsigned char>(*run) != line_feed
           && starts_with("*/", run, end) != 0) {
        ++run;
    }
    length = static_cast<int32_t>(run - position);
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

const char* const keyword_table[keyword_count_in_table] = {
    "if", "else", "while", "for", "do", "continue", "break",
    "return", "goto", "case", "switch", "default", "main",
};

unsigned char prev_char = line_feed;

void reset_scanner_state() {
    prev_char = line_feed;
}

int16_t is_identifier_char(unsigned char byte) {
    const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    const bool digit = byte >= '0' && byte <= '9';
    return (letter || digit || byte == '_') ? 0 : -1;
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
    if (position == end) {
        return 0;
    }
    const auto first = static_cast<unsigned char>(*position);
    if (may_start_keyword(first)) {
        for (int16_t index = 0; index < keyword_count_in_table; ++index) {
            const char* word = keyword_table[index];
            if (starts_with(word, position, end) != 0) {
                continue;
            }
            // The word must not run on into a longer identifier; the end of
            // the delivered bytes ends the word like a line feed.
            const int32_t length = word_length(word);
            const char* after = position + length;
            if (after == end || is_identifier_char(static_cast<unsigned char>(*after)) != 0) {
                code = static_cast<TokenCode>(static_cast<int16_t>(TokenCode::FirstKeyword) + index);
                return length;
            }
        }
    }
    if (is_identifier_char(first) != 0) {
        return 0;
    }
    // A run of identifier characters (a leading digit counts) glued to a
    // colon is a label; the colon belongs to the token.
    for (const char* scan = position + 1; scan != end; ++scan) {
        const auto byte = static_cast<unsigned char>(*scan);
        if (byte == colon) {
            code = TokenCode::Label;
            return static_cast<int32_t>(scan - position) + 1;
        }
        if (byte == line_feed || is_identifier_char(byte) != 0) {
            return 0;
        }
    }
    return 0;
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
    if (first == line_feed) {
        length = 1;
        prev_char = line_feed;
        return TokenCode::LineEnd;
    }
    if (starts_with("/*", position, end) == 0) {
        length = 2;
        prev_char = '*';
        return TokenCode::CommentStart;
    }
    if (first == '{') {
        length = 1;
        prev_char = first;
        return TokenCode::BlockStart;
    }
    if (first == '}') {
        length = 1;
        prev_char = first;
        return TokenCode::BlockEnd;
    }
    if (first == double_quote && prev_char != single_quote) {
        return scan_string_literal(position, end, length);
    }
    if (is_identifier_char(prev_char) != 0) {
        TokenCode code = TokenCode::Other;
        const int32_t word = match_keyword_or_label(position, end, code);
        if (word > 0) {
            length = word;
            prev_char = static_cast<unsigned char>(position[word - 1]);
            return code;
        }
    }
    length = 1;
    prev_char = first;
    return TokenCode::Other;
}

} // namespace checker
