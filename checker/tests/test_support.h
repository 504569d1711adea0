// Helpers shared by the checker's tests: the token stream as compact text,
// bytes made readable in failure messages, and the exact report bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "memory_platform.h"
#include "scanner.h"

namespace checker::testing {

// How render_tokens takes the one-byte Other tokens.
enum class OtherTokens {
  OneCallEach,  // scan_token for every token
  InRuns,       // scan_past_others, as the analysis does
};

// Scans `text` as the analysis does, line after line, with the comment state
// set after CommentStart and cleared after CommentEnd, from the state at
// program start (or inside a comment). Renders each token as "code:length",
// separated by blanks, and each new line after a LineEnd as " |"; the tokens
// of a run of Others are rendered one by one, so both ways of taking them
// render alike.
inline std::string render_tokens(std::string_view text, int16_t start_in_comment = 0,
                                 OtherTokens others_taken = OtherTokens::OneCallEach) {
  reset_scanner_state();
  int16_t comment_state = start_in_comment;
  const char* position = text.data();
  const char* end = text.data() + text.size();
  std::string rendered;
  // Every token but the last LineEnd is at least one byte long, so this
  // bound is only met by a scanner that stopped moving.
  for (size_t guard = 0; guard <= text.size() + 1; ++guard) {
    int32_t length = 0;
    TokenCode code = TokenCode::LineEnd;
    if (others_taken == OtherTokens::InRuns) {
      int32_t others = 0;
      code = scan_past_others(position, end, comment_state, others, length);
      for (int32_t index = 0; index < others; ++index) {
        rendered += rendered.empty() ? "1:1" : " 1:1";
      }
      position += others;
    } else {
      code = scan_token(position, end, comment_state, length);
    }
    if (!rendered.empty()) {
      rendered += ' ';
    }
    rendered += std::to_string(static_cast<int>(code)) + ":" + std::to_string(length);
    if (code == TokenCode::CommentStart) {
      comment_state = 1;
    }
    if (code == TokenCode::CommentEnd) {
      comment_state = 0;
    }
    position += length;
    if (code == TokenCode::LineEnd) {
      if (position == end) {
        return rendered;
      }
      rendered += " |";
    }
  }
  return rendered + " (scanner stuck)";
}

// Bytes with the unprintable ones spelled out: \r, \n, \e, \t, \0, \xNN.
inline std::string visible(std::string_view bytes) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    switch (value) {
      case '\r':
        shown += "\\r";
        break;
      case '\n':
        shown += "\\n";
        break;
      case 0x1B:
        shown += "\\e";
        break;
      case '\t':
        shown += "\\t";
        break;
      case 0x00:
        shown += "\\0";
        break;
      default:
        if (value < 0x20 || value >= 0x7F) {
          shown += "\\x";
          shown += hex_digits[value >> 4];
          shown += hex_digits[value & 0x0F];
        } else {
          shown += byte;
        }
    }
  }
  return shown;
}

// The four statistics of the report's closing block.
struct Statistics {
  int32_t lines = 0;
  int32_t comment_lines = 0;
  int32_t blocks_without_comment = 0;
  int32_t keywords_without_comment = 0;
};

// The report's closing block as it reaches the file, CR LF and all.
inline std::string statistics_block(const Statistics& statistics) {
  return "******** Statistische Informationen *********\r\n\r\n"
         "  Anzahl der Programmzeilen ............... : " +
         std::to_string(statistics.lines) +
         "\r\n"
         "  Davon Zeilen mit Kommentar .............. : " +
         std::to_string(statistics.comment_lines) +
         "\r\n"
         "  Anzahl der Blockstarts ohne Kommentar ... : " +
         std::to_string(statistics.blocks_without_comment) +
         "\r\n"
         "  Anzahl der Schluesselworte ohne Kommentar : " +
         std::to_string(statistics.keywords_without_comment) + "\r\n";
}

// Findings written compactly, "5B 5K": line number, then B for the
// block-start finding or K for the keyword finding, as report lines.
inline std::string findings_lines(std::string_view compact) {
  std::string lines;
  size_t start = 0;
  while (start < compact.size()) {
    size_t stop = compact.find(' ', start);
    if (stop == std::string_view::npos) {
      stop = compact.size();
    }
    const std::string_view item = compact.substr(start, stop - start);
    if (!item.empty()) {
      const std::string number(item.substr(0, item.size() - 1));
      lines += number + (item.back() == 'B' ? " : Kein Kommentar nach Blockstart\r\n"
                                            : " : Schluesselwort ohne Kommentar\r\n");
    }
    start = stop + 1;
  }
  return lines;
}

// The whole report: findings, then statistics.
inline std::string expected_report(std::string_view compact_findings,
                                   const Statistics& statistics) {
  return findings_lines(compact_findings) + statistics_block(statistics);
}

}  // namespace checker::testing
