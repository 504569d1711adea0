// Driver of the comment checker: see driver.h for the two finding rules.
#include "driver.h"

#include "analysis.h"
#include "mask_analysis.h"
#include "platform.h"
#include "raw_platform.h"
#include "scanner.h"

namespace checker {

namespace {

static_assert(masked_read_slack <= stream_read_slack,
              "the mask analysis reads further past a window than a stream buffer allows");

constexpr const char* report_name = "vemo.err";  // always in the current directory
constexpr const char* emphasis_option = "-b";    // prefix of the second argument
constexpr int32_t line_buffer_size = 200;        // one read: at most 199 bytes and a zero byte

constexpr const char* missing_name_message = "Parameter Filename fehlt\n";
constexpr const char* source_open_message = "File kann nicht geoeffnet werden\n";
constexpr const char* report_open_message = "Error-File kann nicht geoeffnet werden\n";
constexpr const char* report_write_message = "Error-File kann nicht geschrieben werden\n";

// The findings, each as "%d" and this text and a line feed.
constexpr char block_start_finding[] = " : Kein Kommentar nach Blockstart";
constexpr char keyword_finding[] = " : Schluesselwort ohne Kommentar";

int16_t emphasis = 0;           // 1 when the option asks for printer emphasis
int16_t after_block_start = 0;  // 1 when the line before held a left brace

// A line number kept in decimal as well, stepped with the line count, so
// that a finding writes its digits with no long division. The last two
// digits are kept as a count from 0 to 99 and the ones before them as
// decimal digits: a step adds one to the count and, one step in a hundred,
// carries into the digits, the nines before them included, so that nearly
// every step goes the same way. Twenty digits hold every RunTotal.
class DecimalLineNumber {
 public:
  void reset() {
    for (char& digit : digits_) {
      digit = '0';
    }
    first_ = low_digits;
    low_ = 0;
  }
  void step() {
    if (++low_ == 100) [[unlikely]] {
      carry();
    }
  }
  // The digits, from the first one shown on, and their count in `count`:
  // from the first one before the count's that is no leading zero, else
  // the count's own, "0" before the first line.
  const char* digits(int32_t& count) {
    digits_[low_digits] = static_cast<char>('0' + low_ / 10);
    digits_[low_digits + 1] = static_cast<char>('0' + low_ % 10);
    int32_t shown_from = first_;
    if (shown_from == low_digits && low_ < 10) {
      shown_from = low_digits + 1;
    }
    count = digit_room - shown_from;
    return digits_ + shown_from;
  }

 private:
  static constexpr int32_t digit_room = 20;
  static constexpr int32_t low_digits = digit_room - 2;  // where the count's two digits go
  // The count from 99 on to 0, and one more in the digits before it.
  [[gnu::cold]] void carry() {
    low_ = 0;
    int32_t at = low_digits - 1;
    while (digits_[at] == '9' && at > 0) {
      digits_[at] = '0';
      --at;
    }
    ++digits_[at];
    if (at < first_) {
      first_ = at;
    }
  }
  char digits_[digit_room] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                              '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
  int32_t first_ = low_digits;  // the first digit before the count that is no leading zero, if any
  uint16_t low_ = 0;            // the last two digits' value
};

// Run totals, wide enough that no file a disk can hold makes them overflow.
RunTotal line_number = 0;               // lines read; the current line's number
DecimalLineNumber line_digits;          // line_number in decimal
RunTotal comment_lines = 0;             // lines with comment text
RunTotal blocks_without_comment = 0;    // block-start findings
RunTotal keywords_without_comment = 0;  // keyword findings

// Writes a finding of the current line: its number, `text` (`length`
// bytes) and a line feed.
void print_finding(TextFile* report, const char* text, int32_t length) {
  int32_t digit_count = 0;
  const char* digits = line_digits.digits(digit_count);
  print_numbered_line(report, digits, digit_count, text, length);
}

// Judges one line by its counts and writes its findings, the block-start
// finding first.
void judge_line(TextFile* report, const LineCounts& counts) {
  if (after_block_start == 1 && counts.comment_count == 0) {
    print_finding(report, block_start_finding, sizeof block_start_finding - 1);
    ++blocks_without_comment;
  }
  after_block_start = counts.block_start_count != 0 ? 1 : 0;
  if (counts.keyword_count != 0 && counts.comment_count == 0) {
    print_finding(report, keyword_finding, sizeof keyword_finding - 1);
    ++keywords_without_comment;
  }
  if (counts.comment_count != 0) {
    ++comment_lines;
  }
}

// Counts the next line and judges it.
void count_and_judge_line(TextFile* report, const LineCounts& counts) {
  ++line_number;
  line_digits.step();
  judge_line(report, counts);
}

#if defined(CHECKER_MASK_ANALYSIS)
constexpr int32_t lines_between_failed_runs = 32;
TextFile* run_report = nullptr;  // the report of the run, for judge_next_line

// count_and_judge_line for the mask analysis's runs of lines.
void judge_next_line(const LineCounts& counts) { count_and_judge_line(run_report, counts); }
#endif

void write_statistics(TextFile* report) {
  write_text(report, "******** Statistische Informationen *********\n\n");
  print_text(report, "  Anzahl der Programmzeilen ............... : %d\n", line_number);
  print_text(report, "  Davon Zeilen mit Kommentar .............. : %d\n", comment_lines);
  print_text(report, "  Anzahl der Blockstarts ohne Kommentar ... : %d\n", blocks_without_comment);
  print_text(report, "  Anzahl der Schluesselworte ohne Kommentar : %d\n",
             keywords_without_comment);
}

}  // namespace

int32_t run_checker() {
  TextFile* messages = standard_output();
  const char* source_name = program_argument(1);
  if (source_name == nullptr) {
    write_text(messages, missing_name_message);
    return failure_status;
  }
  TextFile* source = open_text_read(source_name);
  if (source == nullptr) {
    write_text(messages, source_open_message);
    return failure_status;
  }
  // Opening the report empties it; when it is the source file itself, under
  // whatever name, that would destroy the input, so it counts as a report
  // that cannot be opened.
  TextFile* report = open_text_write(report_name, source);
  if (report == nullptr) {
    write_text(messages, report_open_message);
    return failure_status;
  }
  const char* option = program_argument(2);
  if (option != nullptr && starts_with(emphasis_option, option) == 0) {
    emphasis = 1;
  }

  char line_buffer[line_buffer_size];
#if defined(CHECKER_MASK_ANALYSIS)
  run_report = report;
  int32_t lines_before_run = 0;  // lines to take one by one before a run is tried again
#endif
  for (;;) {
#if defined(CHECKER_MASK_ANALYSIS)
    // The lines that the stream's buffer holds whole, many at once; the
    // line they stop before (a piece of a longer line, one that runs past
    // the buffer, one with a carriage return) takes the way below. Where
    // a run takes nothing, the next few lines go that way without a try:
    // in a file of long lines or of CR LF line ends nearly every try would
    // come to nothing.
    const char* run = nullptr;
    if (lines_before_run > 0) {
      --lines_before_run;
    } else if (const int32_t plain = text_plain_run(source, run); plain > 0) {
      const int32_t taken = list_lines_in_run_masked(run, plain, emphasis, judge_next_line);
      if (taken > 0) {
        take_text_line(source, taken);
        continue;
      }
      lines_before_run = lines_between_failed_runs;
    }
#endif
    // A line that the input buffer holds whole is analysed there, and
    // its end found by the analysis (see text_line_window).
    const char* line = nullptr;
    LineCounts counts{};
    const int32_t held = text_line_window(source, line_buffer_size, line);
    if (held > 0) {
#if defined(CHECKER_MASK_ANALYSIS)
      take_text_line(source, list_line_in_window_masked(line, held, emphasis, counts));
#else
      take_text_line(source, list_line_in_window(line, held, emphasis, counts));
#endif
    } else {
      const int32_t delivered = read_text_line(source, line_buffer, line_buffer_size, line);
      if (delivered == 0) {
        break;
      }
      list_line(line, delivered, emphasis, counts);
    }
    count_and_judge_line(report, counts);
  }
  write_statistics(report);

  // A report that did not reach the file in full (a full disk) must not
  // pass for a completed run.
  if (flush_text(report) != 0) {
    write_text(messages, report_write_message);
    return failure_status;
  }
  return success_status;
}

void reset_run_state() {
  emphasis = 0;
  after_block_start = 0;
  line_number = 0;
  line_digits.reset();
  comment_lines = 0;
  blocks_without_comment = 0;
  keywords_without_comment = 0;
  reset_scanner_state();
  reset_analysis_state();
}

}  // namespace checker
