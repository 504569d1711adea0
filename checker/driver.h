// Driver of the comment checker `vemo`: takes the C source file named on the
// command line, hands each line to the line analysis (which writes the
// listing), and judges each line by its counts. Two rules make findings in
// the report file "vemo.err": a line after a line with a left brace must
// carry comment text, and a line with a keyword or label must carry comment
// text. After the last line the report closes with a block of statistics.
//
// Left out: closing the files one by one; the end of the program does it.
#pragma once

#include <cstdint>

namespace checker {

// Exit status of each failure.
constexpr int32_t failure_status = 10;

// Exit status of a completed run.
constexpr int32_t success_status = 0;

// Runs the checker over the command line that the platform layer holds.
// Gives the exit status: 0 for a completed run, 10 for each failure, which
// ends the run at once with its message on standard output.
int32_t run_checker();

// Puts every piece of static run state (the totals and flags here, the
// scanner's previous character, the comment state) back to its value at
// program start. Only the test and fuzz harnesses call this, to run the
// checker more than once in one process; a program run never does.
void reset_run_state();

}  // namespace checker
