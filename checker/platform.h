// Everything the comment checker needs from the operating system, in the
// form the checker uses: the command line, the exit status, text file
// streams, and the standard output handle. The checker calls nothing else of
// the system. These calls are written once, in text_files.cpp, over the raw
// operations of raw_platform.h, which each platform layer (POSIX, DOS, the
// tests' in-memory one) implements on its own system.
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

// One open text stream; its storage belongs to text_files.cpp.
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
// null on failure, and null with the file untouched when it is the very file
// that `input` has open, under whatever name.
TextFile* open_text_write(const char* name, const TextFile* input);

// Reads at most size - 1 bytes, stopping after a line feed, and sets `line`
// to where they stand: in `buffer`, ended with a zero byte, or where the
// stream's own buffer holds them together (valid up to the next read of the
// file; see TextReader::read_line_in_place). Gives the number of bytes
// delivered (a zero byte among them is data), or 0 at the end of the data
// or after a read error.
int32_t read_text_line(TextFile* file, char* buffer, int32_t size, const char*& line);

// Deliberate shortcut for a caller that finds a line's end itself, as the
// analysis does: where the stream's buffer holds the next line whole, as
// read_text_line would read it into a buffer of `size` bytes, sets `window`
// to where it starts and gives how many bytes from there hold it: the line
// is the bytes up to and with the first line feed among them, or all of
// them where none is. The line is not searched for. Gives 0 where the
// buffer does not hold it so; read_text_line then reads it. After a window,
// take_text_line passes the line's `count` bytes, and the next read starts
// after them.
int32_t text_line_window(TextFile* file, int32_t size, const char*& window);
void take_text_line(TextFile* file, int32_t count);
// Deliberate shortcut for the host build's mask analysis, which takes many
// lines at once: the stream's raw bytes from the next unread one up to and
// with the buffer's last line feed, where they hold no carriage return or
// Ctrl-Z (TextReader::plain_run); take_text_line passes what was taken.
int32_t text_plain_run(TextFile* file, const char*& run);

// Writes a zero-terminated text.
void write_text(TextFile* file, const char* text);

// A run total: wide enough never to overflow on any file a disk can hold.
using RunTotal = uint64_t;

// Writes `format` with its one "%d" replaced by `value` in decimal.
void print_text(TextFile* file, const char* format, RunTotal value);

// Writes the `digit_count` decimal digits of a number at `digits`, the
// `count` bytes of `text` (no line feed among them) and a line feed:
// print_text with the format "%d", the text and "\n", for a caller that
// keeps the number in decimal and knows the text's length.
void print_numbered_line(TextFile* file, const char* digits, int32_t digit_count, const char* text,
                         int32_t count);

// Pushes everything written so far out to the file. Gives 0 when every byte
// ever written to the stream has reached the file, -1 when any write failed.
int16_t flush_text(TextFile* file);

// Flushes every open stream and frees its slot, standard output's included.
// The end of the program does this; test harnesses call it between runs.
void finish_streams();

// The standard output handle, open before the program starts: where the
// listing goes, written in text mode.
constexpr int16_t standard_output_handle = 1;

// Most bytes that one piece of a handle write takes into standard output's
// buffer, and the room that they can fill there (each line feed takes two
// bytes). Standard output's buffer holds at least that room.
constexpr int32_t handle_piece_most_bytes = 256;
constexpr int32_t handle_room_most = 2 * handle_piece_most_bytes;

// Writes bytes from `bytes` on to output `handle` in text mode as one write
// call per byte would: one by one, each line feed as carriage return plus
// line feed, stopping after the first line feed or after `count` bytes,
// whichever comes first. The bytes go out with standard output's buffer, in
// order with everything written to it before, and all are out before the
// program ends. Only the standard output handle is served; the bytes for any
// other handle go nowhere.
//
// Deliberate shortcut: the bytes are gathered straight into the buffer, in
// pieces of at most handle_piece_most_bytes, eight at a time where eight are
// left (see byte_group.h); the bytes that reach the handle are the same.
void write_handle_to_newline(int16_t handle, const char* bytes, int32_t count);

// Deliberate shortcut for a caller that puts the bytes of its handle writes
// in text form itself (each line feed as carriage return plus line feed), as
// the mask analysis does with a whole listing line: the free room of
// standard output's buffer, where it holds at least `at_least` bytes after
// writing out what it holds, or null where it cannot (then the caller uses
// write_handle_to_newline). The bytes from there that the caller has put in
// up to `filled_to` are taken by take_handle_room, in order after
// everything written before; nothing else may be written in between.
char8_t* handle_room(int32_t at_least);
char8_t* handle_room_end();  // the end of the room that handle_room gave
void take_handle_room(char8_t* filled_to);

}  // namespace checker
