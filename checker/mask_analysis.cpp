// The line analysis over bit masks: see mask_analysis.h for what it gives
// and analysis.h for the rules it keeps.
//
// How the tokens follow from the masks. Outside a comment, a byte that no
// rule claims is an Other token of its own, and so is every byte of a word
// that is no keyword or label; only five kinds of byte can start anything
// else (line feed, "/", "{", "}", double quote: the structure mask), and
// a word only where an identifier character follows one that is none (the
// word starts). Outside a comment and a string literal the previous
// character that the scanner keeps is always the byte before the current
// one in the line, or at the line's start (after the indentation, which the
// scanner never sees) a line feed or "*", neither an identifier character
// nor a single quote; right after a comment closer it is "*" where the byte
// before is "/", both neither. So a word starts exactly where the masks say,
// and a double quote opens a string literal exactly where the byte before
// it in the text is no single quote. Inside a comment only its closer and
// the line feed matter. The Others between two tokens that matter are
// counted by their distance.
#include "mask_analysis.h"

#include <array>
#include <bit>
#include <cstring>

#include "byte_masks.h"
#include "platform.h"
#include "scanner.h"

namespace checker {

namespace {

constexpr int32_t longest_window = listing_line_size - 1;  // a line piece of read_line
constexpr int32_t mask_words = 4;                          // 256 bits hold the longest line
constexpr int32_t chunks_per_word = 64 / chunk_size;
constexpr int32_t no_bit = 64 * mask_words;  // past every line
static_assert(longest_window + chunk_size <= no_bit, "a line's chunks outgrow the masks");

constexpr unsigned char line_feed = 0x0A;
constexpr unsigned char double_quote = 0x22;
constexpr unsigned char single_quote = 0x27;
constexpr unsigned char colon = 0x3A;
constexpr char blank = 0x20;
constexpr char escape = 0x1B;

constexpr int32_t separator_length = 2;  // two blanks after each item
constexpr int32_t emphasis_length = 4;   // ESC "G" before an item and ESC "H" after it

// The second letter of the word of keyword_table with each initial and
// length (below 16), or 0 where there is none: a word whose first letter,
// second letter and length all match one of keyword_table's may be it.
constexpr int32_t keyword_length_slots = 16;
constexpr std::array<unsigned char, 256 * keyword_length_slots> keyword_second_letters = [] {
  std::array<unsigned char, 256 * keyword_length_slots> table{};
  for (const char* word : keyword_table) {
    table[static_cast<unsigned char>(word[0]) * keyword_length_slots + keyword_length(word)] =
        static_cast<unsigned char>(word[1]);
  }
  return table;
}();

// One mask for each class of byte_masks.h over the whole line, bit i for
// byte i of the line; bits past the line are clear.
struct LineMasks {
  uint64_t line_feed[mask_words];
  uint64_t structure[mask_words];
  uint64_t star[mask_words];
  uint64_t slash[mask_words];
  uint64_t identifier[mask_words];
  uint64_t indentation[mask_words];
  uint64_t colon[mask_words];
  uint64_t initial[mask_words];
  uint64_t second[mask_words];
};

// The first set bit at or after `from` in the `words` words of `mask`, or
// the bit after the line's end, which every mask searched has set (see
// list_line_in_window_masked), so that no search comes up empty or runs
// off the words: `from` is never past the line's end. One word needs no
// branch at all.
template <int32_t words>
inline int32_t next_set(const uint64_t* mask, int32_t from) {
  if constexpr (words == 1) {
    return __builtin_ctzll(mask[0] & (~uint64_t{0} << from));
  }
  int32_t word = from >> 6;
  uint64_t bits = mask[word] & (~uint64_t{0} << (from & 63));
  while (bits == 0) {
    bits = mask[++word];
  }
  return word * 64 + __builtin_ctzll(bits);
}

// The first clear bit at or after `from` in the `words` words of `mask`, a
// mask cut at the line's end (see finish_line), so that the bit after the
// end is clear: no search runs off the words.
template <int32_t words>
inline int32_t next_clear(const uint64_t* mask, int32_t from) {
  if constexpr (words == 1) {
    return __builtin_ctzll(~mask[0] & (~uint64_t{0} << from));
  }
  int32_t word = from >> 6;
  uint64_t bits = ~mask[word] & (~uint64_t{0} << (from & 63));
  while (bits == 0) {
    bits = ~mask[++word];
  }
  return word * 64 + __builtin_ctzll(bits);
}

// Stores the masks `found` of word `word` of the line into `masks`, as they
// are (finish_line cuts those of the line's last word).
[[gnu::always_inline]] inline void store_word(LineMasks& masks, int32_t word,
                                              const WordMasks& found) {
  masks.line_feed[word] = found.line_feed;
  masks.structure[word] = found.structure;
  masks.star[word] = found.star;
  masks.slash[word] = found.slash;
  masks.identifier[word] = found.identifier;
  masks.indentation[word] = found.indentation;
  masks.colon[word] = found.colon;
  masks.initial[word] = found.initial;
  masks.second[word] = found.second;
}

// Ends the masks of a line whose last word is `word` and that holds
// `found`'s line feeds, if any, among `size` bytes: gives the line's length,
// up to and with its first line feed or `size`. Bits from the line's end on
// belong to the next line or to no line at all; they are cut from the
// masks in which a search could run past the end (an identifier, the
// indentation, a slash after a star), and the analysis stops every other
// search at the end.
[[gnu::always_inline]] inline int32_t finish_line(LineMasks& masks, int32_t word,
                                                  const WordMasks& found, int32_t size) {
  int32_t length = size;
  if (found.line_feed != 0) {
    const int32_t feed = word * 64 + std::countr_zero(found.line_feed);
    if (feed < size) {
      length = feed + 1;
    }
  }
  const int32_t kept = length - word * 64;
  const uint64_t keep = kept >= 64 ? ~uint64_t{0} : (uint64_t{1} << kept) - 1;
  store_word(masks, word, found);
  masks.identifier[word] = found.identifier & keep;
  masks.slash[word] = found.slash & keep;
  masks.indentation[word] = found.indentation & keep;
  return length;
}

// The masks of the sixty-four bytes from `word` on sixteen at a time, of
// the chunks that hold any of the `left` bytes (at least 1); the masks of
// the others stay clear. With `to_line_feed`, for the sorting of a line,
// which ends at its first line feed, the chunks after the first that holds
// one are left out too.
template <ChunkMasks (*sort_chunk)(const char*), bool to_line_feed>
[[gnu::always_inline]] inline WordMasks word_masks_in_chunks(const char* word, int32_t left) {
  WordMasks found{};
  for (int32_t chunk = 0; chunk < chunks_per_word && chunk * chunk_size < left; ++chunk) {
    const ChunkMasks part = sort_chunk(word + chunk * chunk_size);
    place_chunk(found, part, chunk * chunk_size);
    if (to_line_feed && part.line_feed != 0) {
      break;
    }
  }
  return found;
}

// Sorts the line at `line` into `masks` sixty-four bytes at a time with
// `sort_word`, which leaves out of its reads what lies too far past the
// window, until a word holds a line feed or the window's `size` bytes are
// sorted. Gives the line's length, with every mask cut to it.
template <WordMasks (*sort_word)(const char*, int32_t)>
[[gnu::always_inline]] inline int32_t sort_line_in_words(const char* line, int32_t size,
                                                         LineMasks& masks) {
  for (int32_t word = 0;; ++word) {
    const int32_t left = size - word * 64;
    const WordMasks found = sort_word(line + word * 64, left);
    if (found.line_feed != 0 || left <= 64) {
      return finish_line(masks, word, found, size);
    }
    store_word(masks, word, found);
  }
}

#if defined(CHECKER_BYTE_MASKS_AVX2)
__attribute__((target("avx2"))) int32_t sort_line_avx2(const char* line, int32_t size,
                                                       LineMasks& masks) {
  return sort_line_in_words<line_word_masks_avx2>(line, size, masks);
}
#endif

#if defined(CHECKER_BYTE_MASKS_AVX512)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t sort_line_avx512(const char* line,
                                                                                int32_t size,
                                                                                LineMasks& masks) {
  return sort_line_in_words<word_masks_avx512>(line, size, masks);
}
#endif

// Which way sort_line takes; see MaskSorting.
MaskSorting sorting = MaskSorting::Fastest;

// Sorts the line at `line` into `masks` the chosen way. Gives its length.
inline int32_t sort_line(const char* line, int32_t size, LineMasks& masks) {
  switch (sorting) {
#if defined(CHECKER_BYTE_MASKS_AVX512)
    case MaskSorting::Avx512:
      return sort_line_avx512(line, size, masks);
#endif
#if defined(CHECKER_BYTE_MASKS_AVX2)
    case MaskSorting::Avx2:
      return sort_line_avx2(line, size, masks);
#endif
#if defined(CHECKER_BYTE_MASKS_SSE2)
    case MaskSorting::Sse2:
      return sort_line_in_words<word_masks_in_chunks<chunk_masks_sse2, true>>(line, size, masks);
#endif
    case MaskSorting::Portable:
      return sort_line_in_words<word_masks_in_chunks<chunk_masks_portable, true>>(line, size,
                                                                                  masks);
    default:
      sorting = fastest_mask_sorting();
      return sort_line(line, size, masks);
  }
}

// The `length` bytes from `from` to `to`, sixteen at a time, the first
// sixteen whatever the length (an empty item included): up to sixteen bytes
// past them are read and written, which the callers have room for. Nearly
// every item takes that one copy, with no test before it.
inline void copy_item(char8_t* to, const char* from, int32_t length) {
  std::memcpy(to, from, chunk_size);
  for (int32_t done = chunk_size; done < length; done += chunk_size) {
    std::memcpy(to + done, from + done, chunk_size);
  }
}

// The listing line as it grows, with the limits of ListingBuilder in
// analysis.cpp: an item goes in whole or not at all, the last of the 200
// bytes stays free for the line feed, and once one item does not fit no
// later one goes in.
class Listing {
 public:
  Listing(char8_t* start, int16_t emphasis) : start_(start), next_(start), emphasis_(emphasis) {}

  void marked(const char* text, int32_t length) {
    if (emphasis_ == 1) {
      if (!reserve(length + emphasis_length + separator_length)) {
        return;
      }
      next_[0] = escape;
      next_[1] = 'G';
      copy_item(next_ + 2, text, length);
      next_ += 2 + length;
      std::memcpy(next_, "\x1BH  ", 4);
      next_ += 4;
      return;
    }
    plain(text, length);
  }

  void plain(const char* text, int32_t length) {
    if (!reserve(length + separator_length)) {
      return;
    }
    copy_item(next_, text, length);
    next_ += length;
    next_[0] = blank;
    next_[1] = blank;
    next_ += 2;
  }

  char8_t* end() const { return next_; }

 private:
  bool reserve(int32_t item_length) {
    const auto room = static_cast<int32_t>((listing_line_size - 1) - (next_ - start_));
    if (full_ || item_length > room) {
      full_ = true;
      return false;
    }
    return true;
  }

  char8_t* start_;
  char8_t* next_;
  int16_t emphasis_;
  bool full_ = false;
};

// Ends the listing line built in standard output's room up to `end` with
// its line feed in text form (carriage return, line feed). Gives the end
// of the line.
[[gnu::always_inline]] inline char8_t* end_listing_line(char8_t* end) {
  end[0] = 0x0D;
  end[1] = line_feed;
  return end + 2;
}

// Ends the listing line so and hands it to the stream.
[[gnu::always_inline]] inline void hand_over_listing_line(char8_t* end) {
  take_handle_room(end_listing_line(end));
}

// What a line's analysis has counted so far.
struct LineTally {
  int32_t keywords = 0;
  int32_t comments = 0;
  int32_t others = 0;
  int32_t block_starts = 0;
  bool code_only = true;        // no token yet but Others
  bool opened_comment = false;  // a comment opener came
};

// Ends a line's analysis, which leaves `comment` as the comment state:
// sets `last_char` to the previous character after the line (a line feed
// outside a comment, "*" where the line opened the comment it ends in,
// else as it was) and `counts` to the tally. Gives whether the line gives
// a listing line: not where it holds program text alone.
inline bool finish_tally(const LineTally& tally, int16_t comment, unsigned char& last_char,
                         LineCounts& counts) {
  if (comment == 0) {
    last_char = line_feed;
  } else if (tally.opened_comment) {
    last_char = '*';
  }
  counts.keyword_count = tally.keywords;
  counts.comment_count = tally.comments;
  counts.other_count = tally.others;
  counts.block_start_count = tally.block_starts;
  return !(tally.code_only && tally.others != 0);
}

// The comment text of `text` from `from` to `end` (not empty) as an item
// of the listing: only blanks are stripped from its front.
inline void list_comment_text(Listing& listing, LineTally& tally, const char* text, int32_t from,
                              int32_t end) {
  int32_t first = from;
  while (first < end && text[first] == blank) {
    ++first;
  }
  listing.plain(text + first, end - first);
  ++tally.comments;
  tally.code_only = false;
}

// A keyword or a label, `length` bytes at `text`, as an item of the
// listing.
inline void list_keyword_or_label(Listing& listing, LineTally& tally, const char* text,
                                  int32_t length) {
  listing.marked(text, length);
  ++tally.keywords;
  tally.code_only = false;
}

// The brace at `text` as an item of the listing; a left brace counts as a
// block start (added, not branched on: both braces are common).
inline void list_brace(Listing& listing, LineTally& tally, const char* text) {
  listing.marked(text, 1);
  tally.block_starts += *text == '{' ? 1 : 0;
  tally.code_only = false;
}

// Room for a listing line built where the handle room is too small: the
// line, with sixteen bytes for the last copy to run over.
char8_t spare_listing[listing_line_size + chunk_size];

// Of the word starts `starts` among the sixty-four bytes at `bytes`, whose
// identifier bytes are `identifier` and those of the next sixty-four
// `next_identifier`, those whose word has the initial, second letter and
// length of a word of keyword_table: the words that may be keywords. Every
// other word is Others whole, or a label where a colon is glued to it,
// which the colon's own bit of what matters finds (and, for a single
// line, its glued colons). The look at a word start takes no branch of its
// own: nearly every one is ruled out.
[[gnu::always_inline]] inline uint64_t keyword_shaped(const char* bytes, uint64_t starts,
                                                      uint64_t identifier,
                                                      uint64_t next_identifier) {
  const auto* letters = reinterpret_cast<const unsigned char*>(bytes);
  uint64_t shaped = 0;
  for (; starts != 0; starts &= starts - 1) {
    const int32_t at = std::countr_zero(starts);
    // The identifier bytes from `at` on, through the next word's.
    const uint64_t from_here = (identifier >> at) | ((next_identifier << (63 - at)) << 1);
    const int32_t length = std::countr_one(from_here);
    const int32_t slot = length < keyword_length_slots ? length : 0;
    const bool second_matches =
        keyword_second_letters[letters[at] * keyword_length_slots + slot] == letters[at + 1];
    shaped |= uint64_t{second_matches} << at;
  }
  return shaped;
}

#if defined(CHECKER_BYTE_MASKS_AVX2)
// The same look done for all the word starts of sixty-four bytes at once,
// for the AVX2 way, with no look at one start after another (the branch
// of such a loop, taken a different number of times from word to word,
// goes wrong often and costs more than the look): each word of
// keyword_table is in a group, and a byte pair is a group's
// where its first byte is the initial of a word of the group and its
// second the second letter of one (both found by lookups by low and by high
// half of the byte, as in byte_masks.h). A word start is kept where its
// byte pair is that of a group and its word has a length of the group's.
// Each group's pairs and lengths hold those of its words, so every word
// that keyword_shaped keeps is kept; the few more that come with them (a
// pair of one word's initial and another's second letter, a length of
// another word of the group) are ruled out by the line analysis, which
// checks each word start of the outside mask with keyword_index.

// The group of a word of keyword_table, its bit in a byte's groups: the
// four-letter words whose second letter is "a", the other words of two to
// four letters, those of five or six, and those of seven or eight
// (place_pairs takes the groups' lengths from these bits). Few groups, as
// each takes a mask gathering of its own (VPMOVMSKB) per thirty-two bytes,
// which costs more than the few words more that a coarser group lets by.
constexpr int32_t pair_group(const char* word) {
  const int32_t length = keyword_length(word);
  if (length == 4 && word[1] == 'a') {
    return 1;
  }
  if (length <= 4) {
    return 0;
  }
  return length <= 6 ? 2 : 3;
}

static_assert(
    [] {
      for (const char* word : keyword_table) {
        if (keyword_length(word) < 2 || keyword_length(word) > 8) {
          return false;
        }
      }
      return true;
    }(),
    "a word of keyword_table has a length that no group has");

struct PairTables {
  std::array<uint8_t, 16> initial_by_low;
  std::array<uint8_t, 16> initial_by_high;
  std::array<uint8_t, 16> second_by_low;
  std::array<uint8_t, 16> second_by_high;
};

constexpr PairTables pair_tables = [] {
  PairTables tables{};
  for (const char* word : keyword_table) {
    const auto bit = static_cast<uint8_t>(1U << pair_group(word));
    const auto initial = static_cast<unsigned char>(word[0]);
    const auto second = static_cast<unsigned char>(word[1]);
    tables.initial_by_low[initial & 15] |= bit;
    tables.initial_by_high[initial >> 4] |= bit;
    tables.second_by_low[second & 15] |= bit;
    tables.second_by_high[second >> 4] |= bit;
  }
  return tables;
}();

// Every byte that the lookups take for a second letter is a letter: a
// pair's bit says that both its bytes are identifier bytes.
static_assert(
    [] {
      for (int byte = 0; byte < 256; ++byte) {
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        if ((pair_tables.second_by_low[byte & 15] & pair_tables.second_by_high[byte >> 4]) != 0 &&
            !letter) {
          return false;
        }
      }
      return true;
    }(),
    "a byte of a pair's second lookup is no letter");

// The groups of the byte pairs that start at the thirty-two bytes from
// `at` on (thirty-three bytes read), one bit per group in each byte.
__attribute__((target("avx2"))) inline __m256i pair_groups_avx2(const char* at) {
  const __m256i low_halves = _mm256_set1_epi8(0x0F);
  const auto lookup = [low_halves](__m256i bytes, const std::array<uint8_t, 16>& by_low,
                                   const std::array<uint8_t, 16>& by_high)
      __attribute__((target("avx2"))) {
    const __m256i low = _mm256_and_si256(bytes, low_halves);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low_halves);
    return _mm256_and_si256(_mm256_shuffle_epi8(nibble_table_avx2(by_low), low),
                            _mm256_shuffle_epi8(nibble_table_avx2(by_high), high));
  };
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  return _mm256_and_si256(lookup(first, pair_tables.initial_by_low, pair_tables.initial_by_high),
                          lookup(second, pair_tables.second_by_low, pair_tables.second_by_high));
}

// The pairs of each group, bit i for the pair at byte i.
struct PairsByLength {
  uint64_t two_to_four;
  uint64_t four;
  uint64_t five_or_six;
  uint64_t seven_or_eight;
};

__attribute__((target("avx2"))) inline void place_pairs(PairsByLength& pairs, __m256i groups,
                                                        int shift) {
  pairs.two_to_four |= uint64_t{class_bit_avx2(groups, 0)} << shift;
  pairs.four |= uint64_t{class_bit_avx2(groups, 1)} << shift;
  pairs.five_or_six |= uint64_t{class_bit_avx2(groups, 2)} << shift;
  pairs.seven_or_eight |= uint64_t{class_bit_avx2(groups, 3)} << shift;
}

// keyword_shaped's word starts, or a few more, of the sixty-four bytes at
// `bytes`, where `left` (at least 1) of them belong to the run: the second
// thirty-two are read only where some of them do (with the byte after
// them, which masked_read_slack covers), else their bits stay clear.
__attribute__((target("avx2"))) inline uint64_t keyword_shaped_avx2(const char* bytes, int32_t left,
                                                                    uint64_t starts,
                                                                    uint64_t identifier,
                                                                    uint64_t next_identifier) {
  PairsByLength pairs{};
  place_pairs(pairs, pair_groups_avx2(bytes), 0);
  if (left > 32) {
    place_pairs(pairs, pair_groups_avx2(bytes + 32), 32);
  }
  // Bit i: byte i + k is an identifier byte.
  const auto ahead = [identifier, next_identifier](int k) {
    return (identifier >> k) | (next_identifier << (64 - k));
  };
  // Bit i of two_ahead(k): bytes i + k and i + k + 1 are identifier bytes.
  const uint64_t twos = identifier & ahead(1);
  const uint64_t next_twos = next_identifier & (next_identifier >> 1);
  const auto two_ahead = [twos, next_twos](int k) { return (twos >> k) | (next_twos << (64 - k)); };
  // A pair's two bytes are letters: the word has two bytes at least.
  const uint64_t four_up = two_ahead(2);
  const uint64_t five_up = four_up & ahead(4);
  const uint64_t seven_up = five_up & two_ahead(5);
  const uint64_t nine_up = seven_up & two_ahead(7);
  const uint64_t kept = (pairs.two_to_four & ~five_up) | (pairs.four & four_up & ~five_up) |
                        (pairs.five_or_six & five_up & ~seven_up) |
                        (pairs.seven_or_eight & seven_up & ~nine_up);
  return starts & kept;
}
#endif

// The token that a candidate word (a word start of keyword_shaped or one
// glued to a colon) of `length` bytes at `word` begins, where `glued_colon`
// says whether a colon follows it: the keyword it is, else the label it
// makes with the colon, else none. Gives the token's length, or 0 where the
// word is Others whole. keyword_index itself rules out, with no comparison,
// a word whose initial and length no keyword has.
[[gnu::always_inline]] inline int32_t candidate_token_length(const char* word, int32_t length,
                                                             bool glued_colon) {
  if (keyword_index(word, length) >= 0) {
    return length;
  }
  return glued_colon ? length + 1 : 0;
}

// The analysis and listing of the line at `window`, of `length` bytes,
// whose masks take `words` words.
template <int32_t words>
int32_t list_sorted_line(const char* window, int32_t length, const LineMasks& masks,
                         int16_t emphasis, LineCounts& counts) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(window);

  // Word starts: identifier characters after one that is none (the line's
  // start counts as none). Of them only those that may begin a keyword or
  // a label are looked at: a word with the initial, second letter and
  // length of one of keyword_table's words (keyword_shaped), and a word
  // glued to a colon (the word start last before the colon). Every other
  // word is Others whole.
  uint64_t word_starts[mask_words];
  uint64_t candidates[mask_words];
  uint64_t glued_colons[mask_words];
  uint64_t carry = 0;
  bool any_glued = false;
  for (int32_t word = 0; word < words; ++word) {
    const uint64_t identifiers = masks.identifier[word];
    const uint64_t after_identifier = (identifiers << 1) | carry;
    word_starts[word] = identifiers & ~after_identifier;
    const uint64_t next_second =
        (masks.second[word] >> 1) | (word + 1 < words ? masks.second[word + 1] << 63 : 0);
    candidates[word] =
        keyword_shaped(window + word * 64, word_starts[word] & masks.initial[word] & next_second,
                       identifiers, word + 1 < words ? masks.identifier[word + 1] : 0);

    glued_colons[word] = masks.colon[word] & after_identifier;
    any_glued = any_glued || glued_colons[word] != 0;
    carry = identifiers >> 63;
  }
  candidates[length >> 6] |= uint64_t{1} << (length & 63);  // the bit after the end
  if (any_glued) {
    for (int32_t word = 0; word < words; ++word) {
      for (uint64_t colons = glued_colons[word]; colons != 0; colons &= colons - 1) {
        // The word start last before the colon, in its word or an
        // earlier one: there is one, as an identifier character stands
        // right before the colon.
        const int32_t at = std::countr_zero(colons);
        int32_t before = word;
        uint64_t starts = word_starts[word] & ((uint64_t{1} << at) - 1);
        while (starts == 0) {
          --before;
          starts = word_starts[before];
        }
        candidates[before] |= uint64_t{1} << (63 - std::countl_zero(starts));
      }
    }
  }

  const int32_t text = next_clear<words>(masks.indentation, 0);

  // The listing line goes straight into standard output's buffer after
  // the indentation, where that has room, else into spare_listing.
  const int32_t room_wanted = text + chunk_size + listing_line_size + chunk_size;
  char8_t* const room = handle_room(room_wanted);
  char8_t* const listing_start = room != nullptr ? room + text : spare_listing;
  if (room != nullptr) {
    copy_item(room, window, text);  // its last copy runs into the listing's room
  }
  Listing listing(listing_start, emphasis);

  LineTally tally;
  bool closers_found = false;
  uint64_t closers[mask_words];
  int16_t comment = in_comment;
  int32_t position = text;

  for (;;) {
    if (comment != 0) {
      if (!closers_found) {
        // "*" directly before "/".
        for (int32_t word = 0; word < words; ++word) {
          const uint64_t next_slash = word + 1 < words ? masks.slash[word + 1] << 63 : 0;
          closers[word] = masks.star[word] & ((masks.slash[word] >> 1) | next_slash);
        }
        closers[length >> 6] |= uint64_t{1} << (length & 63);
        closers_found = true;
      }
      const int32_t closer = next_set<words>(closers, position);
      int32_t text_end = next_set<words>(masks.line_feed, position);
      if (text_end > length) {
        text_end = length;
      }
      const int32_t comment_end = closer < text_end ? closer : text_end;
      if (comment_end > position) {
        list_comment_text(listing, tally, window, position, comment_end);
      }
      if (closer >= text_end) {
        break;  // the line ends inside the comment
      }
      listing.plain(window, 0);
      comment = 0;
      position = closer + 2;
      continue;
    }

    int32_t rule = next_set<words>(masks.structure, position);
    if (rule > length) {
      rule = length;
    }
    // The words before the rule byte that may be a keyword or a label.
    for (int32_t start = next_set<words>(candidates, position); start < rule;) {
      const int32_t word_end = next_clear<words>(masks.identifier, start);
      const int32_t token_length = candidate_token_length(
          window + start, word_end - start, word_end < length && bytes[word_end] == colon);
      if (token_length != 0) {
        tally.others += start - position;
        list_keyword_or_label(listing, tally, window + start, token_length);
        position = start + token_length;
      }
      start = next_set<words>(candidates, word_end);
    }
    tally.others += rule - position;
    position = rule;
    if (rule == length) {
      break;  // the end of the bytes, without a line feed
    }
    const unsigned char byte = bytes[rule];
    if (byte == line_feed) {
      break;
    }
    if (byte == '/') {
      if (rule + 1 < length && bytes[rule + 1] == '*') {
        tally.code_only = false;
        tally.opened_comment = true;
        comment = 1;
        position = rule + 2;
      } else {
        ++tally.others;
        position = rule + 1;
      }
      continue;
    }
    if (byte == '{' || byte == '}') {
      list_brace(listing, tally, window + rule);
      position = rule + 1;
      continue;
    }
    // A double quote: an Other on its own after a single quote, else a
    // string literal through the next double quote, or up to the line
    // feed or the end of the bytes where none comes first.
    ++tally.others;
    if (rule > text && bytes[rule - 1] == single_quote) {
      position = rule + 1;
      continue;
    }
    int32_t close = next_set<words>(masks.structure, rule + 1);
    while (close < length && bytes[close] != double_quote && bytes[close] != line_feed) {
      close = next_set<words>(masks.structure, close + 1);
    }
    if (close >= length) {
      position = length;
    } else {
      position = bytes[close] == double_quote ? close + 1 : close;
    }
  }

  in_comment = comment;
  if (!finish_tally(tally, comment, prev_char, counts)) {
    return length;
  }
  if (room != nullptr) {
    hand_over_listing_line(listing.end());
  } else {
    char8_t* end = listing.end();
    end[0] = line_feed;
    write_handle_to_newline(standard_output_handle, window, text);
    write_handle_to_newline(standard_output_handle, reinterpret_cast<const char*>(spare_listing),
                            listing_line_size);
  }
  return length;
}

// Runs of lines. The lines of a run are sorted into masks once, word after
// word a few words ahead of the line being analysed, and every mask that
// the analysis searches is made ready for the whole run as it is sorted:
// the bytes that matter outside a comment (line feeds, braces, double
// quotes, comment openers, the word starts that may begin a keyword, and
// colons glued to an identifier) in one mask, those that matter inside one
// (comment closers and line feeds) in another. Each line then takes one
// search per token that matters and none per word of its masks. Bit i of
// every mask is byte i of the run.
constexpr int32_t run_most_bytes = masked_run_most_bytes;  // taken at one call
constexpr int32_t run_words = run_most_bytes / 64 + 2;     // the words that hold them, and one
constexpr int32_t run_sorted_ahead = 8;                    // words sorted at a time

// The first set bit at or after `from` in a run's mask, as next_set finds
// it, looked for first among the sixty-four bits from `from` on, which two
// words of the mask hold: nearly every search in a run ends there, so the
// branch whether it does goes nearly always the same way, where the word
// in which the search ends would differ from line to line. The mask has a
// word past the one that holds `from`.
//
// Where they hold none, the next sixty-four bits are looked at the same
// way, and so on: the search has passed a whole word of the mask, and the
// next stretch is where it nearly always ends (a line is at most 199
// bytes), so its branch goes nearly always the same way too, where a
// search word by word from `from` would take a turn more or less by where
// in its word `from` lies. The search ends within the sorted words, whose
// first bit past them is set as a line feed, so the stretch that holds its
// end has its second word in the mask.
inline int32_t run_next_set(const uint64_t* mask, int32_t from) {
  const int32_t word = from >> 6;
  const int32_t shift = from & 63;
  const uint64_t ahead = (mask[word] >> shift) | ((mask[word + 1] << 1) << (63 - shift));
  if (ahead != 0) [[likely]] {
    return from + std::countr_zero(ahead);
  }
  for (int32_t stretch = 1;; ++stretch) {
    const int32_t at = word + stretch;
    const uint64_t further = (mask[at] >> shift) | ((mask[at + 1] << 1) << (63 - shift));
    if (further != 0) [[likely]] {
      return from + stretch * 64 + std::countr_zero(further);
    }
  }
}

// The first clear bit at or after `from` in a run's mask, as next_clear
// finds it, looked for the same way.
inline int32_t run_next_clear(const uint64_t* mask, int32_t from) {
  const int32_t word = from >> 6;
  const int32_t shift = from & 63;
  const uint64_t ahead = ~((mask[word] >> shift) | ((mask[word + 1] << 1) << (63 - shift)));
  if (ahead != 0) [[likely]] {
    return from + std::countr_zero(ahead);
  }
  return next_clear<mask_words>(mask, from);
}

struct RunMasks {
  uint64_t line_feed[run_words];
  uint64_t indentation[run_words];
  uint64_t identifier[run_words];
  uint64_t structure[run_words];
  uint64_t outside[run_words];  // what matters outside a comment (see above)
  uint64_t inside[run_words];   // comment closers ("*" before "/") and line feeds
};

RunMasks run_masks;

// How far a run is sorted: the words before `done` are in run_masks; the
// classes of word `done` wait in `next` for those of the word after it,
// which their word starts and comment closers need to see.
struct RunSorting {
  const char* run;
  int32_t size;
  int32_t words;  // that hold the run's bytes
  int32_t done;
  WordMasks next;
  uint64_t identifier_carry;  // the last byte of the word before `done` is an identifier byte
};

// Sorts the run's words up to `to` (not included, at most its words) into
// run_masks with `sort_word`; with `by_pairs` (the AVX2 way) the word
// starts that may begin a keyword are found by keyword_shaped_avx2. The
// bits of bytes past the run are never searched: every search starts
// within a line and stops at its line feed.
template <WordMasks (*sort_word)(const char*, int32_t), bool by_pairs = false>
[[gnu::always_inline]] inline void sort_run_by(RunSorting& sorted, int32_t to) {
  WordMasks current = sorted.next;
  uint64_t carry = sorted.identifier_carry;
  for (int32_t word = sorted.done; word < to; ++word) {
    const int32_t left = sorted.size - (word + 1) * 64;
    WordMasks next = left > 0 ? sort_word(sorted.run + (word + 1) * 64, left) : WordMasks{};
    if constexpr (by_pairs) {
      next.initial = 0;  // not needed by the look by pairs
      next.second = 0;
    }
    const uint64_t after_identifier = (current.identifier << 1) | carry;
    const uint64_t starts = current.identifier & ~after_identifier;
    uint64_t candidates = 0;
#if defined(CHECKER_BYTE_MASKS_AVX2)
    if constexpr (by_pairs) {
      candidates = keyword_shaped_avx2(sorted.run + word * 64, left + 64, starts,
                                       current.identifier, next.identifier);
    }
#endif
    if constexpr (!by_pairs) {
      candidates =
          keyword_shaped(sorted.run + word * 64,
                         starts & current.initial & ((current.second >> 1) | (next.second << 63)),
                         current.identifier, next.identifier);
    }
    const uint64_t glued_colons = current.colon & after_identifier;
    const uint64_t closers = current.star & ((current.slash >> 1) | (next.slash << 63));
    const uint64_t openers = current.slash & ((current.star >> 1) | (next.star << 63));
    run_masks.line_feed[word] = current.line_feed;
    run_masks.indentation[word] = current.indentation;
    run_masks.identifier[word] = current.identifier;
    run_masks.structure[word] = current.structure;
    run_masks.outside[word] =
        (current.structure & ~current.slash) | openers | candidates | glued_colons;
    run_masks.inside[word] = closers | current.line_feed;
    carry = current.identifier >> 63;
    current = next;
  }
  sorted.next = current;
  sorted.identifier_carry = carry;
  sorted.done = to;
}

using RunSorter = void (*)(RunSorting&, int32_t, bool);

// Each way's sorter: with `first`, sorts the run's first word into `next`
// (done stays 0), else the words up to `to`.
template <WordMasks (*sort_word)(const char*, int32_t), bool by_pairs = false>
[[gnu::always_inline]] inline void sort_run_words(RunSorting& sorted, int32_t to, bool first) {
  if (first) {
    sorted.next = sort_word(sorted.run, sorted.size);
    return;
  }
  sort_run_by<sort_word, by_pairs>(sorted, to);
}

void sort_run_portable(RunSorting& sorted, int32_t to, bool first) {
  sort_run_words<word_masks_in_chunks<chunk_masks_portable, false>>(sorted, to, first);
}

#if defined(CHECKER_BYTE_MASKS_SSE2)
void sort_run_sse2(RunSorting& sorted, int32_t to, bool first) {
  sort_run_words<word_masks_in_chunks<chunk_masks_sse2, false>>(sorted, to, first);
}
#endif

#if defined(CHECKER_BYTE_MASKS_AVX2)
__attribute__((target("avx2"))) void sort_run_avx2(RunSorting& sorted, int32_t to, bool first) {
  sort_run_words<word_masks_avx2, true>(sorted, to, first);
}
#endif

#if defined(CHECKER_BYTE_MASKS_AVX512)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void sort_run_avx512(RunSorting& sorted,
                                                                            int32_t to,
                                                                            bool first) {
  sort_run_words<word_masks_avx512>(sorted, to, first);
}
#endif

// The run sorter of the chosen way.
RunSorter run_sorter() {
  switch (sorting) {
#if defined(CHECKER_BYTE_MASKS_AVX512)
    case MaskSorting::Avx512:
      return sort_run_avx512;
#endif
#if defined(CHECKER_BYTE_MASKS_AVX2)
    case MaskSorting::Avx2:
      return sort_run_avx2;
#endif
#if defined(CHECKER_BYTE_MASKS_SSE2)
    case MaskSorting::Sse2:
      return sort_run_sse2;
#endif
    case MaskSorting::Portable:
      return sort_run_portable;
    default:
      sorting = fastest_mask_sorting();
      return run_sorter();
  }
}

// The bits in which the bytes found in the mask of what matters outside a
// comment tell "{" and "}" from the others ("/", double quote, colon, and
// a keyword's initial): "{" and "}" differ only in the bits left out, and
// of the others no byte agrees with them in the bits kept.
constexpr unsigned char brace_bits = static_cast<unsigned char>(~('{' ^ '}'));
constexpr bool braces_told_apart() {
  if (('{' & brace_bits) != ('}' & brace_bits)) {
    return false;
  }
  for (const unsigned char other : {'/', '"', ':'}) {
    if ((other & brace_bits) == ('{' & brace_bits)) {
      return false;
    }
  }
  for (const char* word : keyword_table) {
    if ((static_cast<unsigned char>(word[0]) & brace_bits) == ('{' & brace_bits)) {
      return false;
    }
  }
  return true;
}
static_assert(braces_told_apart(), "a byte that matters looks like a brace");
#if defined(CHECKER_BYTE_MASKS_AVX2)
// The same for the initials that the AVX2 way's look by pairs lets by,
// which are more than the keywords' own.
static_assert(
    [] {
      for (int byte = 0; byte < 256; ++byte) {
        if ((pair_tables.initial_by_low[byte & 15] & pair_tables.initial_by_high[byte >> 4]) != 0 &&
            (byte & brace_bits) == ('{' & brace_bits)) {
          return false;
        }
      }
      return true;
    }(),
    "an initial that the look by pairs lets by looks like a brace");
#endif

// The analysis and listing of the run's line from `text` (where its
// indentation ends) to its line feed at `feed`, into `room` in standard
// output's room, after the indentation put there already from `line_room`
// on; the same tokens, counts and listing as list_sorted_line. `first` is
// the first search's answer, from `text` on: outside a comment the first
// byte that matters, inside one the comment's end (its closer or the line
// feed). `comment` and `last_char` carry the comment state and previous
// character. Each token's case goes on from what it leaves, so that a
// comment opener leads straight to the search for the comment's end, and
// the end of a comment straight to the search outside one. Gives the end
// of the bytes that the line leaves in the room: its listing line's end,
// or `line_room` where it gives none.
[[gnu::always_inline]] inline char8_t* list_run_line(const char* run, int32_t text, int32_t feed,
                                                     int32_t first, char8_t* line_room,
                                                     char8_t* room, int16_t emphasis,
                                                     int16_t& comment, unsigned char& last_char,
                                                     LineCounts& counts) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(run);
  Listing listing(room, emphasis);
  LineTally tally;
  int32_t counted = text;  // Others are counted up to here
  int32_t from = text;     // the next search starts here
  int32_t at = first;      // what the last search found
  if (comment != 0) {
    goto comment_end_found;
  }
  for (;;) {
    // `at`: a byte that matters outside a comment, before the line feed.
    // It is told by comparisons of the byte itself, comment openers and
    // braces (the commonest) first, rather than by a table: each branch
    // is decided as soon as the byte is loaded.
    if (bytes[at] == '/') {  // always a comment opener: "/" before "*"
      tally.others += at - counted;
      tally.code_only = false;
      tally.opened_comment = true;
      comment = 1;
      counted = at + 2;
      from = counted;
      at = run_next_set(run_masks.inside, from);
    comment_end_found:
      // `at`: the comment's closer or the line feed.
      if (at > from) {
        list_comment_text(listing, tally, run, from, at);
      }
      if (at == feed) {
        goto line_done;  // the line ends inside the comment
      }
      listing.plain(run, 0);
      comment = 0;
      counted = at + 2;
      from = counted;
    } else if ((bytes[at] & brace_bits) == ('{' & brace_bits)) {
      tally.others += at - counted;
      list_brace(listing, tally, run + at);
      counted = at + 1;
      from = counted;
    } else if (bytes[at] == double_quote) {
      // An Other on its own after a single quote, else a string literal
      // through the next double quote or up to the line feed.
      if (at > text && bytes[at - 1] == single_quote) {
        from = at + 1;
      } else {
        tally.others += at - counted + 1;
        int32_t close = run_next_set(run_masks.structure, at + 1);
        while (bytes[close] != double_quote && bytes[close] != line_feed) {
          close = run_next_set(run_masks.structure, close + 1);
        }
        counted = bytes[close] == double_quote ? close + 1 : close;
        from = counted;
      }
    } else if (bytes[at] == colon) {
      // A word glued to the colon is a label, unless it was taken as a
      // keyword already (it starts before what is counted).
      // Its start: the identifier bytes right before the colon are counted
      // down in the sixty-four bits of the mask up to the byte before it,
      // and byte by byte only past them. None lies before `text`, as the
      // byte before it is a blank, a tab or a line feed, or none.
      const int32_t last = at - 1;
      const int32_t word = last >> 6;
      const int32_t shift = last & 63;
      const uint64_t earlier = word > 0 ? run_masks.identifier[word - 1] : 0;
      const uint64_t down =
          (run_masks.identifier[word] << (63 - shift)) | ((earlier >> 1) >> shift);
      int32_t start = at - std::countl_one(down);
      while (start > text &&
             ((run_masks.identifier[(start - 1) >> 6] >> ((start - 1) & 63)) & 1U) != 0) {
        --start;
      }
      if (start < counted) {
        from = at + 1;
      } else {
        tally.others += start - counted;
        list_keyword_or_label(listing, tally, run + start, at + 1 - start);
        counted = at + 1;
        from = counted;
      }
    } else {
      // The start of a word that may be a keyword or a label.
      const int32_t word_end = run_next_clear(run_masks.identifier, at);
      const int32_t token_length =
          candidate_token_length(run + at, word_end - at, bytes[word_end] == colon);
      if (token_length != 0) {
        tally.others += at - counted;
        list_keyword_or_label(listing, tally, run + at, token_length);
        counted = at + token_length;
        from = counted;
      } else {
        from = word_end;
      }
    }
    at = run_next_set(run_masks.outside, from);
    if (at == feed) {
      tally.others += at - counted;
      break;
    }
  }
line_done:
  if (!finish_tally(tally, comment, last_char, counts)) {
    return line_room;
  }
  return end_listing_line(listing.end());
}
}  // namespace

bool set_mask_sorting(MaskSorting way) {
  if (!mask_sorting_available(way)) {
    return false;
  }
  sorting = way == MaskSorting::Fastest ? fastest_mask_sorting() : way;
  return true;
}

int32_t list_line_in_window_masked(const char* window, int32_t size, int16_t emphasis,
                                   LineCounts& counts) {
  if (static_cast<unsigned char>(window[0]) == line_feed) {
    // An empty line, nearly every fourth of a C file: no token but its
    // LineEnd, so its listing line is the bare line feed.
    counts = LineCounts{};
    if (in_comment == 0) {
      prev_char = line_feed;
    }
    if (char8_t* room = handle_room(2)) {
      hand_over_listing_line(room);
    } else {
      write_handle_to_newline(standard_output_handle, window, 1);
    }
    return 1;
  }
  LineMasks masks;
  const int32_t length = sort_line(window, size, masks);
  // The bit after the line's end, set in every mask that is searched for
  // a set bit, ends each search there (see next_set).
  const uint64_t past_end = uint64_t{1} << (length & 63);
  if (length < 64) {
    masks.structure[0] |= past_end;
    masks.line_feed[0] |= past_end;
    return list_sorted_line<1>(window, length, masks, emphasis, counts);
  }
  // Any other line is analysed over all the words; those past the one its
  // last byte lies in were not sorted and are cleared, each by stores of
  // its own rather than a loop.
  const int32_t words = (length - 1) / 64 + 1;
  if (words <= 1) {
    store_word(masks, 1, WordMasks{});
  }
  if (words <= 2) {
    store_word(masks, 2, WordMasks{});
  }
  if (words <= 3) {
    store_word(masks, 3, WordMasks{});
  }
  masks.structure[length >> 6] |= past_end;
  masks.line_feed[length >> 6] |= past_end;
  return list_sorted_line<mask_words>(window, length, masks, emphasis, counts);
}

int32_t list_lines_in_run_masked(const char* run, int32_t size, int16_t emphasis, LineJudge judge) {
  if (size > run_most_bytes) {
    size = run_most_bytes;
  }
  // A first line without its line feed among the bytes (a piece of a
  // longer line, or one with a carriage return) is left to the driver
  // before anything is sorted.
  if (size <= 0 ||
      std::memchr(run, line_feed, size < longest_window ? size : longest_window) == nullptr) {
    return 0;
  }
  const RunSorter sort = run_sorter();
  RunSorting sorted{run, size, (size + 63) / 64, 0, WordMasks{}, 0};
  sort(sorted, 0, true);
  run_masks.line_feed[0] = 1;  // the first bit past the words sorted
  int16_t comment = in_comment;
  unsigned char last_char = prev_char;
  int32_t line_start = 0;
  // Standard output's room, filled line after line from `out` on and
  // taken at the end, or where a line needs more than is left before
  // `out_end`.
  char8_t* out = nullptr;
  char8_t* out_end = nullptr;
  const auto room_for = [&out, &out_end](int32_t wanted) {
    if (out_end - out >= wanted) [[likely]] {
      return true;
    }
    if (out != nullptr) {
      take_handle_room(out);
    }
    out = handle_room(wanted);
    out_end = out != nullptr ? handle_room_end() : nullptr;
    return out != nullptr;
  };
  for (;;) {
    // The line feed within the longest piece that read_line gives (199
    // bytes) and within the run; else the line is left to the driver. The
    // words sorted reach that far past the line's start, or to the run's
    // end, and the first bit past them is set as a line feed: the search
    // stops there at the latest.
    if (sorted.done < sorted.words && sorted.done * 64 < line_start + longest_window) {
      const int32_t to = ((line_start + longest_window) >> 6) + run_sorted_ahead;
      sort(sorted, to < sorted.words ? to : sorted.words, false);
      run_masks.line_feed[sorted.done] = 1;
    }
    const int32_t feed = run_next_set(run_masks.line_feed, line_start);
    if (feed >= size || feed - line_start >= longest_window) {
      break;
    }
    const int32_t text = run_next_clear(run_masks.indentation, line_start);
    // What matters first after the indentation: outside a comment, the
    // first byte that matters; inside one, the comment's end. No blank or
    // tab is in either mask, so the search starts at the line's start,
    // beside the one for the indentation's end rather than after it.
    const int32_t first =
        run_next_set(comment == 0 ? run_masks.outside : run_masks.inside, line_start);
    // A line with nothing that matters: outside a comment, program text
    // or nothing; inside one, comment text (with no blank at its front,
    // as the indentation took them all) that fits the listing line, or
    // nothing.
    if (first == feed &&
        (comment == 0 || feed - text + separator_length <= listing_line_size - 1)) {
      LineCounts counts;
      if (comment == 0 && feed > text) {
        // Program text and nothing that matters, a line in five of C:
        // Others alone, no listing line.
        counts.other_count = feed - text;
        last_char = line_feed;
        judge(counts);
        line_start = feed + 1;
        continue;
      }
      // An empty line, or one of comment text alone: its listing line is
      // the line as it stands, the text (if any) followed by two blanks,
      // with no token but its CommentText.
      const int32_t length = feed - line_start;
      if (!room_for(length + chunk_size + 4)) {
        break;
      }
      copy_item(out, run + line_start, length);
      const bool has_text = feed > text;
      std::memcpy(out + length, has_text ? "  \r\n" : "\r\n  ", 4);
      out += length + (has_text ? 4 : 2);
      counts.comment_count = has_text ? 1 : 0;
      if (comment == 0) {
        last_char = line_feed;
      }
      judge(counts);
      line_start = feed + 1;
      continue;
    }
    const int32_t indentation = text - line_start;
    if (!room_for(indentation + chunk_size + listing_line_size + chunk_size)) {
      break;
    }
    copy_item(out, run + line_start, indentation);  // its last copy runs into the listing's room
    LineCounts counts;
    out = list_run_line(run, text, feed, first, out, out + indentation, emphasis, comment,
                        last_char, counts);
    judge(counts);
    line_start = feed + 1;
  }
  if (out != nullptr) {
    take_handle_room(out);
  }
  in_comment = comment;
  prev_char = last_char;
  return line_start;
}

}  // namespace checker
