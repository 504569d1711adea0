// In-memory platform layer: see memory_platform.h.
#include "memory_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "platform.h"
#include "raw_platform.h"

namespace checker::testing {

namespace {

constexpr int32_t write_buffer_size = 64;    // small, so that flushes happen mid-run
constexpr int32_t read_buffer_size = 4096;   // each raw read is cut to the chunk size as well
constexpr FileHandle first_file_handle = 5;  // handles of opened files count from here

// One file as a handle has it open.
struct OpenFile {
  // Shared with the name table, so a handle keeps its file even after the name is dropped or given
  // a new one.
  std::shared_ptr<FakeFile> file;
  int64_t read_offset = 0;
};

std::map<FileHandle, OpenFile> open_files;
FileHandle next_handle = first_file_handle;
std::vector<char8_t> stream_buffers[8];
std::vector<char*> argument_pointers;

OpenFile* find_open(FileHandle handle) {
  const auto found = open_files.find(handle);
  return found == open_files.end() ? nullptr : &found->second;
}

// Numbers count up and are not reused until close_all, so a stale handle finds nothing rather than
// another file. Each open starts at offset 0, even on a file that is already open.
FileHandle add_open(std::shared_ptr<FakeFile> file) {
  const FileHandle handle = next_handle++;
  open_files[handle] = OpenFile{std::move(file), 0};
  return handle;
}

// Forgets every handle, as the end of a program closes every file.
void close_all() {
  open_files.clear();
  next_handle = first_file_handle;
}

}  // namespace

FakeSystem& FakeSystem::instance() {
  static FakeSystem system;
  return system;
}

void FakeSystem::clear() {
  // Comes before close_all so that a write it makes still finds its handle, and before the clears
  // below so that they drop whatever it adds.
  finish_streams();
  close_all();
  files.clear();
  arguments.clear();
  output.clear();
  read_chunk_size_ = 4096;
  output_buffer_size_ = 0;
}

void FakeSystem::add_file(const std::string& name, std::string bytes) {
  auto file = std::make_shared<FakeFile>();
  file->bytes = std::move(bytes);
  // Puts a new file under the name instead of changing the old one; an alias or open handle of the
  // old file keeps the old bytes.
  files[name] = file;
}

void FakeSystem::add_alias(const std::string& alias, const std::string& existing) {
  // Both names now lead to one FakeFile. at() throws std::out_of_range when the existing name is
  // missing.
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
  // The pointers lead into the strings of `arguments`, so they are rebuilt after each assignment
  // and hold only until the next one or clear(). The closing null is not in the count, as with
  // argv.
  argument_pointers.clear();
  for (std::string& argument : arguments) {
    argument_pointers.push_back(argument.data());
  }
  argument_pointers.push_back(nullptr);
  start_program(static_cast<int>(arguments.size()), argument_pointers.data());
}

std::string FakeSystem::take_output() {
  flush_text(standard_output());
  std::string taken;
  taken.swap(output);
  return taken;
}

// The streams and handles of an earlier run are ended before the output is emptied, so nothing of
// theirs lands in this result. Files are kept: a "vemo.err" from before is reported again unless
// this run changes it.
RunResult run_vemo(const std::vector<std::string>& arguments) {
  FakeSystem& system = FakeSystem::instance();
  reset_run_state();
  finish_streams();
  close_all();
  system.output.clear();
  system.set_arguments(arguments);
  RunResult result;
  result.status = run_checker();
  finish_streams();
  close_all();
  result.output = system.take_output();
  result.report = system.file_bytes("vemo.err");
  return result;
}

}  // namespace checker::testing

namespace checker {

using testing::FakeSystem;
using testing::OpenFile;

void start_system() {}

StreamBuffer stream_buffer(int16_t slot, StreamUse use) {
  // A slot outside 0 to 7 gets a null buffer of size 0.
  if (slot < 0 || slot >= static_cast<int16_t>(std::size(testing::stream_buffers))) {
    return StreamBuffer{nullptr, 0};
  }
  int32_t size = testing::read_buffer_size;
  if (use == StreamUse::Writing) {
    size = testing::write_buffer_size;
  } else if (use == StreamUse::StandardOutput) {
    // As small as one piece of a handle write allows, so that the
    // listing too is flushed mid-run, unless a test asks for another.
    const int32_t asked = FakeSystem::instance().output_buffer_size();
    size = asked > 0 ? asked : handle_room_most;
  }
  std::vector<char8_t>& buffer = testing::stream_buffers[slot];
  // The slack lies past the size that is returned, so reads may run over the end by that much.
  // Setting up a slot again may move its storage, which ends the use of the earlier pointer.
  buffer.assign(static_cast<size_t>(size + stream_read_slack), char8_t{0});
  return StreamBuffer{buffer.data(), size};
}

FileHandle open_for_reading(const char* name) {
  const auto found = FakeSystem::instance().files.find(name);
  if (found == FakeSystem::instance().files.end()) {
    return no_file;
  }
  return testing::add_open(found->second);
}

FileHandle create_for_writing(const char* name, FileHandle input, const char* /*input_name*/) {
  FakeSystem& system = FakeSystem::instance();
  std::shared_ptr<testing::FakeFile>& slot = system.files[name];
  if (slot == nullptr) {
    slot = std::make_shared<testing::FakeFile>();
  }
  const OpenFile* source = testing::find_open(input);
  // Compares the files, not their names, so an alias of the open input is refused too, before the
  // clear below could wipe what is still being read.
  if (slot->open_for_write_fails || (source != nullptr && source->file == slot)) {
    return no_file;
  }
  slot->bytes.clear();
  return testing::add_open(slot);
}

int32_t read_bytes(FileHandle handle, char* bytes, int32_t count) {
  OpenFile* open = testing::find_open(handle);
  if (open == nullptr) {
    return -1;
  }
  const testing::FakeFile& file = *open->file;
  if (file.read_error_at >= 0 && open->read_offset >= file.read_error_at) {
    return -1;
  }
  const auto size = static_cast<int64_t>(file.bytes.size());
  int64_t take = std::min<int64_t>(
      {count, FakeSystem::instance().read_chunk_size(), size - open->read_offset});
  // Bytes before the failing offset are still delivered: with read_error_at 10 and chunks of 4,
  // the reads give 4, 4, 2 and then -1. Without an error offset, the end of the file gives 0.
  if (file.read_error_at >= 0) {
    take = std::min(take, file.read_error_at - open->read_offset);
  }
  std::memcpy(bytes, file.bytes.data() + open->read_offset, static_cast<size_t>(take));
  open->read_offset += take;
  return static_cast<int32_t>(take);
}

int32_t write_bytes(FileHandle handle, const char* bytes, int32_t count) {
  if (handle == standard_output_handle) {
    FakeSystem::instance().output.append(bytes, static_cast<size_t>(count));
    return 0;
  }
  OpenFile* open = testing::find_open(handle);
  if (open == nullptr || open->file->disk_full) {
    return -1;
  }
  open->file->bytes.append(bytes, static_cast<size_t>(count));
  return 0;
}

// _Exit skips destructors and atexit handlers, so the whole test process ends here at once.
void exit_program(int32_t status) { std::_Exit(static_cast<int>(status)); }

}  // namespace checker
