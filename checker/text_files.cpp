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

#include "raw_platform.h"
#include "text_stream.h"

namespace checker {

struct TextFile {
    FileHandle handle = no_file; // no_file while the slot is free
    const char* name = nullptr;  // as opened; the command line keeps it
    bool writing = false;        // which of reader and writer is in use
    TextReader reader;
    TextWriter writer;
};

namespace {

constexpr int16_t slot_count = 4;           // standard output and up to three files
constexpr int16_t standard_output_slot = 0; // the slot that standard output always takes

TextFile slots[slot_count];

// Where the bytes for any handle but standard output go, to be dropped.
char8_t unserved_handle_room[handle_room_most];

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
        output.handle = standard_output_handle_number;
        output.writing = true;
        output.writer.start(write_raw, &output, buffer.bytes, buffer.size);
    }
    return output;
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

} // namespace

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

TextFile* standard_output() {
    return &output_stream();
}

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

void write_text(TextFile* file, const char* text) {
    file->writer.put_text(text);
}

void print_text(TextFile* file, const char* format, RunTotal value) {
    file->writer.print(format, value);
}

int16_t flush_text(TextFile* file) {
    return file->writer.flush();
}

HandleRoom handle_room(int16_t handle, int32_t at_least) {
    if (handle != standard_output_handle_number) {
        return HandleRoom{unserved_handle_room, unserved_handle_room + handle_room_most};
    }
    TextWriter& writer = output_stream().writer;
    return HandleRoom{writer.free_begin(at_least), writer.free_end()};
}

void handle_filled(int16_t handle, char8_t* filled_to) {
    if (handle == standard_output_handle_number) {
        output_stream().writer.take_filled(filled_to);
    }
}

} // namespace checker
