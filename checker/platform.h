// Everything the comment checker needs from the operating system: the
// command line, the exit status, text file streams, and the standard output
// handle. The checker calls nothing else of the system, so a real-mode DOS
// layer can take the place of the POSIX one (platform_posix.cpp) without a
// change to the checker.
//
// Text streams follow the DOS text convention: on input every carriage
// return is dropped and a Ctrl-Z byte ends the data; on output every line
// feed goes out as carriage return plus line feed. The standard output
// handle is written in text mode as well.
//
// Left out: closing a file. The end of the program flushes and closes every
// open stream.
#pragma once

#include <cstdint>

namespace checker {

// One open text stream; its storage belongs to the platform layer.
struct TextFile;

// Keeps the program's command line for program_argument; called once from
// main before anything else.
void start_program(int argument_count, char** arguments);

// The argument at `index` (0 is the program's own name), or a null pointer
// when the command line has fewer arguments.
const char* program_argument(int32_t index);

// Flushes and closes every open stream and ends the program with `status`.
[[noreturn]] void end_program(int32_t status);

// The buffered standard output stream, for messages.
TextFile* standard_output();

// Opens the named file for reading as a text stream; null on failure.
TextFile* open_text_read(const char* name);

// Opens the named file for writing as a text stream, created or emptied;
// null on failure.
TextFile* open_text_write(const char* name);

// 0 when `name` names the very file that `file` has open (the same file by
// identity, whatever the name), -1 when not or when `name` names nothing.
int16_t names_open_file(const TextFile* file, const char* name);

// Reads at most size - 1 bytes into `buffer`, stopping after a line feed, and
// ends them with a zero byte. Gives the number of bytes delivered (a zero
// byte among them is data), or 0 at the end of the data or after a read
// error.
int32_t read_text_line(TextFile* file, char* buffer, int32_t size);

// Writes a zero-terminated text.
void write_text(TextFile* file, const char* text);

// Writes `format` with its one "%d" replaced by `value` in decimal.
void print_text(TextFile* file, const char* format, int32_t value);

// Pushes everything written so far out to the file. Gives 0 when every byte
// ever written to the stream has reached the file, -1 when any write failed.
int16_t flush_text(TextFile* file);

// Writes `count` bytes to an output handle in text mode. Only the standard
// output handle (1) is served; the bytes may be gathered into larger writes,
// in unchanged order, and all are out before the program ends.
void write_handle(int16_t handle, const char* bytes, int32_t count);

} // namespace checker
