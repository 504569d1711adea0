// POSIX platform layer of the comment checker: the calls of platform.h on
// file descriptors. Text streams get the DOS text convention from
// TextReader and TextWriter over raw read() and write(), so a POSIX run reads
// and writes the same bytes as a DOS one.
//
// Left out: more than four files open at once, and any handle but standard
// output for handle writes; the checker needs neither. Files are never
// closed; end_program flushes every stream and lets the system close them.
#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text_stream.h"

namespace checker {

namespace {

constexpr int32_t stream_buffer_size = 32768; // raw bytes gathered per read() or write()
constexpr int32_t file_slot_count = 4;        // files open at once
constexpr int standard_output_descriptor = 1;
constexpr mode_t created_file_mode = 0666;    // narrowed by the umask, as for any new file
static_assert(stream_buffer_size >= handle_room_most, "standard output cannot give a handle writer its room");

} // namespace

struct TextFile {
    int descriptor = -1;               // -1 while the slot is free
    TextReader reader;                 // used when opened for reading
    TextWriter writer;                 // used when opened for writing
    bool writing = false;              // which of the two is in use
    char8_t buffer[stream_buffer_size]; // the stream's own fixed buffer (see text_stream.h)
};

namespace {

int32_t raw_read(void* context, char* bytes, int32_t count);
int32_t raw_write(void* context, const char* bytes, int32_t count);

TextFile file_slots[file_slot_count];

// Standard output serves both the message stream and handle 1, so messages
// and listing reach it in the order they were written. It is ready before
// the program runs, so the write of each listing byte needs no check.
constinit TextFile standard_output_file{
    standard_output_descriptor, TextReader{},
    TextWriter{raw_write, &standard_output_file, standard_output_file.buffer, stream_buffer_size}, true, {}};

// Where the bytes for any handle but standard output go, to be dropped.
char8_t unserved_handle_room[handle_room_most];

int saved_argument_count = 0;
char** saved_arguments = nullptr;

int32_t raw_read(void* context, char* bytes, int32_t count) {
    const int descriptor = static_cast<TextFile*>(context)->descriptor;
    for (;;) {
        const ssize_t got = ::read(descriptor, bytes, static_cast<size_t>(count));
        if (got >= 0) {
            return static_cast<int32_t>(got);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

int32_t raw_write(void* context, const char* bytes, int32_t count) {
    const int descriptor = static_cast<TextFile*>(context)->descriptor;
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return -1; // a full disk gives ENOSPC here
        }
        bytes += written;
        count -= static_cast<int32_t>(written);
    }
    return 0;
}

TextFile* free_slot() {
    for (TextFile& slot : file_slots) {
        if (slot.descriptor < 0) {
            return &slot;
        }
    }
    return nullptr;
}

} // namespace

void start_program(int argument_count, char** arguments) {
    saved_argument_count = argument_count;
    saved_arguments = arguments;
}

const char* program_argument(int32_t index) {
    if (index < 0 || index >= saved_argument_count) {
        return nullptr;
    }
    return saved_arguments[index];
}

void end_program(int32_t status) {
    for (TextFile& slot : file_slots) {
        if (slot.descriptor >= 0 && slot.writing) {
            slot.writer.flush();
        }
    }
    standard_output_file.writer.flush();
    ::_exit(static_cast<int>(status));
}

TextFile* standard_output() {
    return &standard_output_file;
}

TextFile* open_text_read(const char* name) {
    TextFile* file = free_slot();
    if (file == nullptr) {
        return nullptr;
    }
    const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    file->descriptor = descriptor;
    file->writing = false;
    file->reader.start(raw_read, file, reinterpret_cast<char*>(file->buffer), stream_buffer_size);
    return file;
}

TextFile* open_text_write(const char* name) {
    TextFile* file = free_slot();
    if (file == nullptr) {
        return nullptr;
    }
    const int descriptor = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, created_file_mode);
    if (descriptor < 0) {
        return nullptr;
    }
    file->descriptor = descriptor;
    file->writing = true;
    file->writer.start(raw_write, file, file->buffer, stream_buffer_size);
    return file;
}

int16_t names_open_file(const TextFile* file, const char* name) {
    struct stat open_status {};
    struct stat named_status {};
    if (::fstat(file->descriptor, &open_status) != 0 || ::stat(name, &named_status) != 0) {
        return -1;
    }
    const bool same = open_status.st_dev == named_status.st_dev && open_status.st_ino == named_status.st_ino;
    return same ? 0 : -1;
}

int32_t read_text_line(TextFile* file, char* buffer, int32_t size, const char*& line) {
    return file->reader.read_line_in_place(buffer, size, line);
}

void write_text(TextFile* file, const char* text) {
    file->writer.put_text(text);
}

void print_text(TextFile* file, const char* format, int32_t value) {
    file->writer.print(format, value);
}

int16_t flush_text(TextFile* file) {
    return file->writer.flush();
}

HandleRoom handle_room(int16_t handle, int32_t at_least) {
    if (handle != standard_output_descriptor) {
        return HandleRoom{unserved_handle_room, unserved_handle_room + handle_room_most};
    }
    TextWriter& writer = standard_output_file.writer;
    return HandleRoom{writer.free_begin(at_least), writer.free_end()};
}

void handle_filled(int16_t handle, char8_t* filled_to) {
    if (handle == standard_output_descriptor) {
        standard_output_file.writer.take_filled(filled_to);
    }
}

} // namespace checker
