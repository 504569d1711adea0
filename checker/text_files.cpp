// The checker's text streams, written once over the raw operations of
// raw_platform.h: a few fixed stream slots, each a TextReader or TextWriter
// (text_stream.h) over a buffer that the platform layer sizes, standard
// output among them, and the room that handle writes of the listing fill.
//
// Left out: more than three files open at once, and any handle but standard
// output for handle writes; the checker needs neither. Files are never
// closed; the end of the program flushes every stream and the system closes
// the files.
#include "platform.h"

#include <cstring>

#include "byte_group.h"
#include "raw_platform.h"
#include "text_stream.h"

namespace checker {

struct TextFile {
  FileHandle handle = no_file;  // no_file while the slot is free
  const char* name = nullptr;   // as opened; the command line keeps it
  bool writing = false;         // which of reader and writer is in use
  TextReader reader;
  TextWriter writer;
};

namespace {

constexpr int16_t slot_count = 4;            // standard output and up to three files
constexpr int16_t standard_output_slot = 0;  // the slot that standard output always takes
constexpr char carriage_return = 0x0D;       // put before each line feed of a handle write
constexpr char line_feed = 0x0A;             // ends a handle write

TextFile slots[slot_count];

int saved_argument_count = 0;
char** saved_arguments = nullptr;

int32_t read_raw(void* context, char* bytes, int32_t count) {
  return read_bytes(static_cast<TextFile*>(context)->handle, bytes, count);
}

int32_t write_raw(void* context, const char* bytes, int32_t count) {
  return write_bytes(static_cast<TextFile*>(context)->handle, bytes, count);
}

// Standard output's stream, set up at its first use: before the first
// message or listing byte, and again after finish_streams.
TextFile& output_stream() {
  TextFile& output = slots[standard_output_slot];
  if (output.handle == no_file) {
    const StreamBuffer buffer = stream_buffer(standard_output_slot, StreamUse::StandardOutput);
    output.handle = standard_output_handle;
    output.writing = true;
    output.writer.start(write_raw, &output, buffer.bytes, buffer.size);
  }
  return output;
}

// The `count` bytes from `bytes` on (at least one) up to and with their
// first line feed, in text form from `next` on, where there is room for two
// bytes each; moves `next` past them and gives true where a line feed ended
// them. Deliberate shortcut: eight bytes at a time are tested as one group
// for a line feed and stored in one step, the bytes before the line feed
// counted and the rest overwritten later or never handed over; where fewer
// than eight are left after a group, the last eight bytes of the piece are
// taken again as one group, whose bytes before those left are the ones just
// stored. The bytes handed over are the same as byte by byte.
bool fill_to_newline(char8_t*& next, const char* bytes, int32_t count) {
  const char* const stop = bytes + count;
  char8_t* out = next;
  bool line_ended = false;
  if (count >= group_size) {
    for (;;) {
      const ByteGroup group = load_group(bytes);
      const ByteGroup feeds = bytes_matching(group, line_feed);
      std::memcpy(out, &group, sizeof group);
      if (feeds != 0) {
        out += first_marked(feeds);
        line_ended = true;
        break;
      }
      out += group_size;
      bytes += group_size;
      const auto left = static_cast<int32_t>(stop - bytes);
      if (left == 0) {
        break;
      }
      if (left < group_size) {
        // The group ends at `stop`; its first bytes are stored already.
        const int32_t again = group_size - left;
        bytes -= again;
        out -= again;
        const ByteGroup last = load_group(bytes);
        const ByteGroup new_feeds = marks_from(bytes_matching(last, line_feed), again);
        std::memcpy(out, &last, sizeof last);
        if (new_feeds != 0) {
          out += first_marked(new_feeds);
          line_ended = true;
        } else {
          out += group_size;
        }
        break;
      }
    }
  } else {
    for (; bytes != stop; ++bytes) {
      if (*bytes == line_feed) {
        line_ended = true;
        break;
      }
      *out++ = static_cast<char8_t>(*bytes);
    }
  }
  if (line_ended) {
    *out++ = static_cast<char8_t>(carriage_return);
    *out++ = static_cast<char8_t>(line_feed);
  }
  next = out;
  return line_ended;
}

// A free file slot with its buffer for `use`, or null when none is left.
TextFile* free_slot(StreamUse use, StreamBuffer& buffer) {
  for (int16_t slot = standard_output_slot + 1; slot < slot_count; ++slot) {
    if (slots[slot].handle == no_file) {
      buffer = stream_buffer(slot, use);
      return buffer.size > 0 ? &slots[slot] : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

void start_program(int argument_count, char** arguments) {
  saved_argument_count = argument_count;
  saved_arguments = arguments;
  start_system();
}

const char* program_argument(int32_t index) {
  if (index < 0 || index >= saved_argument_count) {
    return nullptr;
  }
  return saved_arguments[index];
}

void end_program(int32_t status) {
  finish_streams();
  exit_program(status);
}

void finish_streams() {
  // Standard output last, so that it follows whatever the files wrote.
  for (int16_t slot = slot_count - 1; slot >= standard_output_slot; --slot) {
    TextFile& file = slots[slot];
    if (file.handle != no_file && file.writing) {
      file.writer.flush();
    }
    file.handle = no_file;
  }
}

TextFile* standard_output() { return &output_stream(); }

TextFile* open_text_read(const char* name) {
  StreamBuffer buffer{};
  TextFile* file = free_slot(StreamUse::Reading, buffer);
  if (file == nullptr) {
    return nullptr;
  }
  const FileHandle handle = open_for_reading(name);
  if (handle == no_file) {
    return nullptr;
  }
  file->handle = handle;
  file->name = name;
  file->writing = false;
  file->reader.start(read_raw, file, reinterpret_cast<char*>(buffer.bytes), buffer.size);
  return file;
}

TextFile* open_text_write(const char* name, const TextFile* input) {
  StreamBuffer buffer{};
  TextFile* file = free_slot(StreamUse::Writing, buffer);
  if (file == nullptr) {
    return nullptr;
  }
  const FileHandle handle = input == nullptr ? create_for_writing(name, no_file, nullptr)
                                             : create_for_writing(name, input->handle, input->name);
  if (handle == no_file) {
    return nullptr;
  }
  file->handle = handle;
  file->name = name;
  file->writing = true;
  file->writer.start(write_raw, file, buffer.bytes, buffer.size);
  return file;
}

int32_t read_text_line(TextFile* file, char* buffer, int32_t size, const char*& line) {
  return file->reader.read_line_in_place(buffer, size, line);
}

int32_t text_line_window(TextFile* file, int32_t size, const char*& window) {
  return file->reader.line_window(size, window);
}

void take_text_line(TextFile* file, int32_t count) { file->reader.take_line(count); }

int32_t text_plain_run(TextFile* file, const char*& run) { return file->reader.plain_run(run); }

void write_text(TextFile* file, const char* text) { file->writer.put_text(text); }

void print_text(TextFile* file, const char* format, RunTotal value) {
  file->writer.print(format, value);
}

void print_numbered_line(TextFile* file, const char* digits, int32_t digit_count, const char* text,
                         int32_t count) {
  file->writer.put_numbered_line(digits, digit_count, text, count);
}

int16_t flush_text(TextFile* file) { return file->writer.flush(); }

void write_handle_to_newline(int16_t handle, const char* bytes, int32_t count) {
  if (handle != standard_output_handle) {
    return;
  }
  TextWriter& writer = output_stream().writer;
  while (count > 0) {
    // Each piece takes its room once, before its first byte: two bytes
    // for each of its bytes, as much as a line feed takes. The piece is
    // cut to the room given, so every store of fill_to_newline lies
    // inside it without a test of its own.
    const int32_t wanted = count < handle_piece_most_bytes ? count : handle_piece_most_bytes;
    char8_t* next = writer.free_begin(2 * wanted);
    const auto room = static_cast<int32_t>(writer.free_end() - next);
    const int32_t piece = wanted < room / 2 ? wanted : room / 2;
    if (piece == 0) {
      return;  // a buffer too small for one line feed takes nothing
    }
    const bool line_ended = fill_to_newline(next, bytes, piece);
    writer.take_filled(next);
    if (line_ended) {
      return;
    }
    bytes += piece;
    count -= piece;
  }
}

char8_t* handle_room(int32_t at_least) {
  TextWriter& writer = output_stream().writer;
  char8_t* begin = writer.free_begin(at_least);
  return writer.free_end() - begin >= at_least ? begin : nullptr;
}

char8_t* handle_room_end() { return output_stream().writer.free_end(); }

void take_handle_room(char8_t* filled_to) { output_stream().writer.take_filled(filled_to); }

}  // namespace checker
