// libFuzzer target for the comment checker: arbitrary bytes as a source
// file, through the line reader, scanner, analysis and driver, on the
// in-memory platform layer (the listing goes to its sink, never to the real
// standard output).
//
// Two passes over each input:
// 1. The whole driver, as a run of vemo on a file holding the bytes. Checks
//    that it completes with status 0, that the report ends with its
//    statistics and that every listing line ends with CR LF.
// 2. The same lines read by the line reader, each copied into a heap block of
//    exactly the bytes delivered, so that AddressSanitizer stops any read
//    past them, and listed one by one. Checks the counts against a plain
//    walk of the line with one scan_token call per token (the analysis takes
//    runs of one-byte Others in one step, which must change nothing), the
//    listing line's size, and that the listing equals pass 1's.
//
// 3. The same lines once more through the host build's mask analysis
//    (mask_analysis.h), once for each way of sorting bytes into masks that
//    the build and the processor have, each line in a heap block with the
//    bytes that the analysis may read past it filled with bytes that would
//    change a result if they counted (comment closers and openers, colons,
//    quotes, line feeds). Checks that every way gives what the token by
//    token analysis gives: the bytes written, the counts, the comment state
//    and the previous character after the line, and the line's length. And
//    every sixteen bytes of the input sorted the portable way, with SSE2
//    and with AVX-512, give the same masks.
//
// 4. The input as one run of lines (list_lines_in_run_masked), up to its
//    first carriage return or Ctrl-Z, each way of sorting against the token
//    by token analysis of the same lines: the bytes taken, the bytes
//    written, each line's counts and the state after them.
//
// The size of the input picks the options (emphasis, raw read size), so that
// every seed file is plain source text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "analysis.h"
#include "byte_masks.h"
#include "driver.h"
#include "mask_analysis.h"
#include "memory_platform.h"
#include "scanner.h"
#include "text_stream.h"

namespace {

using checker::testing::FakeSystem;

constexpr int32_t line_buffer_size = 200;
constexpr int32_t read_chunk_sizes[] = {4096, 1, 2, 3, 7, 64};

void require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t offset;
  int32_t chunk_size;
};

int32_t memory_read(void* context, char* bytes, int32_t count) {
  auto* source = static_cast<MemorySource*>(context);
  size_t take = source->size - source->offset;
  take = take < static_cast<size_t>(count) ? take : static_cast<size_t>(count);
  take = take < static_cast<size_t>(source->chunk_size) ? take
                                                        : static_cast<size_t>(source->chunk_size);
  std::memcpy(bytes, source->data + source->offset, take);
  source->offset += take;
  return static_cast<int32_t>(take);
}

// The input read line by line as the driver reads it, through a text
// stream over the bytes in pieces of `chunk_size`.
struct MemoryLines {
  MemoryLines(const uint8_t* data, size_t size, int32_t chunk_size)
      : source{data, size, 0, chunk_size} {
    reader.start(memory_read, &source, buffer, static_cast<int32_t>(sizeof buffer));
  }
  MemorySource source;
  char buffer[4096];
  checker::TextReader reader;
};

std::string run_driver(const uint8_t* data, size_t size, bool emphasis, int32_t chunk_size) {
  FakeSystem& system = FakeSystem::instance();
  system.clear();
  system.set_read_chunk_size(chunk_size);
  system.add_file("input.c", std::string(reinterpret_cast<const char*>(data), size));
  const checker::testing::RunResult result =
      checker::testing::run_vemo({"vemo", "input.c", emphasis ? "-b" : "-B"});
  require(result.status == checker::success_status);
  require(result.report.has_value());
  const size_t statistics =
      result.report->rfind("******** Statistische Informationen *********\r\n\r\n");
  require(statistics != std::string::npos);
  require(result.report->find("  Anzahl der Schluesselworte ohne Kommentar : ", statistics) !=
          std::string::npos);
  require(ends_with(*result.report, "\r\n"));
  require(result.output.empty() || ends_with(result.output, "\r\n"));
  return result.output;
}

// The counts, comment state and previous character that one scan_token call
// per token gives for the line, leaving the checker's state as it found it.
struct TokenWalk {
  checker::LineCounts counts;
  int16_t in_comment_after = 0;
  unsigned char prev_char_after = 0;
};

TokenWalk walk_tokens(const char* text, const char* end) {
  const unsigned char saved_prev_char = checker::prev_char;
  TokenWalk walk;
  int16_t comment_state = checker::in_comment;
  for (;;) {
    int32_t length = 0;
    const checker::TokenCode code = checker::scan_token(text, end, comment_state, length);
    require(length >= 0 && length <= end - text);
    if (code == checker::TokenCode::LineEnd) {
      break;
    }
    require(length >= 1);
    switch (code) {
      case checker::TokenCode::CommentStart:
        comment_state = 1;
        break;
      case checker::TokenCode::CommentEnd:
        comment_state = 0;
        break;
      case checker::TokenCode::CommentText:
        ++walk.counts.comment_count;
        break;
      case checker::TokenCode::BlockStart:
        ++walk.counts.block_start_count;
        break;
      case checker::TokenCode::Other:
        ++walk.counts.other_count;
        break;
      case checker::TokenCode::BlockEnd:
        break;
      default:
        require(checker::is_keyword_or_label(code));
        ++walk.counts.keyword_count;
        break;
    }
    text += length;
  }
  walk.in_comment_after = comment_state;
  walk.prev_char_after = checker::prev_char;
  checker::prev_char = saved_prev_char;
  return walk;
}

std::string list_lines_one_by_one(const uint8_t* data, size_t size, bool emphasis,
                                  int32_t chunk_size) {
  FakeSystem& system = FakeSystem::instance();
  system.clear();
  checker::reset_run_state();
  MemoryLines input(data, size, chunk_size);
  char line[line_buffer_size];
  std::string listing;
  for (;;) {
    const int32_t delivered = input.reader.read_line(line, line_buffer_size);
    require(delivered >= 0 && delivered < line_buffer_size);
    if (delivered == 0) {
      break;
    }
    char* exact = new char[static_cast<size_t>(delivered)];
    std::memcpy(exact, line, static_cast<size_t>(delivered));
    size_t indentation = 0;
    while (indentation < static_cast<size_t>(delivered) &&
           (line[indentation] == ' ' || line[indentation] == '\t')) {
      ++indentation;
    }
    const TokenWalk walk = walk_tokens(exact + indentation, exact + delivered);
    checker::LineCounts counts;
    const int16_t listed = checker::list_line(exact, delivered, emphasis ? 1 : 0, counts);
    delete[] exact;
    require(counts.keyword_count == walk.counts.keyword_count);
    require(counts.comment_count == walk.counts.comment_count);
    require(counts.other_count == walk.counts.other_count);
    require(counts.block_start_count == walk.counts.block_start_count);
    require(checker::in_comment == walk.in_comment_after);
    require(checker::prev_char == walk.prev_char_after);

    require(counts.keyword_count >= 0 && counts.comment_count >= 0 && counts.other_count >= 0 &&
            counts.block_start_count >= 0);
    require(counts.keyword_count + counts.comment_count + counts.other_count +
                counts.block_start_count <=
            delivered);
    const std::string written = system.take_output();
    if (listed != 0) {
      require(listed == -1 && written.empty());
      continue;
    }
    // Indentation, then the listing line: its line feed (now CR LF) is
    // its last byte and lies within the 200-byte buffer.
    require(ends_with(written, "\r\n"));
    require(written.find('\n') == written.size() - 1);
    require(written.compare(0, indentation, line, indentation) == 0);
    // The CR before the line feed is the platform's; it is not in the buffer.
    require(written.size() - 1 - indentation <= static_cast<size_t>(checker::listing_line_size));
    listing += written;
  }
  return listing;
}

// What one line's analysis leaves: the bytes written, the counts, the
// comment state, the previous character and the line's length.
struct LineOutcome {
  std::string written;
  checker::LineCounts counts;
  int16_t in_comment_after = 0;
  unsigned char prev_char_after = 0;
  int32_t length = 0;
};

bool same_outcome(const LineOutcome& one, const LineOutcome& other) {
  return one.written == other.written && one.counts.keyword_count == other.counts.keyword_count &&
         one.counts.comment_count == other.counts.comment_count &&
         one.counts.other_count == other.counts.other_count &&
         one.counts.block_start_count == other.counts.block_start_count &&
         one.in_comment_after == other.in_comment_after &&
         one.prev_char_after == other.prev_char_after && one.length == other.length;
}

// Bytes that would change a line's tokens if the mask analysis let what it
// reads past the line count.
constexpr char past_the_line[] = "*/:\"{}\n/*if:";

// The line through the token by token analysis (list_line_in_window of
// analysis.cpp) and through the mask analysis, from the same state; gives
// false where they differ. The checker's state is left as the token by
// token analysis leaves it.
bool masked_agrees(const char* line, int32_t delivered, bool emphasis, int16_t comment_before,
                   unsigned char prev_before, checker::MaskSorting way) {
  FakeSystem& system = FakeSystem::instance();
  std::string padded(line, static_cast<size_t>(delivered));
  for (int32_t index = 0; index < checker::masked_read_slack; ++index) {
    padded += past_the_line[index % (sizeof past_the_line - 1)];
  }
  // A heap block of exactly the line and the bytes that may be read past it.
  char* block = new char[padded.size()];
  std::memcpy(block, padded.data(), padded.size());

  // The line listed by `list` from the state before it.
  const auto outcome_of =
      [&](int32_t (*list)(const char*, int32_t, int16_t, checker::LineCounts&)) {
        LineOutcome outcome;
        checker::in_comment = comment_before;
        checker::prev_char = prev_before;
        outcome.length = list(block, delivered, emphasis ? 1 : 0, outcome.counts);
        outcome.written = system.take_output();
        outcome.in_comment_after = checker::in_comment;
        outcome.prev_char_after = checker::prev_char;
        return outcome;
      };
  const LineOutcome token_by_token = outcome_of(checker::list_line_in_window);
  require(checker::set_mask_sorting(way));
  const LineOutcome masked = outcome_of(checker::list_line_in_window_masked);
  delete[] block;

  checker::in_comment = token_by_token.in_comment_after;
  checker::prev_char = token_by_token.prev_char_after;
  return same_outcome(token_by_token, masked);
}

void compare_mask_analysis(const uint8_t* data, size_t size, bool emphasis, int32_t chunk_size) {
  constexpr checker::MaskSorting ways[] = {checker::MaskSorting::Portable,
                                           checker::MaskSorting::Sse2, checker::MaskSorting::Avx2,
                                           checker::MaskSorting::Avx512};
  FakeSystem& system = FakeSystem::instance();
  for (const checker::MaskSorting way : ways) {
    if (!checker::set_mask_sorting(way)) {
      continue;
    }
    system.clear();
    // A standard output buffer too small for the room that the mask
    // analysis asks for sends it the other way, through the handle writes.
    system.set_output_buffer_size((size & 8) != 0 ? 24 : 0);
    checker::reset_run_state();
    MemoryLines input(data, size, chunk_size);
    char line[line_buffer_size];
    for (;;) {
      const int32_t delivered = input.reader.read_line(line, line_buffer_size);
      if (delivered == 0) {
        break;
      }
      require(
          masked_agrees(line, delivered, emphasis, checker::in_comment, checker::prev_char, way));
    }
  }
  require(checker::set_mask_sorting(checker::MaskSorting::Fastest));
}

std::string judged;  // the counts that judge_into handed on, line by line

void judge_into(const checker::LineCounts& counts) {
  const int32_t values[] = {counts.keyword_count, counts.comment_count, counts.other_count,
                            counts.block_start_count};
  for (const int32_t value : values) {
    judged += std::to_string(value) + ' ';
  }
  judged += ';';
}

// The input up to its first carriage return or Ctrl-Z, as the stream
// hands it to the mask analysis, taken as a run of lines (in a heap block
// with bytes past it that would change a result if they counted) under
// each way of sorting, from a state that the size picks. Checks that the
// run took every whole line of at most 199 bytes up to the first longer
// one (within its limit), and that the bytes written, each line's counts
// and the state after them are what the token by token analysis gives.
void compare_runs(const uint8_t* data, size_t size, bool emphasis) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const size_t stop = std::min(text.find('\r'), text.find('\x1A'));
  if (stop != std::string::npos) {
    text.resize(stop);
  }
  size_t must_take = 0;
  for (size_t feed; (feed = text.find('\n', must_take)) != std::string::npos &&
                    feed + 1 - must_take < line_buffer_size &&
                    feed + 1 <= static_cast<size_t>(checker::masked_run_most_bytes);) {
    must_take = feed + 1;
  }
  const int16_t comment_before = (size & 4) != 0 ? 1 : 0;
  const unsigned char prev_before = (size & 2) != 0 ? '*' : '\n';
  const int16_t marks = emphasis ? 1 : 0;
  FakeSystem& system = FakeSystem::instance();
  system.clear();

  // The token by token analysis, line by line.
  checker::in_comment = comment_before;
  checker::prev_char = prev_before;
  judged.clear();
  for (size_t position = 0; position < must_take;) {
    std::string window = text.substr(position, line_buffer_size - 1);
    const auto count = static_cast<int32_t>(window.size());
    window += past_the_line;
    checker::LineCounts counts;
    position +=
        static_cast<size_t>(checker::list_line_in_window(window.data(), count, marks, counts));
    judge_into(counts);
  }
  const std::string by_tokens = system.take_output() + judged;
  const int16_t comment_after = checker::in_comment;
  const unsigned char prev_after = checker::prev_char;

  constexpr checker::MaskSorting ways[] = {checker::MaskSorting::Portable,
                                           checker::MaskSorting::Sse2, checker::MaskSorting::Avx2,
                                           checker::MaskSorting::Avx512};
  for (const checker::MaskSorting way : ways) {
    if (!checker::set_mask_sorting(way)) {
      continue;
    }
    char* block = new char[text.size() + checker::masked_read_slack];
    std::memcpy(block, text.data(), text.size());
    for (int32_t index = 0; index < checker::masked_read_slack; ++index) {
      block[text.size() + index] = past_the_line[index % (sizeof past_the_line - 1)];
    }
    checker::in_comment = comment_before;
    checker::prev_char = prev_before;
    judged.clear();
    const int32_t taken = checker::list_lines_in_run_masked(
        block, static_cast<int32_t>(text.size()), marks, judge_into);
    delete[] block;
    require(static_cast<size_t>(taken) == must_take);
    require(system.take_output() + judged == by_tokens);
    require(checker::in_comment == comment_after && checker::prev_char == prev_after);
  }
  require(checker::set_mask_sorting(checker::MaskSorting::Fastest));
}

// Every sixteen bytes of the input (a zero byte after its end) sort into
// the same masks each way.
void compare_sortings(const uint8_t* data, size_t size) {
  for (size_t offset = 0; offset < size; offset += checker::chunk_size) {
    char chunk[64] = {};
    const size_t take = size - offset < sizeof chunk ? size - offset : sizeof chunk;
    std::memcpy(chunk, data + offset, take);
    const checker::ChunkMasks portable = checker::chunk_masks_portable(chunk);
#if defined(CHECKER_BYTE_MASKS_SSE2)
    const checker::ChunkMasks sse2 = checker::chunk_masks_sse2(chunk);
    require(std::memcmp(&portable, &sse2, sizeof portable) == 0);
#endif
#if defined(CHECKER_BYTE_MASKS_AVX2)
    // All sixty-four bytes, the zero bytes after the input's end among them.
    if (checker::mask_sorting_available(checker::MaskSorting::Avx2)) {
      checker::WordMasks from_chunks{};
      for (int32_t part = 0; part < 4; ++part) {
        checker::place_chunk(from_chunks,
                             checker::chunk_masks_portable(chunk + part * checker::chunk_size),
                             part * checker::chunk_size);
      }
      const checker::WordMasks word = checker::word_masks_avx2(chunk, 64);
      require(std::memcmp(&word, &from_chunks, sizeof word) == 0);
    }
#endif
#if defined(CHECKER_BYTE_MASKS_AVX512)
    if (checker::mask_sorting_available(checker::MaskSorting::Avx512)) {
      const int32_t left = static_cast<int32_t>(take);
      const checker::WordMasks word = checker::word_masks_avx512(chunk, left);
      checker::WordMasks from_chunks{};
      for (int32_t part = 0; part < 4; ++part) {
        char piece[checker::chunk_size] = {};
        const int32_t start = part * checker::chunk_size;
        for (int32_t index = 0; index < checker::chunk_size && start + index < left; ++index) {
          piece[index] = chunk[start + index];
        }
        checker::place_chunk(from_chunks, checker::chunk_masks_portable(piece), start);
      }
      require(std::memcmp(&word, &from_chunks, sizeof word) == 0);
    }
#endif
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool emphasis = (size & 1) != 0;
  const int32_t chunk_size =
      read_chunk_sizes[(size >> 1) % (sizeof read_chunk_sizes / sizeof read_chunk_sizes[0])];
  const std::string whole_run = run_driver(data, size, emphasis, chunk_size);
  const std::string line_by_line = list_lines_one_by_one(data, size, emphasis, chunk_size);
  require(whole_run == line_by_line);
  compare_mask_analysis(data, size, emphasis, chunk_size);
  compare_runs(data, size, emphasis);
  compare_sortings(data, size);
  return 0;
}
