// Tests of the POSIX platform layer on its own, under the program's text
// streams: real files, pipes and descriptors, where the faults of a system's
// edge show (a FIFO that would block, a directory, standard descriptors
// closed, a reader gone, the input under another name), and a property test
// that random files read and written through it keep the DOS text
// convention across many stream buffers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "platform.h"
#include "raw_platform.h"

namespace checker::testing {
namespace {

namespace fs = std::filesystem;

constexpr int32_t line_buffer_size = 200;  // the driver's: pieces of at most 199 bytes

class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vemo-posix-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    start_system();
    // Whatever a test leaves hanging ends the test program, not the run.
    alarm(20);
  }

  void TearDown() override {
    alarm(0);
    finish_streams();
    fs::remove_all(directory_);
  }

  std::string path(const char* name) const { return (directory_ / name).string(); }

  fs::path directory_;
};

// The pieces that line input of at most 199 bytes gives from raw file bytes
// under the DOS text convention, written out plainly: carriage returns
// dropped, nothing from a Ctrl-Z on, a piece ended after a line feed or at
// 199 bytes.
std::vector<std::string> text_pieces(const std::string& raw) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char byte : raw) {
    if (byte == '\x1A') {
      break;
    }
    if (byte == '\r') {
      continue;
    }
    piece += byte;
    if (byte == '\n' || piece.size() == line_buffer_size - 1) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) {
    pieces.push_back(piece);
  }
  return pieces;
}

// Random bytes, mostly text, with line feeds, carriage returns and zero
// bytes often enough to cut lines and buffers anywhere, and at times one
// Ctrl-Z.
std::string random_bytes(std::mt19937& random, size_t size, bool with_ctrl_z) {
  static constexpr char alphabet[] = {'a', 'b', ' ', '{', '/', '*', '\n', '\n', '\r', '\0', '\xFF'};
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
  std::string bytes(size, 'x');
  for (char& byte : bytes) {
    byte = alphabet[pick(random)];
  }
  // Long runs without a line feed as well, so pieces of 199 bytes occur.
  if (size > 1000) {
    bytes.replace(size / 3, 700, 700, 'q');
  }
  if (with_ctrl_z && size > 0) {
    bytes[std::uniform_int_distribution<size_t>(0, size - 1)(random)] = '\x1A';
  }
  return bytes;
}

TEST_F(PosixPlatformTest, RandomFilesReadInTextPieces) {
  std::mt19937 random(1234);
  // Sizes around and past the 128 KB stream buffer, so that lines straddle
  // its refills.
  const size_t sizes[] = {0, 1, 198, 199, 200, 131071, 131072, 131073, 270000, 400003};
  int round = 0;
  for (const size_t size : sizes) {
    for (const bool with_ctrl_z : {false, true}) {
      SCOPED_TRACE("size " + std::to_string(size) + (with_ctrl_z ? " with Ctrl-Z" : ""));
      const std::string raw = random_bytes(random, size, with_ctrl_z);
      const std::string name = path(("input" + std::to_string(round++)).c_str());
      write_file(name, raw);
      TextFile* file = open_text_read(name.c_str());
      ASSERT_NE(file, nullptr);
      std::vector<std::string> pieces;
      char buffer[line_buffer_size];
      for (;;) {
        const char* line = nullptr;
        const int32_t delivered = read_text_line(file, buffer, line_buffer_size, line);
        ASSERT_LT(delivered, line_buffer_size);
        if (delivered == 0) {
          break;
        }
        pieces.emplace_back(line, static_cast<size_t>(delivered));
      }
      EXPECT_TRUE(pieces == text_pieces(raw));
      finish_streams();
    }
  }
}

TEST_F(PosixPlatformTest, RandomTextsWrittenWithCarriageReturns) {
  std::mt19937 random(99);
  for (const size_t size : {size_t{1}, size_t{5000}, size_t{131072}, size_t{300001}}) {
    SCOPED_TRACE(size);
    std::string text = random_bytes(random, size, false);
    for (char& byte : text) {
      byte = byte == '\0' ? 'z' : byte;  // a zero byte would end the text
    }
    const std::string name = path("output");
    TextFile* file = open_text_write(name.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    write_text(file, text.c_str());
    print_text(file, " %d\n", RunTotal{4294967296u});
    ASSERT_EQ(flush_text(file), 0);
    std::string expected;
    for (const char byte : text + " 4294967296\n") {
      if (byte == '\n') {
        expected += '\r';
      }
      expected += byte;
    }
    EXPECT_TRUE(read_file(name) == expected);
    finish_streams();
  }
}

TEST_F(PosixPlatformTest, InputThatIsNoReadableFileIsRefused) {
  fs::create_directory(path("folder"));
  write_file(path("plain"), "x\n");
  EXPECT_EQ(open_for_reading(path("folder").c_str()), no_file);
  EXPECT_EQ(open_for_reading(path("absent").c_str()), no_file);
  EXPECT_NE(open_for_reading(path("plain").c_str()), no_file);
}

TEST_F(PosixPlatformTest, ReportOpenRefusesWithoutBlockingOrEmptying) {
  write_file(path("input"), "the input\n");
  const FileHandle input = open_for_reading(path("input").c_str());
  ASSERT_NE(input, no_file);
  struct Case {
    const char* name;
    void (*set_up)(const fs::path& directory);
    bool opens;
    const char* bytes_after;  // the report's bytes after the open; null: not a file
  };
  const Case cases[] = {
      {"Missing", [](const fs::path&) {}, true, ""},
      {"EarlierReport", [](const fs::path& d) { write_file(d / "report", "earlier\n"); }, true, ""},
      {"HardLinkToInput",
       [](const fs::path& d) { fs::create_hard_link(d / "input", d / "report"); }, false,
       "the input\n"},
      {"SymbolicLinkToInput",
       [](const fs::path& d) { fs::create_symlink(d / "input", d / "report"); }, false,
       "the input\n"},
      {"FifoWithoutReader", [](const fs::path& d) { mkfifo((d / "report").c_str(), 0644); }, false,
       nullptr},
      {"Directory", [](const fs::path& d) { fs::create_directory(d / "report"); }, false, nullptr},
      {"NullDevice", [](const fs::path& d) { fs::create_symlink("/dev/null", d / "report"); }, true,
       nullptr},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    row.set_up(directory_);
    const FileHandle report =
        create_for_writing(path("report").c_str(), input, path("input").c_str());
    EXPECT_EQ(report != no_file, row.opens);
    if (row.bytes_after != nullptr) {
      EXPECT_EQ(read_file(path("report")), row.bytes_after);
    }
    if (report != no_file) {
      close(report);
    }
    EXPECT_EQ(read_file(path("input")), "the input\n");
    fs::remove_all(path("report"));
  }
}

TEST_F(PosixPlatformTest, ReportFromFifoWithReaderIsRefused) {
  ASSERT_EQ(mkfifo(path("report").c_str(), 0644), 0);
  const int reader = open(path("report").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(create_for_writing(path("report").c_str(), no_file, nullptr), no_file);
  close(reader);
}

TEST_F(PosixPlatformTest, OwnFilesNeverTakeStandardDescriptors) {
  write_file(path("input"), "x\n");
  const pid_t child = fork();
  if (child == 0) {
    close(0);
    close(1);
    close(2);
    const FileHandle input = open_for_reading(path("input").c_str());
    const FileHandle report =
        create_for_writing(path("report").c_str(), input, path("input").c_str());
    _exit(input > 2 && report > 2 ? 0 : 1);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 0);
}

TEST_F(PosixPlatformTest, WriteToVanishedReaderFailsAndTheProgramGoesOn) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  EXPECT_LT(write_bytes(static_cast<FileHandle>(pipe_ends[1]), "listing\n", 8), 0);
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace checker::testing
