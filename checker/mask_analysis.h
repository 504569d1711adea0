// The line analysis and listing of analysis.h done a second way, for the
// host build: the line's bytes are sorted into bit masks (byte_masks.h),
// and the analysis jumps from one byte that matters to the next (a rule
// byte, the start of a word, a comment closer, the line's end), counting the
// bytes in between as the Other tokens they are. The tokens, counts,
// listing, comment state and previous character are exactly those of
// list_line_in_window in analysis.cpp, which does it token by token through
// the scanner and which the DOS build keeps; the fuzz target and the tests
// hold the two against each other.
//
// Two ways in: list_line_in_window_masked takes one line and sorts just its
// bytes; list_lines_in_run_masked takes every line of a piece of the
// stream's buffer, sorted once for all of them, and is what the driver
// takes wherever it can. Left out: a line that the stream's buffer does not
// hold whole; the driver reads it into its line buffer and hands it to
// list_line.
#pragma once

#include <cstdint>

#include "analysis.h"
#include "byte_masks.h"

namespace checker {

// Bytes past a window that list_line_in_window_masked may read (never
// write, and never let what it finds there count): up to thirty-two bytes
// are loaded at a time (the AVX2 way; no load starts past the window), and
// an item is copied sixteen bytes at a time.
constexpr int32_t masked_read_slack = 32;

// Makes the mask analysis take `way` from now on; gives false, and changes
// nothing, where the build or the processor does not have it. Programs take
// the fastest, which they need not ask for; tests and the fuzz target
// compare the ways.
bool set_mask_sorting(MaskSorting way);

// list_line_in_window for a window of `size` bytes (1 to 199) from `window`
// on, where `masked_read_slack` bytes more are readable: the line that
// starts there, the bytes up to and with the first line feed among them or
// all of them where none is, analysed and listed to standard output. Gives
// the line's length.
int32_t list_line_in_window_masked(const char* window, int32_t size, int16_t emphasis,
                                   LineCounts& counts);

// What the driver does with each line's counts, in the order of the lines.
using LineJudge = void (*)(const LineCounts& counts);

// The lines of a run of `size` bytes from `run` on, a piece of the stream's
// raw data with no carriage return or Ctrl-Z in it (masked_read_slack bytes
// more readable), one after the other: each analysed and listed as
// list_line_in_window_masked does it and its counts handed to `judge`.
// Takes every line whose line feed lies in the run within 199 bytes of its
// start, within its first masked_run_most_bytes bytes; stops before the first line that does
// not, or that standard output's buffer has no room for, and gives the
// bytes taken.
constexpr int32_t masked_run_most_bytes = 16384;  // the limit: bytes of a run looked at
int32_t list_lines_in_run_masked(const char* run, int32_t size, int16_t emphasis, LineJudge judge);

}  // namespace checker
