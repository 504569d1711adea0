// The kit's programs as a person runs them: in a terminal (here a
// pseudo-terminal whose other end the test holds), keys typed, their codes
// shown, Esc ending it, and the terminal's settings the same afterwards as
// before. The test plays two kinds of terminal: one that answers no query
// (keys as characters and escape sequences), and one with the kitty keyboard
// protocol (each key's press and release reported). Also the programs with
// standard input from a file or a pipe.
//
// KIT_PROGRAM_DIR, given by the build, is where the executables are.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string ProgramPath(const std::string& program) {
  return std::string(KIT_PROGRAM_DIR) + "/" + program;
}

// The runner's queries and switches of the kitty keyboard protocol, and a
// terminal's answer that it has it.
constexpr const char* QueryKeyEvents = "\x1b[?u\x1b[c";
constexpr const char* PushKeyEvents = "\x1b[>11u";
constexpr const char* PopKeyEvents = "\x1b[<u";
constexpr const char* KittyAnswer = "\x1b[?0u\x1b[?62;22c";

// A guard against a run that never shows what the test waits for; no
// figure of speed is checked.
constexpr int GiveUpAfter_ms = 20000;

std::string SettingsText(const termios& settings) {
  std::string text = "iflag=" + std::to_string(settings.c_iflag) +
                     " oflag=" + std::to_string(settings.c_oflag) +
                     " cflag=" + std::to_string(settings.c_cflag) +
                     " lflag=" + std::to_string(settings.c_lflag) + " cc=";
  for (const cc_t character : settings.c_cc) text += std::to_string(character) + ",";
  return text;
}

// How the program's standard output reaches the terminal.
enum class Output { Terminal, ThroughPipe };  // ThroughPipe: PROGRAM | cat

// One of the programs running on the slave side of a fresh pseudo-terminal.
class ProgramInTerminal : public testing::Test {
 protected:
  // typed_ahead waits in the terminal's input before the program starts.
  void Start(const std::string& program, const std::string& typed_ahead = "",
             Output output = Output::Terminal) {
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0) << std::strerror(errno);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    if (!typed_ahead.empty()) Type(typed_ahead);
    const std::string path = ProgramPath(program);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      dup2(slave_, STDERR_FILENO);
      close(master_);
      close(slave_);
      if (output == Output::ThroughPipe) {
        execl("/bin/sh", "sh", "-c", "\"$0\" | cat", path.c_str(), static_cast<char*>(nullptr));
      } else {
        execl(path.c_str(), program.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
  }

  void TearDown() override {
    if (child_ > 0 && !exited_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // Takes what the terminal has for the test, waiting up to timeout_ms for
  // it; false when nothing came.
  bool ReadOutput(int timeout_ms) {
    pollfd output = {master_, POLLIN, 0};
    if (poll(&output, 1, timeout_ms) <= 0) return false;
    char bytes[1024];
    const ssize_t count = read(master_, bytes, sizeof bytes);
    if (count <= 0) return false;
    output_.append(bytes, static_cast<size_t>(count));
    return true;
  }

  // Reads the terminal's output until it holds text after what was already
  // found; false when it does not come.
  bool WaitFor(const std::string& text) {
    while (true) {
      const size_t found = output_.find(text, looked_through_);
      if (found != std::string::npos) {
        looked_through_ = found + text.size();
        return true;
      }
      if (!ReadOutput(GiveUpAfter_ms)) return false;
    }
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The child's end; its wait status. Everything it wrote is read by then.
  int WaitForExit() {
    int status = 0;
    for (int waited_ms = 0; waited_ms < GiveUpAfter_ms; waited_ms += 10) {
      // Keep reading so the child never blocks on a full terminal.
      ReadOutput(0);
      if (waitpid(child_, &status, WNOHANG) == child_) {
        exited_ = true;
        while (ReadOutput(0)) {
        }
        return status;
      }
      usleep(10000);
    }
    ADD_FAILURE() << "the program did not end; output so far:\n" << output_;
    return -1;
  }

  termios Settings() const {
    termios settings = {};
    tcgetattr(slave_, &settings);
    return settings;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  termios before_ = {};
  std::string output_;
  size_t looked_through_ = 0;
};

class ScanmonInTerminal : public ProgramInTerminal {
 protected:
  void SetUp() override { Start("scanmon"); }
};

TEST_F(ScanmonInTerminal, KeysShowTheirCodesAndEscEnds) {
  // The banner in UTF-8 ("Ü" of code page 437), then the release of the
  // Enter that started the program, translated to set 1: 9C.
  ASSERT_TRUE(WaitFor("** Scanmon, Ver 1.2, 16-jun-88 -olv ** \r\n")) << output_;
  ASSERT_TRUE(
      WaitFor("\xC3\x9C"
              "bersetzung in PC-Codes aktiv.\r\n"))
      << output_;
  ASSERT_TRUE(WaitFor("9C ")) << output_;

  // Raw while the program runs: no echo, no line editing, signals kept.
  const termios running = Settings();
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_NE(running.c_lflag & ISIG, 0u);
  // Output processing stays on, for whatever else writes to the terminal.
  EXPECT_NE(running.c_oflag & OPOST, 0u);

  // A key typed within 4 ms of the last batch shares its line, so only the
  // order of the codes is checked, not where the lines break.
  Type("a");
  ASSERT_TRUE(WaitFor("1E ")) << output_;
  ASSERT_TRUE(WaitFor("9E ")) << output_;
  Type("\x1b[A");  // the Up arrow: E0 48, E0 C8 with translation on
  ASSERT_TRUE(WaitFor("E0 48 ")) << output_;
  ASSERT_TRUE(WaitFor("E0 C8 ")) << output_;
  Type("\x1b");
  ASSERT_TRUE(WaitFor("\r\n01 \r\n")) << output_;

  const int status = WaitForExit();
  EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(SettingsText(Settings()), SettingsText(before_));
  // Asked whether it reports key events, the terminal said nothing: it is
  // never switched.
  EXPECT_NE(output_.find(QueryKeyEvents), std::string::npos);
  EXPECT_EQ(output_.find(PushKeyEvents), std::string::npos);
}

TEST_F(ScanmonInTerminal, KittyTerminalReportsEachPressAndRelease) {
  ASSERT_TRUE(WaitFor(QueryKeyEvents)) << output_;
  Type(KittyAnswer);  // key events can be reported; device attributes
  ASSERT_TRUE(WaitFor(PushKeyEvents)) << output_;
  ASSERT_TRUE(WaitFor("9C ")) << output_;

  // A held key: down until the terminal says it is up, repeated by the
  // simulated keyboard's typematic meanwhile (set 1 after translation).
  Type("\x1b[97u");
  ASSERT_TRUE(WaitFor("1E ")) << output_;
  ASSERT_TRUE(WaitFor("1E ")) << output_;  // a typematic repeat, after 500 ms
  Type("\x1b[97;1:3u");
  ASSERT_TRUE(WaitFor("9E ")) << output_;

  // Shift is a key of its own: Left Shift, Up with Shift, both up again.
  Type("\x1b[57441;2u");
  ASSERT_TRUE(WaitFor("2A ")) << output_;
  Type("\x1b[1;2A");
  ASSERT_TRUE(WaitFor("E0 48 ")) << output_;
  Type("\x1b[1;2:3A");
  ASSERT_TRUE(WaitFor("E0 C8 ")) << output_;
  Type("\x1b[57441;1:3u");
  ASSERT_TRUE(WaitFor("AA ")) << output_;

  Type("\x1b[27u");
  ASSERT_TRUE(WaitFor("01 \r\n")) << output_;
  ASSERT_TRUE(WaitFor(PopKeyEvents)) << output_;
  const int status = WaitForExit();
  EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(SettingsText(Settings()), SettingsText(before_));
}

TEST_F(ScanmonInTerminal, KittyTerminalCtrlCStillEndsIt) {
  ASSERT_TRUE(WaitFor(QueryKeyEvents)) << output_;
  Type(KittyAnswer);
  ASSERT_TRUE(WaitFor(PushKeyEvents)) << output_;
  Type("\x1b[57442;5u\x1b[99;5u");  // Left Ctrl, then C with Ctrl
  const int status = WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  // The handler switched key event reporting off before the end.
  EXPECT_NE(output_.find(PopKeyEvents), std::string::npos) << output_;
  EXPECT_EQ(SettingsText(Settings()), SettingsText(before_));
}

TEST_F(ScanmonInTerminal, SignalEndsItWithTheTerminalRestored) {
  ASSERT_TRUE(WaitFor("9C ")) << output_;
  EXPECT_EQ(Settings().c_lflag & ICANON, 0u);
  kill(child_, SIGTERM);
  const int status = WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(SettingsText(Settings()), SettingsText(before_));
  // The line the program left open is ended, as on a normal end.
  EXPECT_EQ(output_.substr(output_.rfind("9C ")), "9C \r\n");
}

TEST_F(ScanmonInTerminal, CtrlCEndsItWithTheTerminalRestored) {
  ASSERT_TRUE(WaitFor("9C ")) << output_;
  Type("\x03");
  const int status = WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(SettingsText(Settings()), SettingsText(before_));
  EXPECT_EQ(output_.substr(output_.rfind("9C ")), "9C \r\n");
}

TEST_F(ProgramInTerminal, OutputIntoAPipeReadsRightOnTheTerminal) {
  // scanmon | cat: the program writes line feeds into the pipe, and the
  // terminal, raw for the program's keys, still turns cat's into line ends.
  Start("scanmon", "", Output::ThroughPipe);
  ASSERT_TRUE(WaitFor("** Scanmon, Ver 1.2, 16-jun-88 -olv ** \r\n")) << output_;
  ASSERT_TRUE(WaitFor("\r\n9C ")) << output_;
  Type("\x1b");
  ASSERT_TRUE(WaitFor("\r\n01 \r\n")) << output_;
  const int status = WaitForExit();
  EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(output_.find("\n\n"), std::string::npos) << output_;  // no bare line feed
  EXPECT_EQ(SettingsText(Settings()), SettingsText(before_));
}

TEST_F(ProgramInTerminal, XlattestTakesTheKeyHeldWhenAsked) {
  // The Enter that started it is no held key: the first code shown is the
  // key held after the prompt, untranslated (A: 1C in set 2), then its
  // typematic repeat with translation (1E).
  Start("xlattest");
  ASSERT_TRUE(WaitFor(QueryKeyEvents)) << output_;
  Type(KittyAnswer);
  ASSERT_TRUE(WaitFor(PushKeyEvents)) << output_;
  ASSERT_TRUE(WaitFor("press key and hold it\r\n")) << output_;
  Type("\x1b[97u");
  ASSERT_TRUE(WaitFor("scancode w/o translation:1C\r\nscancode with translation:1E\r\n"))
      << output_;
  Type("\x1b[97;1:3u\x1b[27u");  // A up, Esc down
  const int status = WaitForExit();
  EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProgramInTerminal, KeysTypedBeforeTheStartWaitAsTypeahead) {
  // Erwtest's test keystroke does not come back first from a buffer that
  // already holds a key, so it finds the enhanced functions missing.
  Start("erwtest", "a");
  ASSERT_TRUE(WaitFor("Enhanced keyboard functions NOT available.")) << output_;
  const int status = WaitForExit();
  EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A program with standard input from a file or a pipe; what it wrote and
// its wait status.
struct PipedRun {
  std::string output;
  int status = -1;
};

enum class Input { File, PipeInPieces };

PipedRun RunPiped(const std::string& program, const std::string& input, Input how) {
  PipedRun run;
  const std::string input_path = testing::TempDir() + "piped-input";
  const std::string output_path = testing::TempDir() + "piped-output";
  std::ofstream(input_path, std::ios::binary) << input;
  int feed[2] = {-1, -1};
  if (how == Input::PipeInPieces && pipe(feed) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    const int in = how == Input::File ? open(input_path.c_str(), O_RDONLY) : feed[0];
    const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    if (feed[1] >= 0) close(feed[1]);
    const std::string path = ProgramPath(program);
    execl(path.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (how == Input::PipeInPieces) {
    // Written in pieces that arrive while the program runs.
    close(feed[0]);
    constexpr size_t Piece = 97;
    for (size_t start = 0; start < input.size(); start += Piece) {
      const std::string piece = input.substr(start, Piece);
      if (write(feed[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
      usleep(1000);
    }
    close(feed[1]);
  }
  for (int waited_ms = 0; waited_ms < GiveUpAfter_ms; waited_ms += 10) {
    if (waitpid(child, &run.status, WNOHANG) == child) break;
    usleep(10000);
  }
  if (waitpid(child, nullptr, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ADD_FAILURE() << program << " did not end";
  }
  std::ifstream file(output_path, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return run;
}

TEST(PipedInput, ManyKeysRunAtOnceAndTheSameFromAFileAndAPipe) {
  // 1,401 keys are over two minutes of typing at the steady pace:
  // typed in virtual time, they take no wall-clock time, and the run is the
  // same however the bytes arrive.
  std::string keys;
  for (int line = 0; line < 100; ++line) keys += "the quick fox\n";
  keys += "\x1b";
  ASSERT_EQ(keys.size(), 1401u);
  const PipedRun from_file = RunPiped("scanmon", keys, Input::File);
  const PipedRun from_pipe = RunPiped("scanmon", keys, Input::PipeInPieces);
  EXPECT_TRUE(WIFEXITED(from_file.status) && WEXITSTATUS(from_file.status) == 0)
      << "wait status " << from_file.status;
  EXPECT_EQ(from_file.output.substr(from_file.output.size() - 4), "01 \n");
  EXPECT_TRUE(from_file.output == from_pipe.output) << "from a file:\n"
                                                    << from_file.output << "\nfrom a pipe:\n"
                                                    << from_pipe.output;
}

}  // namespace
