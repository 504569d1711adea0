// The raw operations that a platform layer gives the comment checker: the
// system's own calls and nothing more. Each platform implements them once,
// side by side: platform_posix.cpp on file descriptors, platform_dos.cpp on
// DOS handles through INT 21h, and the tests' in-memory layer on a fake file
// system. Everything above them, the text streams with their DOS text
// convention, the standard output buffer and the handle writes of the
// listing, is written once in text_files.cpp over these calls.
//
// Left out: closing a file. The end of the program closes every file.
#pragma once

#include <cstdint>

namespace checker {

// A file opened by the platform layer; no_file stands for none. Standard
// output is open before the program starts, as standard_output_handle of
// platform.h.
using FileHandle = int16_t;
constexpr FileHandle no_file = -1;

// What a text stream buffer is for: the platform layer sizes each to what it
// can afford.
enum class StreamUse : int8_t {
  StandardOutput,  // messages and listing; at least handle_room_most bytes
  Reading,         // the raw bytes of a file read as text
  Writing,         // the text form of a file written
};

// Bytes past the end of each stream buffer that stay readable: a reader
// may load a group of bytes that runs over the end of its data (and lets
// nothing it finds there count).
constexpr int32_t stream_read_slack = 32;

// A stream buffer the platform layer owns, with stream_read_slack readable
// bytes after its `size`; a size of 0 means none.
struct StreamBuffer {
  char8_t* bytes;
  int32_t size;
};

// Prepares the system side of the program; called once, before any other
// call of this header.
void start_system();

// The buffer for text stream `slot` (0 is standard output, then the files
// from 1 on) in its `use`, or a size of 0 when the platform has no buffer for
// that many streams. A slot's buffer is its own for as long as it is open.
StreamBuffer stream_buffer(int16_t slot, StreamUse use);

// Opens the named file for reading; no_file when it cannot be opened or is
// nothing that can be read as a file (a directory).
FileHandle open_for_reading(const char* name);

// Opens the named file for writing, created where it does not exist, emptied
// where it does. no_file, with the file left as it was, when it cannot be
// opened, when it is neither a file nor a device that a user names on
// purpose (a pipe, a directory), or when it is the very file that `input`
// (opened by open_for_reading from `input_name`) has open, under whatever
// name. The identity is judged before anything is emptied, on the files as
// opened, so that no other file can take its place in between.
FileHandle create_for_writing(const char* name, FileHandle input, const char* input_name);

// Reads up to `count` bytes: gives the count read, 0 at the end of the file,
// or a negative number on error.
int32_t read_bytes(FileHandle file, char* bytes, int32_t count);

// Writes exactly `count` bytes: gives 0 when all were written, a negative
// number when they could not be (a full disk, a reader that went away).
int32_t write_bytes(FileHandle file, const char* bytes, int32_t count);

// Ends the program with `status`; the system closes every file.
[[noreturn]] void exit_program(int32_t status);

}  // namespace checker
