// The bytes of a line sorted into bit masks, one mask per class of byte:
// bit i of a mask stands for byte i of the bytes sorted. The mask analysis
// (mask_analysis.cpp) finds every token of a line from these masks and jumps
// from one byte that matters to the next, rather than looking at each byte
// in turn.
//
// Four ways give the same masks: the portable one, a table lookup per
// byte, sixteen bytes to a chunk; on x86-64 the same chunks with the SSE2
// instructions that every such processor has (sixteen compares in one
// instruction); where the processor has AVX2 (found at run time),
// thirty-two bytes at a time with four lookups in sixteen-entry tables; and
// where it has AVX-512BW and VBMI, sixty-four bytes at once with one table
// lookup for all of them. The host build takes the fastest there is; the
// tests and the fuzz target compare them on every byte value and on every
// chunk of their inputs.
#pragma once

#include <array>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#define CHECKER_BYTE_MASKS_SSE2 1
#define CHECKER_BYTE_MASKS_AVX2 1
#define CHECKER_BYTE_MASKS_AVX512 1
#endif

namespace checker {

// The ways of sorting a line's bytes into masks; each gives the same
// masks.
enum class MaskSorting : int8_t {
  Fastest,   // the fastest that the processor running the program has
  Portable,  // a table lookup per byte
  Sse2,      // sixteen bytes at a time, on x86-64
  Avx2,      // thirty-two bytes at a time, on x86-64 with AVX2
  Avx512,    // sixty-four bytes at a time, on x86-64 with AVX-512BW
};

// Bytes sorted at once.
constexpr int32_t chunk_size = 16;

// The masks of one chunk. What each class is for: see mask_analysis.cpp.
struct ChunkMasks {
  uint32_t line_feed;    // 0x0A
  uint32_t structure;    // line feed, "/", "{", "}", double quote: where a rule may claim a token
  uint32_t star;         // "*"
  uint32_t slash;        // "/"
  uint32_t identifier;   // ASCII letter, digit, underscore
  uint32_t indentation;  // blank or tab
  uint32_t colon;        // ":"
  uint32_t initial;  // first letter of a word of keyword_table: "b" to "g", "i", "m", "r", "s", "w"
  uint32_t second;   // second letter of one: "a", "e", "f", "h", "l", "o", "r", "w"
};

// The same masks for sixty-four bytes, bit i for byte i.
struct WordMasks {
  uint64_t line_feed;
  uint64_t structure;
  uint64_t star;
  uint64_t slash;
  uint64_t identifier;
  uint64_t indentation;
  uint64_t colon;
  uint64_t initial;
  uint64_t second;
};

// Puts the masks of the chunk that starts `shift` bytes into a word into
// that word's masks.
[[gnu::always_inline]] inline void place_chunk(WordMasks& word, const ChunkMasks& chunk,
                                               int shift) {
  word.line_feed |= uint64_t{chunk.line_feed} << shift;
  word.structure |= uint64_t{chunk.structure} << shift;
  word.star |= uint64_t{chunk.star} << shift;
  word.slash |= uint64_t{chunk.slash} << shift;
  word.identifier |= uint64_t{chunk.identifier} << shift;
  word.indentation |= uint64_t{chunk.indentation} << shift;
  word.colon |= uint64_t{chunk.colon} << shift;
  word.initial |= uint64_t{chunk.initial} << shift;
  word.second |= uint64_t{chunk.second} << shift;
}

// The classes of a byte, one bit each, all but the line feed, which is
// found by a compare of its own (nine classes do not fit a byte). No byte
// from 0x80 up is in any class, so the first 128 entries of the table are
// all of it that word_masks_avx512 looks up.
namespace byte_class {
constexpr uint8_t structure = 1;
constexpr uint8_t star = 2;
constexpr uint8_t slash = 4;
constexpr uint8_t identifier = 8;
constexpr uint8_t indentation = 16;
constexpr uint8_t colon = 32;
constexpr uint8_t initial = 64;
constexpr uint8_t second = 128;
}  // namespace byte_class

constexpr uint8_t line_feed_byte = 0x0A;

// The classes of each byte value.
constexpr std::array<uint8_t, 256> byte_classes_of = [] {
  std::array<uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '_') {
      table[byte] = byte_class::identifier;
    }
  }
  table[line_feed_byte] = byte_class::structure;
  table['/'] = byte_class::slash | byte_class::structure;
  table['{'] = byte_class::structure;
  table['}'] = byte_class::structure;
  table['"'] = byte_class::structure;
  table['*'] = byte_class::star;
  table[' '] = byte_class::indentation;
  table['\t'] = byte_class::indentation;
  table[':'] = byte_class::colon;
  for (const unsigned char letter : {'b', 'c', 'd', 'e', 'f', 'g', 'i', 'm', 'r', 's', 'w'}) {
    table[letter] |= byte_class::initial;
  }
  for (const unsigned char letter : {'a', 'e', 'f', 'h', 'l', 'o', 'r', 'w'}) {
    table[letter] |= byte_class::second;
  }
  return table;
}();

static_assert(
    [] {
      for (int byte = 0x80; byte < 256; ++byte) {
        if (byte_classes_of[byte] != 0) {
          return false;
        }
      }
      return true;
    }(),
    "a byte from 0x80 up is in a class");

// The portable way: each byte's classes looked up in the table.
inline ChunkMasks chunk_masks_portable(const char* chunk) {
  ChunkMasks masks{};
  for (int32_t index = 0; index < chunk_size; ++index) {
    const auto byte = static_cast<unsigned char>(chunk[index]);
    const uint8_t classes = byte_classes_of[byte];
    const uint32_t bit = uint32_t{1} << index;
    if (byte == line_feed_byte) masks.line_feed |= bit;
    if ((classes & byte_class::structure) != 0) masks.structure |= bit;
    if ((classes & byte_class::star) != 0) masks.star |= bit;
    if ((classes & byte_class::slash) != 0) masks.slash |= bit;
    if ((classes & byte_class::identifier) != 0) masks.identifier |= bit;
    if ((classes & byte_class::indentation) != 0) masks.indentation |= bit;
    if ((classes & byte_class::colon) != 0) masks.colon |= bit;
    if ((classes & byte_class::initial) != 0) masks.initial |= bit;
    if ((classes & byte_class::second) != 0) masks.second |= bit;
  }
  return masks;
}

#if defined(CHECKER_BYTE_MASKS_SSE2)
// The same masks with SSE2: each class compared for all sixteen bytes at
// once, its results gathered into a mask by PMOVMSKB. A letter is found
// with its case bit set (0x20 folds upper into lower case) by one signed
// compare: the byte is moved so that "a" lands on -128, and only "a" to
// "z" then lie below -128 + 26; a digit likewise from "0".
inline ChunkMasks chunk_masks_sse2(const char* chunk) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk));
  const auto equal = [bytes](char byte) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)); };
  const auto mask = [](__m128i marks) { return static_cast<uint32_t>(_mm_movemask_epi8(marks)); };
  const __m128i line_feed = equal(line_feed_byte);
  const __m128i slash = equal('/');
  const __m128i structure =
      _mm_or_si128(_mm_or_si128(line_feed, slash),
                   _mm_or_si128(_mm_or_si128(equal('{'), equal('}')), equal('"')));
  const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  const __m128i letters = _mm_cmplt_epi8(
      _mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(128 - 'a'))), _mm_set1_epi8(-128 + 26));
  const __m128i digits = _mm_cmplt_epi8(
      _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(128 - '0'))), _mm_set1_epi8(-128 + 10));
  const __m128i identifier = _mm_or_si128(_mm_or_si128(letters, digits), equal('_'));
  // "b" to "g" by one compare, moved to -128 as the letters are.
  const __m128i b_to_g = _mm_cmplt_epi8(
      _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(128 - 'b'))), _mm_set1_epi8(-128 + 6));
  const __m128i initial = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(b_to_g, equal('i')), _mm_or_si128(equal('m'), equal('r'))),
      _mm_or_si128(equal('s'), equal('w')));
  const __m128i second = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(equal('a'), equal('e')), _mm_or_si128(equal('f'), equal('h'))),
      _mm_or_si128(_mm_or_si128(equal('l'), equal('o')), _mm_or_si128(equal('r'), equal('w'))));
  return ChunkMasks{mask(line_feed),  mask(structure),  mask(equal('*')),
                    mask(slash),      mask(identifier), mask(_mm_or_si128(equal(' '), equal('\t'))),
                    mask(equal(':')), mask(initial),    mask(second)};
}
#endif

#if defined(CHECKER_BYTE_MASKS_AVX2)
// The classes for word_masks_avx2, found by two pairs of lookups in
// sixteen-entry tables (VPSHUFB), one by a byte's low four bits and one by
// its high four: a bit is set in a byte's classes where it is set in both
// lookups of its pair. So each bit stands for a rectangle of byte values (a
// set of high halves by a set of low halves), and a class is one rectangle
// or the union of a few. No rectangle holds a byte from 0x80 up: their high
// halves look up zero.
struct NibbleRectangle {
  uint16_t high_halves;  // bit n: high half n
  uint16_t low_halves;   // bit n: low half n
};

constexpr uint16_t halves(int first, int last) {
  uint16_t bits = 0;
  for (int half = first; half <= last; ++half) {
    bits = static_cast<uint16_t>(bits | (1U << half));
  }
  return bits;
}

constexpr uint16_t half(int which) { return static_cast<uint16_t>(1U << which); }

// The first pair, bit k for entry k.
constexpr NibbleRectangle first_rectangles[8] = {
    {half(0x0), half(0xA)},              // line feed
    {half(0x2), half(0x2)},              // double quote
    {half(0x7), half(0xB) | half(0xD)},  // "{", "}"
    {half(0x2), half(0xF)},              // "/"
    {half(0x2), half(0xA)},              // "*"
    {half(0x3), half(0xA)},              // ":"
    {half(0x2), half(0x0)},              // blank
    {half(0x0), half(0x9)},              // tab
};
// The second pair.
constexpr NibbleRectangle second_rectangles[8] = {
    {half(0x3), halves(0x0, 0x9)},                          // "0" to "9"
    {half(0x4) | half(0x6), halves(0x1, 0xF)},              // "A" to "O", "a" to "o"
    {half(0x5) | half(0x7), halves(0x0, 0xA)},              // "P" to "Z", "p" to "z"
    {half(0x5), half(0xF)},                                 // "_"
    {half(0x6), halves(0x2, 0x7) | half(0x9) | half(0xD)},  // initials "b" to "g", "i", "m"
    {half(0x7), half(0x2) | half(0x3) | half(0x7)},         // initials "r", "s", "w"
    // seconds "a", "e", "f", "h", "l", "o"
    {half(0x6), half(0x1) | halves(0x5, 0x6) | half(0x8) | half(0xC) | half(0xF)},
    {half(0x7), half(0x2) | half(0x7)},  // seconds "r", "w"
};
// The bits of the one-rectangle classes of the first pair, and the bits of
// the classes of more than one rectangle.
constexpr int first_line_feed = 0;
constexpr int first_slash = 3;
constexpr int first_star = 4;
constexpr int first_colon = 5;
constexpr uint8_t first_structure = 0x0F;    // line feed, double quote, braces, "/"
constexpr uint8_t first_indentation = 0xC0;  // blank, tab
constexpr uint8_t second_identifier = 0x0F;
constexpr uint8_t second_initial = 0x30;
constexpr uint8_t second_second = 0xC0;

// The lookup table of a pair by high (`high` true) or low halves.
constexpr std::array<uint8_t, 16> nibble_table(const NibbleRectangle (&rectangles)[8], bool high) {
  std::array<uint8_t, 16> table{};
  for (int bit = 0; bit < 8; ++bit) {
    const uint16_t set = high ? rectangles[bit].high_halves : rectangles[bit].low_halves;
    for (int index = 0; index < 16; ++index) {
      if ((set & (1U << index)) != 0) {
        table[index] = static_cast<uint8_t>(table[index] | (1U << bit));
      }
    }
  }
  return table;
}

constexpr std::array<uint8_t, 16> first_by_low = nibble_table(first_rectangles, false);
constexpr std::array<uint8_t, 16> first_by_high = nibble_table(first_rectangles, true);
constexpr std::array<uint8_t, 16> second_by_low = nibble_table(second_rectangles, false);
constexpr std::array<uint8_t, 16> second_by_high = nibble_table(second_rectangles, true);

// The rectangles give exactly the classes of the byte table, for every
// byte value.
constexpr bool rectangles_match_classes() {
  for (int byte = 0; byte < 256; ++byte) {
    const uint8_t first = first_by_low[byte & 15] & (byte < 128 ? first_by_high[byte >> 4] : 0);
    const uint8_t second = second_by_low[byte & 15] & (byte < 128 ? second_by_high[byte >> 4] : 0);
    const uint8_t classes = byte_classes_of[byte];
    const auto has = [](uint8_t bits, uint8_t of) { return (bits & of) != 0; };
    const auto bit = [](int which) { return static_cast<uint8_t>(1U << which); };
    if (has(first, bit(first_line_feed)) != (byte == line_feed_byte) ||
        has(first, first_structure) != has(classes, byte_class::structure) ||
        has(first, bit(first_star)) != has(classes, byte_class::star) ||
        has(first, bit(first_slash)) != has(classes, byte_class::slash) ||
        has(first, bit(first_colon)) != has(classes, byte_class::colon) ||
        has(first, first_indentation) != has(classes, byte_class::indentation) ||
        has(second, second_identifier) != has(classes, byte_class::identifier) ||
        has(second, second_initial) != has(classes, byte_class::initial) ||
        has(second, second_second) != has(classes, byte_class::second)) {
      return false;
    }
  }
  return true;
}
static_assert(rectangles_match_classes(), "the nibble rectangles differ from the byte classes");

// A pair's table in both 128-bit lanes, as VPSHUFB looks up in each lane
// apart.
__attribute__((target("avx2"))) inline __m256i nibble_table_avx2(
    const std::array<uint8_t, 16>& entries) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries.data())));
}

// The bytes where bit `which` of their classes is set: the bit moved to the
// top of its byte by a shift of the 16-bit lanes (bits of a low byte that
// cross into the high byte land below its top) and gathered by VPMOVMSKB.
__attribute__((target("avx2"))) inline uint32_t class_bit_avx2(__m256i classes, int which) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(classes, 7 - which)));
}

// The bytes where any of `bits` is set: those where none is, turned over.
__attribute__((target("avx2"))) inline uint32_t class_bits_avx2(__m256i classes, uint8_t bits) {
  const __m256i none = _mm256_cmpeq_epi8(
      _mm256_and_si256(classes, _mm256_set1_epi8(static_cast<char>(bits))), _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
}

// The masks of the thirty-two bytes from `chunk` on, with AVX2.
__attribute__((target("avx2"))) inline ChunkMasks chunk_masks_avx2(const char* chunk) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk));
  const __m256i low_halves = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_and_si256(bytes, low_halves);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low_halves);
  const __m256i first =
      _mm256_and_si256(_mm256_shuffle_epi8(nibble_table_avx2(first_by_low), low),
                       _mm256_shuffle_epi8(nibble_table_avx2(first_by_high), high));
  const __m256i second =
      _mm256_and_si256(_mm256_shuffle_epi8(nibble_table_avx2(second_by_low), low),
                       _mm256_shuffle_epi8(nibble_table_avx2(second_by_high), high));
  return ChunkMasks{
      class_bit_avx2(first, first_line_feed),     class_bits_avx2(first, first_structure),
      class_bit_avx2(first, first_star),          class_bit_avx2(first, first_slash),
      class_bits_avx2(second, second_identifier), class_bits_avx2(first, first_indentation),
      class_bit_avx2(first, first_colon),         class_bits_avx2(second, second_initial),
      class_bits_avx2(second, second_second)};
}

// The masks of the sixty-four bytes from `word` on, with AVX2, where
// `left` (at least 1) of them belong to the window: the second thirty-two
// are read only where some of them do, else their masks stay clear. Bytes
// of a read half past `left` are sorted as they are.
__attribute__((target("avx2"))) inline WordMasks word_masks_avx2(const char* word, int32_t left) {
  WordMasks masks{};
  place_chunk(masks, chunk_masks_avx2(word), 0);
  if (left > 32) {
    place_chunk(masks, chunk_masks_avx2(word + 32), 32);
  }
  return masks;
}

// The same for the sorting of a line, which ends at its first line feed:
// where the first thirty-two bytes hold one, the second are left out too,
// their masks clear. Nearly half the lines of C end within thirty-two
// bytes.
__attribute__((target("avx2"))) inline WordMasks line_word_masks_avx2(const char* word,
                                                                      int32_t left) {
  WordMasks masks{};
  const ChunkMasks first = chunk_masks_avx2(word);
  place_chunk(masks, first, 0);
  if (left > 32 && first.line_feed == 0) {
    place_chunk(masks, chunk_masks_avx2(word + 32), 32);
  }
  return masks;
}
#endif

#if defined(CHECKER_BYTE_MASKS_AVX512)
// The masks of the bytes from `word` on, up to 64 and no more than `left`
// (at least 1), with AVX-512BW and AVX-512VBMI: one VPERMI2B looks up the
// classes of all sixty-four bytes in the 128-byte table at once (bytes from
// 0x80 up and the bytes past `left` are zeroed, in no class), and one test
// per class gives its mask. The load leaves out every byte past `left`, so
// nothing past them is touched.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline WordMasks word_masks_avx512(
    const char* word, int32_t left) {
  const __mmask64 loaded = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
  const __m512i bytes = _mm512_maskz_loadu_epi8(loaded, word);
  const __m512i low_table = _mm512_loadu_si512(byte_classes_of.data());
  const __m512i high_table = _mm512_loadu_si512(byte_classes_of.data() + 64);
  const __mmask64 seven_bit = loaded & ~_mm512_movepi8_mask(bytes);
  const __m512i classes = _mm512_maskz_permutex2var_epi8(seven_bit, low_table, bytes, high_table);
  // A class's bit moved to the top of its byte by a left shift of the
  // 16-bit lanes (a low byte's bits that cross into the high byte land
  // below its top) and gathered by VPMOVB2M: two instructions with no
  // constant, where VPTESTMB needs the class's bit broadcast into a
  // register first.
  const auto has = [](__m512i all, uint8_t bit) __attribute__((target("avx512f,avx512bw"))) {
    const auto shift = static_cast<unsigned>(7 - __builtin_ctz(bit));
    return static_cast<uint64_t>(_mm512_movepi8_mask(_mm512_slli_epi16(all, shift)));
  };
  return WordMasks{_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(line_feed_byte)),
                   has(classes, byte_class::structure),
                   has(classes, byte_class::star),
                   has(classes, byte_class::slash),
                   has(classes, byte_class::identifier),
                   has(classes, byte_class::indentation),
                   has(classes, byte_class::colon),
                   has(classes, byte_class::initial),
                   has(classes, byte_class::second)};
}
#endif

// True where this build and the processor running it have `way`.
inline bool mask_sorting_available(MaskSorting way) {
  switch (way) {
    case MaskSorting::Fastest:
    case MaskSorting::Portable:
      return true;
    case MaskSorting::Sse2:
#if defined(CHECKER_BYTE_MASKS_SSE2)
      return true;
#else
      return false;
#endif
    case MaskSorting::Avx2:
#if defined(CHECKER_BYTE_MASKS_AVX2)
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
    case MaskSorting::Avx512:
#if defined(CHECKER_BYTE_MASKS_AVX512)
      return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
#else
      return false;
#endif
  }
  return false;
}

// The fastest way that this build and the processor have.
inline MaskSorting fastest_mask_sorting() {
  if (mask_sorting_available(MaskSorting::Avx512)) {
    return MaskSorting::Avx512;
  }
  if (mask_sorting_available(MaskSorting::Avx2)) {
    return MaskSorting::Avx2;
  }
  if (mask_sorting_available(MaskSorting::Sse2)) {
    return MaskSorting::Sse2;
  }
  return MaskSorting::Portable;
}

}  // namespace checker
