// Tests of the real `vemo` program on real files, for what only the POSIX
// platform layer can show: failures that must leave the report as it was,
// the same file under another name, a full disk, gathered standard output
// writes, and inputs that are no C text at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "test_support.h"

namespace checker::testing {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string output;
};

class VemoBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vemo-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }

  void TearDown() override { fs::remove_all(directory_); }

  // Where the program's standard output goes.
  enum class Output : int8_t {
    File,        // a file, read back as the run's output
    BrokenPipe,  // a pipe whose reader takes one byte and goes away
    Closed,      // standard input, output and error all closed
  };

  // Runs vemo in the test's directory. A run that hangs is ended by
  // SIGALRM after a few seconds and shows as status -1.
  ProgramRun run(const std::vector<std::string>& arguments, Output where = Output::File) {
    const fs::path output_path = directory_ / "stdout.bin";
    int pipe_ends[2] = {-1, -1};
    if (where == Output::BrokenPipe && pipe(pipe_ends) != 0) {
      ADD_FAILURE() << "no pipe";
      return {};
    }
    const pid_t child = fork();
    if (child == 0) {
      alarm(hang_limit_seconds);
      if (chdir(directory_.c_str()) != 0) {
        _exit(126);
      }
      if (where == Output::File) {
        const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || dup2(output, 1) < 0) {
          _exit(126);
        }
      } else if (where == Output::BrokenPipe) {
        if (dup2(pipe_ends[1], 1) < 0) {
          _exit(126);
        }
        close(pipe_ends[0]);
        close(pipe_ends[1]);
      } else {
        close(0);
        close(1);
        close(2);
      }
      std::vector<char*> argv;
      std::string program = VEMO_PATH;
      argv.push_back(program.data());
      std::vector<std::string> copies = arguments;
      for (std::string& argument : copies) {
        argv.push_back(argument.data());
      }
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    ProgramRun result;
    if (where == Output::BrokenPipe) {
      // As `vemo ... | head -c 1`: one byte read, then the reader is gone.
      close(pipe_ends[1]);
      char first = 0;
      if (read(pipe_ends[0], &first, 1) == 1) {
        result.output.assign(1, first);
      }
      close(pipe_ends[0]);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (where == Output::File) {
      result.output = read_file(output_path);
      fs::remove(output_path);
    }
    return result;
  }

  static constexpr unsigned hang_limit_seconds = 10;

  fs::path path(const std::string& name) const { return directory_ / name; }

  // A report from an earlier run, which a failure must leave as it is.
  void ReportFromEarlierRun() { write_file(path("vemo.err"), "earlier report\r\n"); }

  fs::path directory_;
};

TEST_F(VemoBinaryTest, FailureBeforeReportLeavesEarlierReport) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {"NoArgument", {}, "Parameter Filename fehlt\r\n"},
      {"SourceMissing", {"absent.c"}, "File kann nicht geoeffnet werden\r\n"},
      {"SourceIsDirectory", {"folder.c"}, "File kann nicht geoeffnet werden\r\n"},
  };
  fs::create_directory(path("folder.c"));
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ReportFromEarlierRun();
    const auto written = fs::last_write_time(path("vemo.err"));
    const ProgramRun result = run(row.arguments);
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(result.output, row.message);
    EXPECT_EQ(read_file(path("vemo.err")), "earlier report\r\n");
    EXPECT_EQ(fs::last_write_time(path("vemo.err")), written);

    fs::remove(path("vemo.err"));
    EXPECT_EQ(run(row.arguments).output, row.message);
    EXPECT_FALSE(fs::exists(path("vemo.err")));
  }
}

TEST_F(VemoBinaryTest, ReportThatCannotBeOpenedFailsBeforeAnyListing) {
  write_file(path("input.c"), "main()\n{\n");
  fs::create_directory(path("vemo.err"));
  const ProgramRun result = run({"input.c"});
  EXPECT_EQ(result.status, 10);
  EXPECT_EQ(result.output, "Error-File kann nicht geoeffnet werden\r\n");
  EXPECT_TRUE(fs::is_directory(path("vemo.err")));
}

TEST_F(VemoBinaryTest, SourceThatIsTheReportIsLeftAsItWas) {
  const std::string source = "main()\n{\n    if (x) y;\n}\n";
  struct Case {
    const char* name;
    void (*set_up)(const fs::path& directory);
    std::string argument;
  };
  const Case cases[] = {
      {"SameName", [](const fs::path&) {}, "vemo.err"},
      {"DotSlashName", [](const fs::path&) {}, "./vemo.err"},
      {"AbsoluteName", [](const fs::path&) {}, (directory_ / "vemo.err").string()},
      {"SymbolicLinkToReport",
       [](const fs::path& directory) { fs::create_symlink("vemo.err", directory / "link.c"); },
       "link.c"},
      {"HardLinkToReport",
       [](const fs::path& directory) {
         fs::create_hard_link(directory / "vemo.err", directory / "hard.c");
       },
       "hard.c"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    write_file(path("vemo.err"), source);
    row.set_up(directory_);
    const ProgramRun result = run({row.argument});
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(result.output, "Error-File kann nicht geoeffnet werden\r\n");
    EXPECT_EQ(read_file(path("vemo.err")), source);
    fs::remove(path("link.c"));
    fs::remove(path("hard.c"));
  }
}

TEST_F(VemoBinaryTest, ReportLinkedToSourceIsLeftAsItWas) {
  write_file(path("input.c"), "if\n");
  fs::create_symlink("input.c", path("vemo.err"));
  const ProgramRun result = run({"input.c"});
  EXPECT_EQ(result.status, 10);
  EXPECT_EQ(result.output, "Error-File kann nicht geoeffnet werden\r\n");
  EXPECT_EQ(read_file(path("input.c")), "if\n");
}

TEST_F(VemoBinaryTest, ReportOnFullDiskIsNoSuccess) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full on this system";
  }
  write_file(path("input.c"), "main()\n{\n");
  fs::create_symlink("/dev/full", path("vemo.err"));
  const ProgramRun result = run({"input.c"});
  EXPECT_EQ(result.status, 10);
  EXPECT_EQ(result.output, "main  \r\n{  \r\nError-File kann nicht geschrieben werden\r\n");
}

TEST_F(VemoBinaryTest, LargeListingArrivesWholeAndInOrder) {
  // Far more listing than one gathered write holds, ended by a message that
  // must come after all of it.
  std::string source;
  std::string listing;
  for (int line = 1; line <= 6000; ++line) {
    const std::string number = std::to_string(line);
    source += "\t{ /* " + number + " */\n";
    listing += "\t{  " + number + "     \r\n";
  }
  write_file(path("input.c"), source);
  ProgramRun result = run({"input.c"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, listing);
  EXPECT_EQ(read_file(path("vemo.err")), statistics_block({6000, 6000, 0, 0}));

  if (fs::exists("/dev/full")) {
    fs::remove(path("vemo.err"));
    fs::create_symlink("/dev/full", path("vemo.err"));
    result = run({"input.c"});
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(result.output, listing + "Error-File kann nicht geschrieben werden\r\n");
  }
}

TEST_F(VemoBinaryTest, OneHugeLineOfBracesInPieces) {
  // 1000000 braces without a line feed: 5026 pieces of at most 199 bytes,
  // each listed with as many braces as its listing line holds.
  write_file(path("input.c"), std::string(1000000, '{'));
  const ProgramRun result = run({"input.c"});
  EXPECT_EQ(result.status, 0);
  std::string full_piece;
  for (int item = 0; item < 66; ++item) {
    full_piece += "{  ";
  }
  std::string listing;
  for (int piece = 0; piece < 5025; ++piece) {
    listing += full_piece + "\r\n";
  }
  for (int item = 0; item < 25; ++item) {
    listing += "{  ";
  }
  listing += "\r\n";
  EXPECT_EQ(result.output.size(), listing.size());
  EXPECT_TRUE(result.output == listing);
  const std::string report = read_file(path("vemo.err"));
  const std::string tail = findings_lines("5026B") + statistics_block({5026, 0, 5025, 0});
  ASSERT_GE(report.size(), tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

TEST_F(VemoBinaryTest, BinaryFileRunsToTheEnd) {
  // The program's own executable: NUL bytes, high bytes, stray quotes and
  // comment openers, lines of any length.
  fs::copy_file(VEMO_PATH, path("input.c"));
  const ProgramRun result = run({"input.c", "-b"});
  EXPECT_EQ(result.status, 0);
  const std::string report = read_file(path("vemo.err"));
  EXPECT_NE(report.find("******** Statistische Informationen *********\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  // Every listing line stays within its buffer: at most 200 bytes of
  // listing after at most 199 bytes of indentation, then CR LF.
  size_t start = 0;
  while (start < result.output.size()) {
    const size_t stop = result.output.find("\r\n", start);
    ASSERT_NE(stop, std::string::npos) << "listing ends without its line feed";
    EXPECT_LE(stop - start, 199u + 199u);
    start = stop + 2;
  }
}

// A braces listing far larger than a pipe holds, with its report.
struct LargeRun {
  std::string source;
  std::string listing;
  std::string report;
};

LargeRun large_run() {
  LargeRun run;
  for (int line = 1; line <= 20000; ++line) {
    const std::string number = std::to_string(line);
    run.source += "\t{ /* " + number + " */\n";
    run.listing += "\t{  " + number + "     \r\n";
  }
  run.report = statistics_block({20000, 20000, 0, 0});
  return run;
}

TEST_F(VemoBinaryTest, ListingThatCannotBeWrittenLeavesTheRunComplete) {
  // A reader that goes away, or no standard output at all: the listing goes
  // nowhere, and the report is complete, in a file of its own.
  const LargeRun expected = large_run();
  write_file(path("input.c"), expected.source);
  struct Case {
    const char* name;
    Output where;
  };
  const Case cases[] = {
      {"ReaderGoneAfterOneByte", Output::BrokenPipe},
      {"StandardDescriptorsClosed", Output::Closed},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove(path("vemo.err"));
    const ProgramRun result = run({"input.c"}, row.where);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(read_file(path("vemo.err")) == expected.report);
  }
}

TEST_F(VemoBinaryTest, ReportThatIsNoFileIsRefusedWithoutBlocking) {
  write_file(path("input.c"), "main()\n{\n");
  struct Case {
    const char* name;
    bool reader_waits;  // a reader holds the FIFO open, so an open would not block
  };
  const Case cases[] = {
      {"FifoWithoutReader", false},
      {"FifoWithReader", true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(mkfifo(path("vemo.err").c_str(), 0644), 0);
    const int reader =
        row.reader_waits ? open(path("vemo.err").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const ProgramRun result = run({"input.c"});
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(result.output, "Error-File kann nicht geoeffnet werden\r\n");
    EXPECT_TRUE(fs::is_fifo(path("vemo.err")));
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(read(reader, &byte, 1), 0) << "the report went into the FIFO";
      close(reader);
    }
    fs::remove(path("vemo.err"));
  }
}

TEST_F(VemoBinaryTest, ReportOnNullDeviceNamedOnPurpose) {
  write_file(path("input.c"), "main()\n{\n");
  fs::create_symlink("/dev/null", path("vemo.err"));
  const ProgramRun result = run({"input.c"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "main  \r\n{  \r\n");
}

}  // namespace
}  // namespace checker::testing
