/*
 * Runs whole pcsim commands inside the test process and checks exit status, standard output and
 * standard error. RunWith passes the words to RunPcsim with string streams in place of the real
 * ones; scripts are first written to the temporary directory by WriteFile, since pcsim takes them
 * by path. Status 2 stands for a command that could not be carried out, from bad options to failed
 * writes, and 5 for the time limit.
 */
#include "../pcsim/Pcsim.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace host {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome RunWith(const std::vector<std::string>& words) {
  std::ostringstream out;
  std::ostringstream err;
  Outcome outcome;
  outcome.status = RunPcsim(words, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before pcsim opens it.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(Pcsim, HelpGoesToStandardOutput) {
  const Outcome outcome = RunWith({"--help"});
  EXPECT_EQ(outcome.status, 0);
  // rfind with start 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(outcome.out.rfind("Usage: pcsim", 0), 0u);
  EXPECT_NE(outcome.out.find("scanmon, tastkenn, xlattest, ctltest, setprobe, erwtest"),
            std::string::npos);
  EXPECT_EQ(outcome.err, "");
}

TEST(Pcsim, BadCommandLineIsStatusTwoWithItsReason) {
  struct Case {
    std::vector<std::string> words;
    const char* err;
  };
  // Mistakes in the options end with the hint at --help; an unknown program gets the list of names
  // instead, and names are case-sensitive. Unusable files are reported with nothing on standard
  // output, just like a bad option.
  const Case cases[] = {
      {{}, "pcsim: no program named (pcsim --help tells more)\n"},
      {{"--frob", "scanmon"}, "pcsim: unknown option '--frob' (pcsim --help tells more)\n"},
      {{"vemo"},
       "pcsim: unknown program 'vemo' (one of scanmon, tastkenn, xlattest, ctltest, setprobe, "
       "erwtest)\n"},
      {{"Scanmon"},
       "pcsim: unknown program 'Scanmon' (one of scanmon, tastkenn, xlattest, ctltest, "
       "setprobe, erwtest)\n"},
      {{"--script", "/nonexistent/script.txt", "scanmon"},
       "pcsim: cannot read the script /nonexistent/script.txt (No such file or directory)\n"},
      {{"--script", "/", "ctltest"}, "pcsim: cannot read the script / (Is a directory)\n"},
      {{"--trace", "/nonexistent/dir/trace.log", "erwtest"},
       "pcsim: cannot write the trace /nonexistent/dir/trace.log\n"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& word : c.words) words += " " + word;
    const Outcome outcome = RunWith(c.words);
    EXPECT_EQ(outcome.status, 2) << "pcsim" << words;
    EXPECT_EQ(outcome.err, c.err) << "pcsim" << words;
    EXPECT_EQ(outcome.out, "") << "pcsim" << words;
  }
}

TEST(Pcsim, BadScriptLineIsNamedByFileAndLine) {
  const std::string path = WriteFile("bad.script", "# fine\nat 1s tap Foo\nkeyboard absent\n");
  const Outcome outcome = RunWith({"--script", path, "scanmon"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "pcsim: " + path + ":2: unknown key 'Foo'\n");
  EXPECT_EQ(outcome.out, "");
}

// A monitor under a key that is never released runs until the time limit,
// which ends it with its own status and message; the limit also bounds the
// script's times.
TEST(Pcsim, TimeLimitEndsARunThatNeverEnds) {
  const std::string path = WriteFile("held.script", "at 300ms press A\n");
  const Outcome held = RunWith({"--time-limit", "3s", "--state", "--script", path, "scanmon"});
  EXPECT_EQ(held.status, 5);
  EXPECT_EQ(held.err.rfind("pcsim: time limit: the program was still running after 3 s of "
                           "virtual time\n",
                           0),
            0u)
      << held.err;
  // The state is still printed after the message, and virtual time stops exactly at the limit.
  EXPECT_NE(held.err.find("virtual time: 3000 ms"), std::string::npos) << held.err;
  // 1E is A's code: output from before the limit is kept.
  EXPECT_NE(held.out.find("1E"), std::string::npos);

  // An event at 300 ms could not happen in a 200 ms run, so the script is refused with status 2
  // instead of running to status 5.
  const Outcome late = RunWith({"--time-limit", "200ms", "--script", path, "scanmon"});
  EXPECT_EQ(late.status, 2);
  EXPECT_EQ(late.err, "pcsim: " + path +
                          ":1: the time '300ms' is beyond the run's time limit "
                          "of 200ms (--time-limit sets it)\n");
}

TEST(Pcsim, TraceFileHoldsThePortLogWithTimes) {
  const std::string path = testing::TempDir() + "erwtest.trace";
  const Outcome outcome = RunWith({"--trace", path, "erwtest"});
  EXPECT_EQ(outcome.status, 0);
  std::ifstream file(path, std::ios::binary);
  // Braces are needed: with parentheses this would declare a function.
  const std::string trace{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Function 05 of interrupt 16 stores a keystroke and 11 looks for one through the enhanced
  // services, so the two entries show erwtest's probe in the log.
  EXPECT_NE(trace.find("int 16 ax=0500"), std::string::npos) << trace;
  EXPECT_NE(trace.find("int 16 ax=1100"), std::string::npos) << trace;
}

TEST(Pcsim, TraceThatCannotBeWrittenFailsTheRun) {
  // /dev/full opens normally and fails when data is written, so this error comes later than the
  // one for a missing directory and has its own message.
  const Outcome outcome = RunWith({"--trace", "/dev/full", "erwtest"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "pcsim: writing the trace /dev/full failed\n");
}

TEST(Pcsim, OutputThatCannotBeWrittenFailsTheRun) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{"erwtest"}, {"--help"}}) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);  // as a full disk leaves the stream
    std::ostringstream err;
    // A failed insertion into a stream raises no error by default, so RunPcsim has to check the
    // stream's state, for the help text as well as for a program's output.
    EXPECT_EQ(RunPcsim(words, out, err), 2) << words[0];
    EXPECT_EQ(err.str(), "pcsim: writing standard output failed\n") << words[0];
  }
}

TEST(Pcsim, ProgramArgumentsReachTheProgram) {
  const std::string path = WriteFile("esc.script", "at 500ms tap Esc\n");
  // Esc at 500 ms ends scanmon; without it the run would last until the time limit. -T reaches
  // scanmon here, although pcsim rejects it before the program name, and the banner then reports
  // the translation as off.
  const Outcome off = RunWith({"--script", path, "scanmon", "-T"});
  const Outcome on = RunWith({"--script", path, "scanmon", "-x"});
  EXPECT_NE(off.out.find("abgeschaltet."), std::string::npos) << off.out;
  EXPECT_NE(on.out.find("aktiv."), std::string::npos) << on.out;
}

}  // namespace
}  // namespace host
