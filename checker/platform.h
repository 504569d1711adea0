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

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Writes a zero-terminated text.
void write_text(TextFile* file, const char* text);

// A run total: wide enough never to overflow on any file a disk can hold.
using RunTotal = uint64_t;

// Writes `format` with its one "%d" replaced by `value` in decimal.
void print_text(TextFile* file, const char* format, RunTotal value);

// Pushes everything written so far out to the file. Gives 0 when every byte
// ever written to the stream has reached the file, -1 when any write failed.
int16_t flush_text(TextFile* file);

// Flushes every open stream and frees its slot, standard output's included.
// The end of the program does this; test harnesses call it between runs.
void finish_streams();

// Most one-byte writes that one HandleWriter is made for, and the room that
// they can fill (each line feed takes two bytes). Standard output's buffer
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
// a scratch room of handle_room_most bytes that go nowhere.
HandleRoom handle_room(int16_t handle, int32_t at_least);

// The bytes put into the room of `handle` up to `filled_to` are written:
// they go out with the buffer, after everything written before, and all are
// out before the program ends.
void handle_filled(int16_t handle, char8_t* filled_to);

// Writes to an output handle in text mode, one byte per call of put. The
// bytes are gathered into the handle's buffer, in unchanged order.
// Deliberate shortcut: a room is taken at once and its fill position held
// here, in a local object, rather than in the stream, so that a run of
// one-byte writes keeps it in a register; the bytes that reach the handle
// are the same. Every store first checks the room it needs against the room
// held, and takes a new room when that runs short, so no caller can write
// past it however many bytes it puts.
class HandleWriter {
public:
    // Takes room for `puts` calls of put at once (at most
    // handle_writer_most_puts are served so); more calls take more room.
    HandleWriter(int16_t handle, int32_t puts) : handle_(handle), room_(handle_room(handle, 2 * puts)) {}
    ~HandleWriter() { handle_filled(handle_, room_.next); }
    HandleWriter(const HandleWriter&) = delete;
    HandleWriter& operator=(const HandleWriter&) = delete;

    // One byte; a line feed goes out as carriage return plus line feed.
    void put(char byte) {
        if (room_.end - room_.next < line_feed_room) [[unlikely]] {
            take_new_room();
        }
        if (byte == '\n') {
            *room_.next++ = u8'\r';
        }
        *room_.next++ = static_cast<char8_t>(byte);
    }

    // The first `count` bytes at `bytes`, none of them a line feed, as
    // `count` calls of put would send them; eight bytes at `bytes` must be
    // readable. Deliberate shortcut: where `count` is at most eight and the
    // room holds eight bytes, all eight are stored in one step and the fill
    // position moves on by `count`, so the bytes past it are overwritten by
    // later bytes or never reach the handle; the bytes that do are the same.
    // Any other call takes the bytes one by one.
    void put_others_of_eight(const char* bytes, int32_t count) {
        if (count > eight_bytes || room_.end - room_.next < eight_bytes) [[unlikely]] {
            for (int32_t index = 0; index < count; ++index) {
                put(bytes[index]);
            }
            return;
        }
        std::memcpy(room_.next, bytes, eight_bytes);
        room_.next += count;
    }

private:
    static constexpr int32_t eight_bytes = 8;    // what put_others_of_eight stores at once
    static constexpr int32_t line_feed_room = 2; // what one put can store: CR LF

    // Hands the filled bytes over and takes a fresh room behind them.
    void take_new_room() {
        handle_filled(handle_, room_.next);
        room_ = handle_room(handle_, handle_room_most);
    }

    int16_t handle_;
    HandleRoom room_;
};

} // namespace checker
