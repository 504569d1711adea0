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

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Reads at most size - 1 bytes, stopping after a line feed, and sets `line`
// to where they stand: in `buffer`, ended with a zero byte, or where the
// stream's own buffer holds them together (valid up to the next read of the
// file; see TextReader::read_line_in_place). Gives the number of bytes
// delivered (a zero byte among them is data), or 0 at the end of the data
// or after a read error.
int32_t read_text_line(TextFile* file, char* buffer, int32_t size, const char*& line);

// Writes a zero-terminated text.
void write_text(TextFile* file, const char* text);

// Writes `format` with its one "%d" replaced by `value` in decimal.
void print_text(TextFile* file, const char* format, int32_t value);

// Pushes everything written so far out to the file. Gives 0 when every byte
// ever written to the stream has reached the file, -1 when any write failed.
int16_t flush_text(TextFile* file);

// Most one-byte writes that one HandleWriter takes, and the room that they
// can fill (each line feed takes two bytes). A platform's handle buffer
// holds at least that room.
constexpr int32_t handle_writer_most_puts = 256;
constexpr int32_t handle_room_most = 2 * handle_writer_most_puts;

// The free room of an output handle's buffer: bytes go in at `next`, up to
// `end`, already in text form (a line feed as carriage return plus line
// feed).
struct HandleRoom {
    char8_t* next;
    char8_t* end;
};

// The room left in the buffer of output `handle`, at least `at_least` bytes
// (at most handle_room_most); the buffer is written out first where less is
// left. Only the standard output handle (1) is served; any other handle gets
// a scratch room whose bytes go nowhere.
HandleRoom handle_room(int16_t handle, int32_t at_least);

// The bytes put into the room of `handle` up to `filled_to` are written:
// they go out with the buffer, after everything written before, and all are
// out before the program ends.
void handle_filled(int16_t handle, char8_t* filled_to);

// Writes to an output handle in text mode, one byte per call of put, at most
// as many calls as the writer was made for. The bytes are gathered into the
// handle's buffer, in unchanged order. Deliberate shortcut: the room for all
// of them is taken at once and its fill position held here, in a local
// object, rather than in the platform layer's stream, so that a run of
// one-byte writes keeps it in a register and tests nothing per byte but the
// line feed; the bytes that reach the handle are the same.
class HandleWriter {
public:
    // Ready for up to `puts` calls of put, at most handle_writer_most_puts.
    HandleWriter(int16_t handle, int32_t puts) : handle_(handle), room_(handle_room(handle, 2 * puts)) {}
    ~HandleWriter() { handle_filled(handle_, room_.next); }
    HandleWriter(const HandleWriter&) = delete;
    HandleWriter& operator=(const HandleWriter&) = delete;

    // One byte; a line feed goes out as carriage return plus line feed.
    void put(char byte) {
        if (byte == '\n') {
            *room_.next++ = u8'\r';
        }
        *room_.next++ = static_cast<char8_t>(byte);
    }

    // The first `count` (at most eight) of the eight bytes at `bytes`, none
    // of them a line feed, as `count` calls of put would send them. Deliberate
    // shortcut: all eight are stored in one step and the fill position moves
    // on by `count`, so the bytes past it are overwritten by later bytes or
    // never reach the handle; the bytes that do are the same. The caller
    // still has at least eight calls left, so the room (two bytes for each
    // call) holds all eight.
    void put_others_of_eight(const char* bytes, int32_t count) {
        std::memcpy(room_.next, bytes, eight_bytes);
        room_.next += count;
    }

private:
    static constexpr size_t eight_bytes = 8; // what put_others_of_eight stores at once

    int16_t handle_;
    HandleRoom room_;
};

} // namespace checker
