// The mask analysis against the token by token one: each line through
// list_line_in_window (analysis.cpp) and list_line_in_window_masked
// (mask_analysis.cpp) from the same state, under every way of sorting bytes
// into masks that this build and processor have, must write the same bytes
// and leave the same counts, comment state, previous character and line
// length. Lines: the edge cases of the rules at every place around the ends
// of a mask word and of the window, and real C (the system's headers, as
// they are and mangled). Also the ways of sorting against each other on
// every byte value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis.h"
#include "byte_masks.h"
#include "file_bytes.h"
#include "mask_analysis.h"
#include "memory_platform.h"
#include "scanner.h"
#include "test_support.h"

namespace checker::testing {
namespace {

constexpr int32_t longest_piece = 199;  // a line piece as the driver reads it

struct Outcome {
  std::string written;
  LineCounts counts;
  int16_t in_comment_after = 0;
  unsigned char prev_char_after = 0;
  int32_t length = 0;
};

std::string describe(const Outcome& outcome) {
  return "written \"" + visible(outcome.written) + "\", counts " +
         std::to_string(outcome.counts.keyword_count) + " " +
         std::to_string(outcome.counts.comment_count) + " " +
         std::to_string(outcome.counts.other_count) + " " +
         std::to_string(outcome.counts.block_start_count) + ", in_comment " +
         std::to_string(outcome.in_comment_after) + ", prev_char " +
         std::to_string(outcome.prev_char_after) + ", length " + std::to_string(outcome.length);
}

// Bytes that would change the tokens if the mask analysis let what it reads
// past the window count.
const std::string past_the_window = "*/:\"{}\n/*if:main:{\"*/\n";

// One way of the analysis on `window` (its `size` bytes, then bytes that it
// may read but must not use), from the given state.
template <typename Analysis>
Outcome run_way(const std::string& window, int32_t size, int16_t comment, unsigned char before,
                int16_t emphasis, Analysis analysis) {
  FakeSystem& system = FakeSystem::instance();
  std::string bytes = window.substr(0, static_cast<size_t>(size));
  while (bytes.size() < static_cast<size_t>(size + masked_read_slack)) {
    bytes += past_the_window;
  }
  in_comment = comment;
  prev_char = before;
  Outcome outcome;
  outcome.length = analysis(bytes.data(), size, emphasis, outcome.counts);
  outcome.written = system.take_output();
  outcome.in_comment_after = in_comment;
  outcome.prev_char_after = prev_char;
  return outcome;
}

// Gives "" where both ways agree on the window under `way`, else what each
// gave.
std::string compare_ways(const std::string& window, int32_t size, int16_t comment,
                         unsigned char before, int16_t emphasis, MaskSorting way) {
  const Outcome by_tokens =
      run_way(window, size, comment, before, emphasis,
              [](const char* text, int32_t count, int16_t marks, LineCounts& counts) {
                return list_line_in_window(text, count, marks, counts);
              });
  EXPECT_TRUE(set_mask_sorting(way));
  const Outcome by_masks =
      run_way(window, size, comment, before, emphasis,
              [](const char* text, int32_t count, int16_t marks, LineCounts& counts) {
                return list_line_in_window_masked(text, count, marks, counts);
              });
  set_mask_sorting(MaskSorting::Fastest);
  const std::string tokens = describe(by_tokens);
  const std::string masks = describe(by_masks);
  return tokens == masks ? "" : "tokens: " + tokens + "\nmasks:  " + masks;
}

std::vector<MaskSorting> available_ways() {
  std::vector<MaskSorting> ways;
  for (const MaskSorting way :
       {MaskSorting::Portable, MaskSorting::Sse2, MaskSorting::Avx2, MaskSorting::Avx512}) {
    if (set_mask_sorting(way)) {
      ways.push_back(way);
    }
  }
  set_mask_sorting(MaskSorting::Fastest);
  return ways;
}

// Every window of `line` as the driver could hand it over (the bytes up to
// and with the first line feed, or a piece of 199 bytes), in every state
// that a line can start in and with and without emphasis, both ways.
void expect_ways_agree(const std::string& line, const std::string& name) {
  FakeSystem::instance().clear();
  for (const MaskSorting way : available_ways()) {
    for (const int16_t comment : {int16_t{0}, int16_t{1}}) {
      for (const unsigned char before :
           {static_cast<unsigned char>('\n'), static_cast<unsigned char>('*')}) {
        for (const int16_t emphasis : {int16_t{0}, int16_t{1}}) {
          const size_t feed = line.find('\n');
          const size_t through =
              feed == std::string::npos ? line.size() : std::min(feed + 1, line.size());
          const auto size =
              static_cast<int32_t>(std::min(through, static_cast<size_t>(longest_piece)));
          if (size == 0) {
            continue;
          }
          const std::string difference = compare_ways(line, size, comment, before, emphasis, way);
          EXPECT_EQ(difference, "")
              << name << " \"" << visible(line.substr(0, size)) << "\" way "
              << static_cast<int>(way) << " in_comment " << comment << " emphasis " << emphasis;
        }
      }
    }
  }
}

// Short texts in which the rules meet: each is tried on its own and at
// every place around the ends of the first mask word and of the window (cut
// at 199 bytes), after filler bytes.
const char* const rule_texts[] = {
    "if (x) {\n",
    "main() { return 0; }\n",
    "lab: goto lab;\n",
    "default:\n",
    "ifx: else\n",
    "a?b:c\n",
    "std::size_t\n",
    "/* a */ /* b */ c\n",
    "/**/\n",
    "/*/ x */\n",
    "*/\n",
    "x = 1; /**/\n",
    "/* open\n",
    "close */ if\n",
    "**/ while\n",
    "\"{ /* if */\" for\n",
    "'\"' { '\"\n",
    "\"abc\\\"def\" do \"\n",
    "\"\n",
    "{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}\n",
    "/*   \t text */\n",
    "xif returning breaks case1: continue\n",
    "// if // while\n",
    "\t  \t  \n",
    "\x80if \xFFwhile \x00goto\n",
    "switch",
    "main:",
    "/",
    "*",
    "x/",
    "ab:",
};

TEST(MaskAnalysis, AgreesWithTokenAnalysisWhereTheRulesMeet) {
  for (const char* text : rule_texts) {
    const std::string rule = text;
    for (const char filler : {' ', 'x', '\t'}) {
      for (int32_t before = 0; before <= 200; before += before < 70 || before >= 180 ? 1 : 9) {
        const std::string line = std::string(static_cast<size_t>(before), filler) + rule;
        expect_ways_agree(line, text);
        if (HasFailure()) {
          return;
        }
      }
    }
  }
}

TEST(MaskAnalysis, AgreesWithTokenAnalysisOnLinesOfEveryLength) {
  // Lines of identifier bytes, of braces and of comment text from 1 to 210
  // bytes, with and without a line feed: every place of the line's end in
  // a word and the window cut at 199 bytes.
  for (const char* unit : {"a", "{", "x:", "*/", " ", "\"", "if ", "/*"}) {
    for (int32_t length = 1; length <= 210; ++length) {
      std::string line;
      while (line.size() < static_cast<size_t>(length)) {
        line += unit;
      }
      line.resize(static_cast<size_t>(length));
      expect_ways_agree(line, unit);
      expect_ways_agree(line + "\n", unit);
      if (HasFailure()) {
        return;
      }
    }
  }
}

// A zero byte is data like any other.
TEST(MaskAnalysis, AgreesWithTokenAnalysisOnZeroBytes) {
  constexpr char zero_bytes[] = "if\0while\0{\0\"\0\"\0/\0*\0*/\n";
  expect_ways_agree(std::string(zero_bytes, sizeof zero_bytes - 1), "zero bytes");
}

// About a megabyte of the system's headers, every seventh in name order;
// empty where there are none.
std::string system_header_sample() {
  const std::filesystem::path headers = "/usr/include";
  if (!std::filesystem::is_directory(headers)) {
    return "";
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           headers, std::filesystem::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().extension() == ".h") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::string text;
  for (size_t index = 0; index < files.size() && text.size() < 1'000'000; index += 7) {
    text += read_file(files[index]);
  }
  return text;
}

// The real-C differential: the system's headers, line by line as the driver
// reads them, carried state and all, and the same bytes mangled (every
// seventh byte replaced by one of the bytes the rules look at).
TEST(MaskAnalysis, AgreesWithTokenAnalysisOnSystemHeaders) {
  const std::string text = system_header_sample();
  if (text.empty()) {
    GTEST_SKIP() << "no /usr/include";
  }
  std::string mangled = text;
  const char rule_bytes[] = "*/{}\":\n\t '_i";
  for (size_t index = 0; index < mangled.size(); index += 7) {
    mangled[index] = rule_bytes[(index / 7) % (sizeof rule_bytes - 1)];
  }
  FakeSystem::instance().clear();
  for (const std::string* source : {&text, static_cast<const std::string*>(&mangled)}) {
    for (const MaskSorting way : available_ways()) {
      reset_scanner_state();
      reset_analysis_state();
      size_t position = 0;
      size_t lines = 0;
      while (position < source->size()) {
        const size_t feed = source->find('\n', position);
        const size_t through = feed == std::string::npos ? source->size() : feed + 1;
        const auto size =
            static_cast<int32_t>(std::min(through - position, static_cast<size_t>(longest_piece)));
        const std::string window = source->substr(position, static_cast<size_t>(size));
        const int16_t comment = in_comment;
        const unsigned char before = prev_char;
        const std::string difference = compare_ways(window, size, comment, before, 0, way);
        ASSERT_EQ(difference, "") << "line " << lines << " \"" << visible(window) << "\" way "
                                  << static_cast<int>(way);
        // Go on from the state that the token by token analysis leaves.
        in_comment = comment;
        prev_char = before;
        LineCounts counts;
        list_line_in_window(window.data(), size, 0, counts);
        FakeSystem::instance().take_output();
        position += static_cast<size_t>(size);
        ++lines;
      }
    }
  }
}

// What a run of lines leaves: the bytes written, each line's counts, the
// bytes taken and the state after them.
struct RunOutcome {
  std::string written;
  std::string counts;  // each line's four counts
  int32_t taken = 0;
  int16_t in_comment_after = 0;
  unsigned char prev_char_after = 0;
};

std::string describe(const RunOutcome& outcome) {
  return "taken " + std::to_string(outcome.taken) + ", written \"" + visible(outcome.written) +
         "\", counts " + outcome.counts + ", in_comment " +
         std::to_string(outcome.in_comment_after) + ", prev_char " +
         std::to_string(outcome.prev_char_after);
}

std::string judged_counts;  // what judge_into_text was handed, line by line

void judge_into_text(const LineCounts& counts) {
  judged_counts += std::to_string(counts.keyword_count) + " " +
                   std::to_string(counts.comment_count) + " " + std::to_string(counts.other_count) +
                   " " + std::to_string(counts.block_start_count) + "; ";
}

// The run `text` through list_lines_in_run_masked under `way`, with bytes
// past it that it may read but must not use.
RunOutcome run_of_lines(const std::string& text, int16_t comment, unsigned char before,
                        int16_t emphasis, MaskSorting way) {
  std::string bytes = text;
  while (bytes.size() < text.size() + static_cast<size_t>(masked_read_slack)) {
    bytes += past_the_window;
  }
  EXPECT_TRUE(set_mask_sorting(way));
  in_comment = comment;
  prev_char = before;
  judged_counts.clear();
  RunOutcome outcome;
  outcome.taken = list_lines_in_run_masked(bytes.data(), static_cast<int32_t>(text.size()),
                                           emphasis, judge_into_text);
  set_mask_sorting(MaskSorting::Fastest);
  outcome.written = FakeSystem::instance().take_output();
  outcome.counts = judged_counts;
  outcome.in_comment_after = in_comment;
  outcome.prev_char_after = prev_char;
  return outcome;
}

// The first `taken` bytes of `text` line by line through the token by
// token analysis, as the driver would hand them over.
RunOutcome lines_by_tokens(const std::string& text, int32_t taken, int16_t comment,
                           unsigned char before, int16_t emphasis) {
  in_comment = comment;
  prev_char = before;
  judged_counts.clear();
  RunOutcome outcome;
  while (outcome.taken < taken) {
    std::string window = text.substr(static_cast<size_t>(outcome.taken), longest_piece);
    const auto size = static_cast<int32_t>(window.size());
    window += past_the_window;
    LineCounts counts;
    outcome.taken += list_line_in_window(window.data(), size, emphasis, counts);
    judge_into_text(counts);
  }
  outcome.written = FakeSystem::instance().take_output();
  outcome.counts = judged_counts;
  outcome.in_comment_after = in_comment;
  outcome.prev_char_after = prev_char;
  return outcome;
}

// Gives "" where the run of `text` agrees with the token by token analysis
// of the lines it took under every way, from the given state, and where it
// took what it must: every whole line of at most 199 bytes up to the first
// longer one, within the limit.
std::string compare_run(const std::string& text, int16_t comment, unsigned char before,
                        int16_t emphasis) {
  size_t must_take = 0;
  for (;;) {
    const size_t feed = text.find('\n', must_take);
    if (feed == std::string::npos || feed + 1 - must_take > static_cast<size_t>(longest_piece) ||
        feed + 1 > static_cast<size_t>(masked_run_most_bytes)) {
      break;
    }
    must_take = feed + 1;
  }
  for (const MaskSorting way : available_ways()) {
    const RunOutcome run = run_of_lines(text, comment, before, emphasis, way);
    const RunOutcome tokens =
        lines_by_tokens(text, static_cast<int32_t>(must_take), comment, before, emphasis);
    if (describe(run) != describe(tokens)) {
      return "way " + std::to_string(static_cast<int>(way)) + "\ntokens: " + describe(tokens) +
             "\nrun:    " + describe(run);
    }
  }
  return "";
}

// The rule texts as lines of one run, after filler, in both comment states
// and with and without emphasis; and runs that stop at a line of 199 bytes
// or more, at the end without a line feed, at the limit; and labels at a
// run's very start.
TEST(MaskAnalysisRuns, AgreeWithTokenAnalysisAndStopWhereTheyMust) {
  FakeSystem::instance().clear();
  for (const int32_t before : {0, 1, 7, 40, 62, 63, 64, 65, 120, 190, 197}) {
    std::string text;
    for (const char* rule : rule_texts) {
      text += std::string(static_cast<size_t>(before) % 70, ' ') + rule;
      if (text.back() != '\n') {
        text += '\n';
      }
      text += std::string(static_cast<size_t>(before), 'x') + rule + "\n\n";
    }
    for (const int16_t comment : {int16_t{0}, int16_t{1}}) {
      for (const int16_t emphasis : {int16_t{0}, int16_t{1}}) {
        ASSERT_EQ(compare_run(text, comment, '*', emphasis), "") << "filler " << before;
      }
    }
  }
  const std::string line_198 = std::string(197, 'a') + "\n";
  const std::string line_199 = std::string(198, '{') + "\n";
  const std::string line_200 = std::string(199, 'b') + "\n";
  const std::string hundreds = [] {
    std::string lines;
    while (lines.size() < 20'000) {
      lines += "if (x) { /* " + std::to_string(lines.size()) + " */\n";
    }
    return lines;
  }();
  const std::string cases[] = {
      line_198 + line_199 + "x\n",
      line_198 + line_200 + "x\n",
      line_200,
      "if x\nwhile",
      "lab: goto lab;\na:b:\n",
      "",
      "\n\n\n",
      "/* a\nb\n*/ c\n" + line_200,
      hundreds,
      line_198 + hundreds,
  };
  for (const std::string& text : cases) {
    ASSERT_EQ(compare_run(text, 0, '\n', 0), "") << visible(text.substr(0, 80));
  }
}

// The real-C differential for runs: the system's headers, a run after
// another as the driver takes them, each stopping line read token by token.
TEST(MaskAnalysisRuns, AgreeWithTokenAnalysisOnSystemHeaders) {
  const std::string text = system_header_sample();
  if (text.empty()) {
    GTEST_SKIP() << "no /usr/include";
  }
  FakeSystem::instance().clear();
  reset_scanner_state();
  reset_analysis_state();
  size_t position = 0;
  while (position < text.size()) {
    const std::string rest = text.substr(position, masked_run_most_bytes + longest_piece);
    const int16_t comment = in_comment;
    const unsigned char before = prev_char;
    ASSERT_EQ(compare_run(rest, comment, before, 0), "") << "at byte " << position;
    const RunOutcome tokens = lines_by_tokens(rest, 1, comment, before, 0);
    const RunOutcome run = run_of_lines(rest, comment, before, 0, MaskSorting::Fastest);
    const int32_t taken = run.taken > 0 ? run.taken : tokens.taken;
    in_comment = comment;
    prev_char = before;
    lines_by_tokens(rest, taken, comment, before, 0);
    position += static_cast<size_t>(taken);
  }
}

// The ways that sort sixty-four bytes at a time, where this build and the
// processor have them.
std::vector<WordMasks (*)(const char*, int32_t)> word_sorters() {
  std::vector<WordMasks (*)(const char*, int32_t)> sorters;
#if defined(CHECKER_BYTE_MASKS_AVX2)
  if (mask_sorting_available(MaskSorting::Avx2)) {
    sorters.push_back(word_masks_avx2);
  }
#endif
#if defined(CHECKER_BYTE_MASKS_AVX512)
  if (mask_sorting_available(MaskSorting::Avx512)) {
    sorters.push_back(word_masks_avx512);
  }
#endif
  return sorters;
}

// Every byte value at every place of a chunk, beside each of a few
// neighbours, sorts into the same masks each way.
TEST(ByteMasks, WaysAgreeOnEveryByte) {
  const auto sorters = word_sorters();
  for (const int neighbour : {0x00, int{'a'}, int{'/'}, 0x7F, 0x80, 0xFF}) {
    for (int byte = 0; byte < 256; ++byte) {
      for (int32_t place = 0; place < 64; ++place) {
        char word[64];
        std::fill(std::begin(word), std::end(word), static_cast<char>(neighbour));
        word[place] = static_cast<char>(byte);
        WordMasks from_chunks{};
        for (int32_t part = 0; part < 4; ++part) {
          const ChunkMasks found = chunk_masks_portable(word + part * chunk_size);
#if defined(CHECKER_BYTE_MASKS_SSE2)
          const ChunkMasks sse2 = chunk_masks_sse2(word + part * chunk_size);
          ASSERT_EQ(std::memcmp(&found, &sse2, sizeof found), 0)
              << "byte " << byte << " place " << place;
#endif
          place_chunk(from_chunks, found, part * chunk_size);
        }
        for (const auto sort_word : sorters) {
          const WordMasks whole = sort_word(word, 64);
          ASSERT_EQ(std::memcmp(&whole, &from_chunks, sizeof whole), 0)
              << "byte " << byte << " place " << place;
        }
      }
    }
  }
}

}  // namespace
}  // namespace checker::testing
