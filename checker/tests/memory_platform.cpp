// In-memory platform layer: see memory_platform.h.
#include "memory_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "platform.h"
#include "text_stream.h"

namespace checker {

struct TextFile {
    std::shared_ptr<testing::FakeFile> file; // null for standard output
    int64_t read_offset = 0;
    bool writing = false;
    TextReader reader;
    TextWriter writer;
    std::vector<char8_t> buffer;
};

} // namespace checker

namespace checker::testing {

namespace {

constexpr int32_t write_buffer_size = 64; // small, so that flushes happen mid-run
// Standard output's buffer: as small as a handle writer's room allows, so
// that the listing too is flushed mid-run.
constexpr int32_t output_buffer_size = handle_room_most;

std::vector<std::unique_ptr<TextFile>> open_files;
std::unique_ptr<TextFile> output_stream;
std::vector<char*> argument_pointers;
char8_t unserved_handle_room[handle_room_most]; // bytes for handles the platform does not serve

int32_t fake_read(void* context, char* bytes, int32_t count) {
    auto* stream = static_cast<TextFile*>(context);
    const FakeFile& file = *stream->file;
    if (file.read_error_at >= 0 && stream->read_offset >= file.read_error_at) {
        return -1;
    }
    const auto size = static_cast<int64_t>(file.bytes.size());
    int64_t take = std::min<int64_t>({count, FakeSystem::instance().read_chunk_size(),
                                      size - stream->read_offset});
    if (file.read_error_at >= 0) {
        take = std::min(take, file.read_error_at - stream->read_offset);
    }
    std::memcpy(bytes, file.bytes.data() + stream->read_offset, static_cast<size_t>(take));
    stream->read_offset += take;
    return static_cast<int32_t>(take);
}

int32_t fake_write(void* context, const char* bytes, int32_t count) {
    auto* stream = static_cast<TextFile*>(context);
    if (stream->file == nullptr) {
        FakeSystem::instance().output.append(bytes, static_cast<size_t>(count));
        return 0;
    }
    if (stream->file->disk_full) {
        return -1;
    }
    stream->file->bytes.append(bytes, static_cast<size_t>(count));
    return 0;
}

TextFile* output_text_file() {
    if (output_stream == nullptr) {
        output_stream = std::make_unique<TextFile>();
        output_stream->writing = true;
        output_stream->buffer.resize(output_buffer_size);
        output_stream->writer.start(fake_write, output_stream.get(), output_stream->buffer.data(),
                                    output_buffer_size);
    }
    return output_stream.get();
}

} // namespace

FakeSystem& FakeSystem::instance() {
    static FakeSystem system;
    return system;
}

void FakeSystem::clear() {
    files.clear();
    arguments.clear();
    output.clear();
    open_files.clear();
    output_stream.reset();
    read_chunk_size_ = 4096;
}

void FakeSystem::add_file(const std::string& name, std::string bytes) {
    auto file = std::make_shared<FakeFile>();
    file->bytes = std::move(bytes);
    files[name] = file;
}

void FakeSystem::add_alias(const std::string& alias, const std::string& existing) {
    files[alias] = files.at(existing);
}

FakeFile* FakeSystem::find(const std::string& name) {
    const auto found = files.find(name);
    return found == files.end() ? nullptr : found->second.get();
}

std::optional<std::string> FakeSystem::file_bytes(const std::string& name) {
    const FakeFile* file = find(name);
    if (file == nullptr) {
        return std::nullopt;
    }
    return file->bytes;
}

void FakeSystem::set_arguments(const std::vector<std::string>& new_arguments) {
    arguments = new_arguments;
    argument_pointers.clear();
    for (std::string& argument : arguments) {
        argument_pointers.push_back(argument.data());
    }
    argument_pointers.push_back(nullptr);
    start_program(static_cast<int>(arguments.size()), argument_pointers.data());
}

std::string FakeSystem::take_output() {
    output_text_file()->writer.flush();
    std::string taken;
    taken.swap(output);
    return taken;
}

void FakeSystem::flush_all() {
    for (auto& stream : open_files) {
        if (stream->writing) {
            stream->writer.flush();
        }
    }
    output_text_file()->writer.flush();
}

RunResult run_vemo(const std::vector<std::string>& arguments) {
    FakeSystem& system = FakeSystem::instance();
    reset_run_state();
    open_files.clear();
    system.take_output();
    system.set_arguments(arguments);
    RunResult result;
    result.status = run_checker();
    system.flush_all();
    result.output = system.take_output();
    result.report = system.file_bytes("vemo.err");
    open_files.clear();
    return result;
}

} // namespace checker::testing

namespace checker {

using testing::FakeSystem;

namespace {

int saved_argument_count = 0;
char** saved_arguments = nullptr;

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
    FakeSystem::instance().flush_all();
    std::_Exit(static_cast<int>(status));
}

TextFile* standard_output() {
    return testing::output_text_file();
}

TextFile* open_text_read(const char* name) {
    const auto found = FakeSystem::instance().files.find(name);
    if (found == FakeSystem::instance().files.end()) {
        return nullptr;
    }
    auto stream = std::make_unique<TextFile>();
    stream->file = found->second;
    stream->buffer.resize(static_cast<size_t>(FakeSystem::instance().read_chunk_size()));
    stream->reader.start(testing::fake_read, stream.get(), reinterpret_cast<char*>(stream->buffer.data()),
                         static_cast<int32_t>(stream->buffer.size()));
    testing::open_files.push_back(std::move(stream));
    return testing::open_files.back().get();
}

TextFile* open_text_write(const char* name) {
    FakeSystem& system = FakeSystem::instance();
    std::shared_ptr<testing::FakeFile>& slot = system.files[name];
    if (slot == nullptr) {
        slot = std::make_shared<testing::FakeFile>();
    }
    if (slot->open_for_write_fails) {
        return nullptr;
    }
    slot->bytes.clear();
    auto stream = std::make_unique<TextFile>();
    stream->file = slot;
    stream->writing = true;
    stream->buffer.resize(testing::write_buffer_size);
    stream->writer.start(testing::fake_write, stream.get(), stream->buffer.data(),
                         testing::write_buffer_size);
    testing::open_files.push_back(std::move(stream));
    return testing::open_files.back().get();
}

int16_t names_open_file(const TextFile* file, const char* name) {
    const testing::FakeFile* named = FakeSystem::instance().find(name);
    return named != nullptr && named == file->file.get() ? 0 : -1;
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
    if (handle != 1) {
        return HandleRoom{testing::unserved_handle_room, testing::unserved_handle_room + handle_room_most};
    }
    TextWriter& writer = testing::output_text_file()->writer;
    return HandleRoom{writer.free_begin(at_least), writer.free_end()};
}

void handle_filled(int16_t handle, char8_t* filled_to) {
    if (handle == 1) {
        testing::output_text_file()->writer.take_filled(filled_to);
    }
}

} // namespace checker
