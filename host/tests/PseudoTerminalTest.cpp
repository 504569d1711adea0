// scanmon as a person runs it: in a terminal (here a pseudo-terminal whose
// other end the test holds), keys typed, their codes shown, Esc ending it,
// and the terminal's settings the same afterwards as before. The test plays
// two kinds of terminal: one that answers no query (keys as characters and
// escape sequences), and one with the kitty keyboard protocol (each key's
// press and release reported).
//
// The executable to run is the first argument.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string ScanmonPath;

// The runner's queries and switches of the kitty keyboard protocol.
constexpr const char* QueryKeyEvents = "\x1b[?u\x1b[c";
constexpr const char* PushKeyEvents = "\x1b[>11u";
constexpr const char* PopKeyEvents = "\x1b[<u";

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

// scanmon running on the slave side of a fresh pseudo-terminal.
class ScanmonInTerminal : public testing::Test {
 protected:
  void SetUp() override {
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0) << std::strerror(errno);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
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
      execl(ScanmonPath.c_str(), "scanmon", static_cast<char*>(nullptr));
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

  // Reads the terminal's output until it holds text after what was already
  // found; false when it does not come.
  bool WaitFor(const std::string& text) {
    while (true) {
      const size_t found = output_.find(text, looked_through_);
      if (found != std::string::npos) {
        looked_through_ = found + text.size();
        return true;
      }
      pollfd output = {master_, POLLIN, 0};
      if (poll(&output, 1, GiveUpAfter_ms) <= 0) return false;
      char bytes[1024];
      const ssize_t count = read(master_, bytes, sizeof bytes);
      if (count <= 0) return false;
      output_.append(bytes, static_cast<size_t>(count));
    }
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The child's end; its wait status.
  int WaitForExit() {
    int status = 0;
    for (int waited_ms = 0; waited_ms < GiveUpAfter_ms; waited_ms += 10) {
      // Keep reading so the child never blocks on a full terminal.
      pollfd output = {master_, POLLIN, 0};
      if (poll(&output, 1, 0) > 0) {
        char bytes[1024];
        const ssize_t count = read(master_, bytes, sizeof bytes);
        if (count > 0) output_.append(bytes, static_cast<size_t>(count));
      }
      if (waitpid(child_, &status, WNOHANG) == child_) {
        exited_ = true;
        return status;
      }
      usleep(10000);
    }
    ADD_FAILURE() << "scanmon did not end; output so far:\n" << output_;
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

TEST_F(ScanmonInTerminal, KeysShowTheirCodesAndEscEnds) {
  // The banner in UTF-8 ("Ü" of code page 437), then the release of the
  // Enter that started the program, translated to set 1: 9C.
  ASSERT_TRUE(WaitFor("** Scanmon, Ver 1.2, 16-jun-88 -olv ** \r\n")) << output_;
  ASSERT_TRUE(WaitFor("\xC3\x9C" "bersetzung in PC-Codes aktiv.\r\n")) << output_;
  ASSERT_TRUE(WaitFor("9C ")) << output_;

  // Raw while the program runs: no echo, no line editing, signals kept.
  const termios running = Settings();
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_NE(running.c_lflag & ISIG, 0u);
  EXPECT_EQ(running.c_oflag & OPOST, 0u);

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
  Type("\x1b[?0u\x1b[?62;22c");  // key events can be reported; device attributes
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
  Type("\x1b[?0u\x1b[?62;22c");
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
}

TEST_F(ScanmonInTerminal, CtrlCEndsItWithTheTerminalRestored) {
  ASSERT_TRUE(WaitFor("9C ")) << output_;
  Type("\x03");
  const int status = WaitForExit();
  EXPECT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(SettingsText(Settings()), SettingsText(before_));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SCANMON [gtest options]\n", argv[0]);
    return 2;
  }
  ScanmonPath = argv[1];
  return RUN_ALL_TESTS();
}
