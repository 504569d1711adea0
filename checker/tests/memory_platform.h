// In-memory platform layer for the checker's tests and fuzz target: the raw
// operations of raw_platform.h served from a small fake file system, so the
// driver runs unchanged, many times in one process, with no file touched.
// The text streams above it are the program's own (text_files.cpp), so the
// DOS text convention is exercised as it is in the program.
//
// The fake system is set up and read back only through FakeSystem; the
// checker cannot see it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace checker::testing {

// One file of the fake file system. Several names may share one.
struct FakeFile {
  std::string bytes;
  bool open_for_write_fails = false;  // like a read-only or locked file
  bool disk_full = false;             // opens, but every write fails
  int64_t read_error_at = -1;         // a raw read at or past this offset fails; -1 never
};

// What one run of the checker left behind.
struct RunResult {
  int32_t status = -1;
  std::string output;                 // standard output, CR LF and all
  std::optional<std::string> report;  // "vemo.err", or nothing when it does not exist
};

class FakeSystem {
 public:
  static FakeSystem& instance();

  // Forgets every file, open stream and output.
  void clear();

  void add_file(const std::string& name, std::string bytes);
  // A second name for an existing file, as a hard or symbolic link gives.
  void add_alias(const std::string& alias, const std::string& existing);
  FakeFile* find(const std::string& name);
  std::optional<std::string> file_bytes(const std::string& name);

  // Bytes per raw read, so that tests can cut the data anywhere.
  void set_read_chunk_size(int32_t size) { read_chunk_size_ = size; }
  int32_t read_chunk_size() const { return read_chunk_size_; }

  // Size of standard output's buffer from its next setup on (after clear
  // or the end of a run); 0 for the usual one, the room of one piece of a
  // handle write.
  void set_output_buffer_size(int32_t size) { output_buffer_size_ = size; }
  int32_t output_buffer_size() const { return output_buffer_size_; }

  void set_arguments(const std::vector<std::string>& arguments);

  // Flushes standard output and gives what reached it since the last call.
  std::string take_output();

  // Test-side view of the platform's storage.
  std::map<std::string, std::shared_ptr<FakeFile>> files;
  std::vector<std::string> arguments;
  std::string output;

 private:
  int32_t read_chunk_size_ = 4096;
  int32_t output_buffer_size_ = 0;
};

// Resets the checker's run state, runs it over `arguments` (program name
// first) on the fake system as it stands, and ends it as the program end
// would. Files added before the call stay; standard output starts empty.
RunResult run_vemo(const std::vector<std::string>& arguments);

}  // namespace checker::testing
